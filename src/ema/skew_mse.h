// Mean square error of the at-site skew: the Bulletin 17B formula, the EMA
// estimate from the asymptotic moment covariance, and the adjusted EMA
// estimate scaled to the Bulletin 17B value of a complete record.
#pragma once

#include <span>

#include "ema/covariance_memo.h"
#include "ema/ema_types.h"
#include "numerics/matrix.h"
#include "support/computation.h"
#include "p3/p3types.h"

namespace morvelan {

// Half-width of the skew band around zero in which the EMA estimate is
// interpolated: the single-precision sqrt(0.004), widened.
inline constexpr double kSkewBand = 0.06324554979801178;
// Record length cap of the adjusted estimate.
inline constexpr int kAdjeMaxYears = 150;

// Bulletin 17B MSE of a station skew g computed from n years.
double mseg(int n, double g);

// EMA estimate of the variance of estimated moment kmom (1 mean, 2 variance,
// 3 skew) for the threshold groups at the fitted moments mc, its moment
// covariances through `memo` when one is given (formerly mse_ema, the name
// its stop texts keep). Ends the run for kmom outside 1..3.
double ema_moment_variance(Computation& ctx, const ThresholdGroupsView& groups, const P3Moments& mc, int kmom,
               MomentCovarianceMemo* memo = nullptr);

// MSE of the at-site skew mc.skew by `method`: the Bulletin 17B formula
// for the record length, the EMA estimate, or the adjusted EMA estimate
// (`memo` is handed to the EMA estimates; formerly mseg_all).
double at_site_skew_mse(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                const P3Moments& mc, MomentCovarianceMemo* memo = nullptr);

}  // namespace morvelan
