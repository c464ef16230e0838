// Confidence limits of a fitted quantile from the covariance of the quantile
// and its estimated standard error (Cohn, Lane and Stedinger 2001): a
// Student t approximation with estimated degrees of freedom, each limit
// adjusted for the correlation of the standard error with the quantile.
#pragma once

#include <span>

#include "fit/var_ema.h"
#include "support/computation.h"

namespace morvelan {

// Smallest degrees of freedom accepted.
inline constexpr double kCiNuMin = 0.5;
// Smallest denominator of a limit.
inline constexpr double kCiCMin = 0.5;

// Lower and upper limits ci_low[i], ci_high[i] of the quantile yp at the
// two-sided levels eps[i], i < neps, from the covariance s of (yp, its
// standard error) (var_ema). Degrees of freedom at or below 0.5 are replaced
// by 0.5 with a console warning.
void ci_ema_m3(Computation& ctx, double yp, const Mat2& s, int neps, std::span<const double> eps,
               std::span<double> ci_low, std::span<double> ci_high);

}  // namespace morvelan
