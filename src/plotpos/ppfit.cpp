// Hirsch and Stedinger (1987) plotting positions for records with several
// perception thresholds, with plotting-position constant a = 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/console.h"
#include "plotpos/plotpos.h"
#include "support/stop.h"

namespace morvelan {

namespace {

// Assigns each observation a non-exceedance probability when the perception threshold varies over
// the record. Observations are first counted per distinct threshold, the counts give each
// threshold's exceedance probability from the highest down, and positions are spread evenly
// between those probabilities. The last step hands the positions back to the observations in input
// order. The steps must run in this order, and all of them split exceedances from censored values
// by the same comparison.
constexpr double kTopThreshold = 1e30;

[[noreturn]] void capacity_stop(Computation& ctx, const char* text, int value) {
  stop_run(ctx, {ci(text), ci(value)}, std::string(text) + " " + std::to_string(value));
}

// count_by_threshold with the thresholds' stable order given.
ThresholdCounts count_in_order(Computation& ctx, int n, std::span<const double> x, std::span<const double> xd,
                               std::span<const int> order) {
  ThresholdCounts counts;
  int& m = counts.m;
  std::span<double> h(counts.h);
  std::span<int> a(counts.a), b(counts.b);
  if (n <= 0) {
    h[0] = kTopThreshold;
    return counts;
  }
  std::vector<double>& exceed = counts.exceed;
  exceed.resize(static_cast<std::size_t>(n));
  int ne = 0;

  // Distinct thresholds in ascending order; c counts the censored
  // observations of each threshold (kept in b until the cumulation below).
  for (int i = 0; i < n; ++i) {
    const int k = order[i];
    if (m == 0 || xd[k] != h[m - 1]) {
      if (m == kPlotPosMaxThresholds) {
        capacity_stop(ctx,
                      "PPFIT: too many distinct perception thresholds for the plotting positions; the limit is",
                      kPlotPosMaxThresholds);
      }
      h[m] = xd[k];
      a[m] = 0;
      b[m] = 0;
      ++m;
    }
    if (x[k] < h[m - 1]) {
      ++b[m - 1];
    } else {
      exceed[ne++] = x[k];
    }
  }
  h[m] = kTopThreshold;
  exceed.resize(static_cast<std::size_t>(ne));

  // Ascending. Equal values may come in any order without changing a count
  // below, so std::sort serves unless a value is NaN, where the counts
  // depend on where the Shell sort leaves it.
  if (std::none_of(exceed.begin(), exceed.end(), [](double v) { return std::isnan(v); }))
    std::sort(exceed.begin(), exceed.end());
  else
    shellsort(exceed, ne);

  // Exceedances per threshold interval [h(j), h(j+1)).
  int j = 0;
  for (int i = 0; i < ne; ++i) {
    const double y = exceed[i];
    while (j < m - 1 && y >= h[j + 1]) ++j;
    ++a[j];
  }
  // Cumulative counts below each threshold: b(j) = c(j) + b(j-1) + a(j-1).
  for (int t = 1; t < m; ++t) b[t] += b[t - 1] + a[t - 1];
  return counts;
}

}  // namespace

void threshold_positions(const ThresholdCounts& counts, std::span<double> p, std::span<double> pp,
                         std::span<double> ppc) {
  const int m = counts.m;
  const std::span<const int> a(counts.a), b(counts.b);
  constexpr double pa = 0.0;  // plotting-position constant
  if (m <= 0) return;
  p[m] = 0.0;
  for (int j = m - 1; j >= 0; --j) {
    // The ratio is formed in single precision, as in the published method.
    const float r = static_cast<float>(a[j]) / static_cast<float>(b[j] + std::max(a[j], 1));
    p[j] = p[j + 1] + (1.0 - p[j + 1]) * static_cast<double>(r);
  }
  int ie = 0;
  int ic = 0;
  for (int j = 0; j < m; ++j) {
    for (int k = 1; k <= a[j]; ++k) {
      pp[ie++] = (1.0 - p[j]) + (p[j] - p[j + 1]) * (k - pa) / (a[j] + 1 - 2.0 * pa);
    }
    const int c = j == 0 ? b[0] : b[j] - b[j - 1] - a[j - 1];
    for (int k = 1; k <= c; ++k) {
      ppc[ic++] = (1.0 - p[j]) * (k - pa) / (c + 1 - 2.0 * pa);
    }
  }
}

namespace {

// assign_positions with the stable orders of x and xd given.
void assign_in_order(int n, std::span<const double> x, std::span<const double> xd, std::span<const int> by_x,
                     std::span<const int> by_xd, std::span<const double> pp, std::span<const double> ppc,
                     std::span<double> ppall) {
  int ie = 0;
  int ic = 0;
  for (int i = 0; i < n; ++i) {
    const int kx = by_x[i];
    if (xd[kx] <= x[kx]) ppall[kx] = pp[ie++];
    const int kd = by_xd[i];
    if (x[kd] < xd[kd]) ppall[kd] = ppc[ic++];
  }
}

std::vector<int> order_of(std::span<const double> values, int n) {
  std::vector<int> order(static_cast<std::size_t>(std::max(n, 0)));
  stable_order(values, n, order);
  return order;
}

}  // namespace

ThresholdCounts count_by_threshold(Computation& ctx, int n, std::span<const double> x,
                                   std::span<const double> xd) {
  return count_in_order(ctx, n, x, xd, order_of(xd, n));
}

void assign_positions(int n, std::span<const double> x, std::span<const double> xd,
                      std::span<const double> pp, std::span<const double> ppc,
                      std::span<double> ppall) {
  if (n <= 0) return;
  assign_in_order(n, x, xd, order_of(x, n), order_of(xd, n), pp, ppc, ppall);
}

void hirsch_stedinger_positions(Computation& ctx, int n, std::span<const double> x,
                                std::span<const double> xd, std::span<double> ppall) {
  hirsch_stedinger_positions(ctx, n, x, xd, order_of(x, n), ppall);
}

void hirsch_stedinger_positions(Computation& ctx, int n, std::span<const double> x, std::span<const double> xd,
                                std::span<const int> x_order, std::span<double> ppall) {
  if (n > kPlotPosMaxObs) {
    capacity_stop(ctx, "PPFIT: too many observations for the plotting positions; the limit is 10000, observations:", n);
  }
  if (n <= 0) return;
  std::array<double, kPlotPosMaxThresholds + 1> p{};
  std::vector<double> pp(static_cast<std::size_t>(n));
  std::vector<double> ppc(static_cast<std::size_t>(n));
  // The thresholds' order serves both the counts and the positions.
  const std::vector<int> xd_order = order_of(xd, n);
  const ThresholdCounts counts = count_in_order(ctx, n, x, xd, xd_order);
  threshold_positions(counts, p, pp, ppc);
  assign_in_order(n, x, xd, x_order, xd_order, pp, ppc, ppall);
}

}  // namespace morvelan
