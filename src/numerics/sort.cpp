// Ascending sort by the Numerical Recipes heapsort.
#include "numerics/sort.h"

#include <algorithm>
#include <stdexcept>

namespace morvelan {

void sort_ascending(int n, std::span<const double> ra, std::span<double> rb) {
  if (n <= 0) return;
  const std::size_t nn = static_cast<std::size_t>(n);
  if (ra.size() < nn || rb.size() < nn) throw std::invalid_argument("sort_ascending: n exceeds the arrays");
  // When both spans start at the same address the data is already in place.
  if (ra.data() != rb.data()) std::copy_n(ra.begin(), nn, rb.begin());
  if (n == 1) return;
  // 1-based heap indices over rb[0..n-1].
  auto r = [&](int i) -> double& { return rb[static_cast<std::size_t>(i - 1)]; };
  // Entries above n/2 have no children, so heap building starts at n/2 and works down to the root.
  int l = n / 2 + 1;
  int ir = n;
  for (;;) {
    double rra;
    if (l > 1) {
      --l;
      rra = r(l);
    } else {
      // The heap is complete: its largest value moves to the end, and the value displaced there
      // sinks from the root.
      rra = r(ir);
      r(ir) = r(1);
      --ir;
      if (ir == 1) {
        r(1) = rra;
        return;
      }
    }
    int i = l;
    int j = l + l;
    while (j <= ir) {
      // Follows the larger child, so the promoted value dominates its sibling.
      if (j < ir && r(j) < r(j + 1)) ++j;
      if (rra < r(j)) {
        r(i) = r(j);
        i = j;
        j = j + j;
      } else {
        j = ir + 1;
      }
    }
    r(i) = rra;
  }
}

}  // namespace morvelan
