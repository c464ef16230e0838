// The frequency-curve fit of a station: low-outlier screening, the EMA fits
// at-site and with the regional skew weighted by the Bulletin 17B and by the
// station's MSE of the at-site skew, and the quantiles of fifteen fixed
// probabilities with their 95 % confidence limits.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "ema/ema_types.h"
#include "ema/fit/var_ema.h"
#include "lowout/lowout_state.h"
#include "numerics/context.h"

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
inline constexpr int kFitMaxObservations = 25000;
inline constexpr int kFitMaxGroups = 99;
// Fewest observations from which the three moments can be estimated.
inline constexpr int kFitMinObservations = 3;

// Builds the threshold groups: the distinct (tl, tu) pairs in order of first
// occurrence (exact comparison) with their counts, the total in n2[nt].
// More than 99 groups write a console line naming the limit and end the run.
void compress2(Context& ctx, int n, std::span<const double> tl, std::span<const double> tu,
               ThresholdGroups& groups);

// The fit of a station (observations log10: bounds ql, qu, perception
// thresholds tl, tu, type codes dtype). gensd and sdmse are accepted and not
// used. genskew/skewmse: regional skew and its MSE (> 0 weights, -98 < . <= 0
// imposes it, <= -98 none). gbtype: low-outlier method code; lothresh_log
// the user threshold, log10. Fills results (moments, pq, yp, ci_low,
// ci_high, site_skew_mse, the screening pass record and the screened
// observations) and writes the method codes of `methods` and the screening
// results of `lo`. A station that cannot be fitted (more than 25000 or fewer
// than 3 observations, all observations equal, more than 99 threshold
// groups) writes a console line naming the cause and ends the run.
void emafit(Context& ctx, LowOutlierState& lo, SkewMseMethods& methods, int n,
            std::span<const double> ql, std::span<const double> qu, std::span<const double> tl,
            std::span<const double> tu, std::span<const std::string> dtype, double gensd,
            double sdmse, double genskew, double skewmse, std::string_view gbtype,
            double lothresh_log, FitResults& results);

// The fit for the single probability p at the neps levels eps: the same
// screening and moments as emafit, the quantile yp and its limits (without
// the monotone repair across probabilities).
void emafitb(Context& ctx, LowOutlierState& lo, SkewMseMethods& methods, int n,
             std::span<const double> ql, std::span<const double> qu, std::span<const double> tl,
             std::span<const double> tu, std::span<const std::string> dtype, double gensd,
             double sdmse, double genskew, double skewmse, std::string_view gbtype,
             double lothresh_log, int neps, std::span<const double> eps, double p,
             FitResults& results, double& yp, std::span<double> ci_low, std::span<double> ci_high);

// Makes the limits non-decreasing in the probability, outwards from entry 7
// (p = 0.5708), which is kept; a value that is not a number takes its
// neighbour's value.
void ci_monotone(std::array<double, kNumProbabilities>& ci);

}  // namespace morvelan
