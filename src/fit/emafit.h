// The frequency-curve fit of a station: low-outlier screening, the EMA fits
// at-site and with the regional skew weighted by the Bulletin 17B and by the
// station's MSE of the at-site skew, and the quantiles of fifteen fixed
// probabilities with their 95 % confidence limits.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "ema/ema_types.h"
#include "fit/var_ema.h"
#include "morvelan/types.h"
#include "support/limits.h"
#include "support/computation.h"

namespace morvelan {

// The fifteen non-exceedance probabilities, single-precision values widened.
inline constexpr std::array<double, kNumProbabilities> kPqd = {
    static_cast<double>(0.005f),  static_cast<double>(0.01f), static_cast<double>(0.05f),
    static_cast<double>(0.1f),    static_cast<double>(0.2f),  static_cast<double>(0.3333f),
    static_cast<double>(0.5f),    static_cast<double>(0.5708f), static_cast<double>(0.8f),
    static_cast<double>(0.9f),    static_cast<double>(0.96f), static_cast<double>(0.98f),
    static_cast<double>(0.99f),   static_cast<double>(0.995f), static_cast<double>(0.998f)};
// Entry (0-based) from which the confidence limits are made monotone.
inline constexpr int kMonotoneAnchor = 7;
// Confidence levels (two-sided).
inline constexpr int kNeps = 1;
inline constexpr std::array<double, kNeps> kEps = {0.95};
// Half-width of the skew band around zero inside which the confidence limits
// are interpolated between its edges (single-precision sqrt(0.004)), and the
// band's width.
inline constexpr double kCiSkewBand = static_cast<double>(0.0632455532f);
inline constexpr double kCiSkewBandWidth = static_cast<double>(0.1264911064f);
// Capacities of the fit.
inline constexpr int kFitMaxObservations = kMaxFitObservations;
inline constexpr int kFitMaxGroups = kMaxThresholdGroups;
// Fewest observations from which the three moments can be estimated.
inline constexpr int kFitMinObservations = 3;

// Settings of the fit of one station.
struct FitOptions {
  // Regional skew, how the fit uses it, and its MSE (not negative): the
  // weight of the regional skew when weighted, the variance the imposed skew
  // carries when imposed.
  double genskew = 1e-99;
  RegionalSkewUse skew_use = RegionalSkewUse::weighted;
  double skewmse = kNoRegionalWeight;
  LowOutlierMethod low_outlier_method = LowOutlierMethod::multiple_grubbs_beck;
  double lothresh_log = kLogFloor;  // user low-outlier threshold (FIXE), log10
  SiteSkewMethod site_skew_method = SiteSkewMethod::adje;
  // Threads for the candidates of the multiple Grubbs-Beck test (1: the
  // calling thread only); the results and console output do not depend on it.
  int test_threads = 1;
  // Every p-value of the multiple Grubbs-Beck test as the full integral;
  // otherwise only the printed and the deciding ones (the count, the
  // printed values and the console are the same).
  bool every_pvalue = false;
  // Non-exceedance probabilities of requested rows (each in (0, 1)) and
  // their two-sided confidence level (in (0, 1)); none: no requested rows.
  std::vector<double> requested_pq;
  double requested_confidence = 0.95;
  // The count of the small-sample constants of every EMA moment update.
  EmaConstants ema_constants = EmaConstants::all_observations;
  // The stopping rule of every EMA iteration.
  EmaConvergence ema_convergence = EmaConvergence::standard;
};

// The regional skew of the weighted and final fits.
RegionalSkew regional_skew(const FitOptions& opt);

// Builds the threshold groups: the distinct (tl, tu) pairs in order of first
// occurrence (exact comparison) with their counts, the total in n2[nt].
// More than 99 groups write a console line naming the limit and end the run
// (its text, and the stop's, keep the routine's former name, compress2).
void group_thresholds(Computation& ctx, int n, std::span<const double> tl, std::span<const double> tu,
                      ThresholdGroups& groups);

// The fit of a station's observations (log10 bounds ql, qu, perception
// thresholds tl, tu, types q_type): screening, the at-site fit, the fit
// weighted with the Bulletin 17B MSE of the at-site skew, the final fit
// weighted with the MSE of the station's method (B17B when the multiple
// Grubbs-Beck test finds low outliers), the fifteen quantiles and their
// monotone confidence limits, with the variance of each log10 quantile as
// the limits use it; then the requested rows (opt.requested_pq) by the same
// quantile and limits at their level, made monotone together with the
// fifteen probabilities, on a console of their own (its text in
// FitResults::requested.console; the run's console and error-reporter state
// are those of the fit without them). A station that cannot be fitted (more than
// 25000 or fewer than 3 observations, all observations equal, more than 99
// threshold groups) writes a console line naming the cause and ends the run.
FitResults emafit(Computation& ctx, const ObservationSet& obs, const FitOptions& opt);

// The part of emafit after the moment fits: the fifteen quantiles of
// results.final_fit with their monotone limits and variances, and the
// requested rows, for the threshold groups of the screened record (its
// total in groups.n2[groups.nt]) and results.site_skew_method_used.
void fit_limits(Computation& ctx, const FitOptions& opt, const ThresholdGroups& groups, FitResults& results);

// The fit at one probability: the screening and moments as emafit gives
// them (`fit`; its frequency rows unset), the quantile yp at p and its
// limits at the confidence levels eps, one each (without the monotone repair
// across probabilities).
struct OneProbabilityFit {
  FitResults fit;
  double yp = 0.0;
  std::vector<double> ci_low, ci_high;
};

// The fit for the single probability p at the levels eps (formerly emafitb,
// whose name its stop texts keep); 1 to 8 levels.
OneProbabilityFit fit_one_probability(Computation& ctx, const ObservationSet& obs, const FitOptions& opt,
                                      double p, std::span<const double> eps);

// Makes the limits non-decreasing in the probability, outwards from entry 7
// (p = 0.5708), which is kept; a value that is not a number takes its
// neighbour's value.
void ci_monotone(std::array<double, kNumProbabilities>& ci);
// The same on limits in ascending order of probability, outwards from entry
// `anchor`.
void ci_monotone(std::span<double> ci, std::size_t anchor);

}  // namespace morvelan
