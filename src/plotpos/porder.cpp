// Stable ascending ordering and the Shell sort of the plotting positions.
#include <algorithm>
#include <numeric>

#include "plotpos/plotpos.h"

namespace morvelan {

void stable_order(std::span<const double> values, int n, std::span<int> perm) {
  if (n <= 0) return;
  const auto count = static_cast<std::size_t>(n);
  std::iota(perm.begin(), perm.begin() + n, 0);
  // Already non-decreasing: the identity, found in one pass.
  bool ordered = true;
  for (std::size_t i = 1; i < count && ordered; ++i) ordered = !(values[i] < values[i - 1]);
  if (ordered) return;
  // A stable sort yields the in-order listing of a search tree that sends
  // equal values to the right: ascending values, ties in input order.
  std::stable_sort(perm.begin(), perm.begin() + n,
                   [values](int i, int j) { return values[static_cast<std::size_t>(i)] <
                                                   values[static_cast<std::size_t>(j)]; });
}

void shellsort(std::span<double> values, int n) {
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < n; ++i) {
      const double v = values[static_cast<std::size_t>(i)];
      int j = i;
      while (j >= gap && values[static_cast<std::size_t>(j - gap)] > v) {
        values[static_cast<std::size_t>(j)] = values[static_cast<std::size_t>(j - gap)];
        j -= gap;
      }
      values[static_cast<std::size_t>(j)] = v;
    }
  }
}

}  // namespace morvelan
