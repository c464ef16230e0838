// Hirsch and Stedinger plotting positions for records with several
// perception thresholds (plotting-position constant a = 0), and the stable
// ordering used to list observations by size.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "support/computation.h"

namespace morvelan {

// Working capacities of the plotting positions.
inline constexpr int kPlotPosMaxObs = 10000;
inline constexpr int kPlotPosMaxThresholds = 199;

// Hirsch and Stedinger (1987) plotting positions (non-exceedance
// probabilities) of n observations (formerly ppfit).
// x: log10 lower bounds of the observations; xd: their log10 lower
// perception thresholds. An observation with xd <= x is an exceedance, one
// with x < xd is censored below its threshold. ppall receives the position of
// every observation. More than 10000 observations or more than 199 distinct
// thresholds end the run.
void hirsch_stedinger_positions(Computation& ctx, int n, std::span<const double> x,
                                std::span<const double> xd, std::span<double> ppall);
// The same with x's stable order (stable_order(x, n, ...)) given by a caller
// that needs it too.
void hirsch_stedinger_positions(Computation& ctx, int n, std::span<const double> x, std::span<const double> xd,
                                std::span<const int> x_order, std::span<double> ppall);

// Stable ascending order (formerly porder): perm[0..n-1] lists the 0-based
// indices of the values from smallest to largest, equal values in their
// input order.
void stable_order(std::span<const double> values, int n, std::span<int> perm);

// Sorts values[0..n-1] ascending in place (Shell sort, gap halved from n/2).
void shellsort(std::span<double> values, int n);

// The three steps of hirsch_stedinger_positions, exposed for testing.
//
// The observations counted by threshold: the m distinct thresholds
// h[0..m-1] ascending with h[m] = 1e30; a[j] counts the exceedances in
// [h[j], h[j+1]); b[j] counts the observations known to lie below h[j]
// (censored at thresholds up to j, recorded below h[j]); `exceed` holds the
// exceedance values ascending.
struct ThresholdCounts {
  int m = 0;
  std::array<double, kPlotPosMaxThresholds + 1> h{};
  std::array<int, kPlotPosMaxThresholds> a{};
  std::array<int, kPlotPosMaxThresholds> b{};
  std::vector<double> exceed;
};

// Counts the n observations by threshold (formerly arrange). More than 199
// distinct thresholds end the run.
ThresholdCounts count_by_threshold(Computation& ctx, int n, std::span<const double> x,
                                   std::span<const double> xd);

// The exceedance probabilities p[0..m] of the thresholds (p[m] = 0) and the
// plotting positions pp of the exceedances (ascending within and across
// thresholds) and ppc of the censored observations (grouped by threshold)
// (formerly pplot).
void threshold_positions(const ThresholdCounts& counts, std::span<double> p, std::span<double> pp,
                         std::span<double> ppc);

// Hands pp to the exceedances in ascending order of x and ppc to the
// censored observations in ascending order of xd (ties in input order)
// (formerly plpos).
void assign_positions(int n, std::span<const double> x, std::span<const double> xd,
                      std::span<const double> pp, std::span<const double> ppc,
                      std::span<double> ppall);

}  // namespace morvelan
