// Quantile and distribution function of a Pearson Type III distribution
// given by its moments, blending the gamma computation with the
// Wilson-Hilferty approximation near zero skew.
#pragma once

#include "support/computation.h"
#include "p3/p3types.h"

namespace morvelan {

// The value that stands for an infinite quantile.
inline constexpr double kP3Infinity = 1.0e31;

// Quantile x with P(X <= x) = p of the Pearson Type III distribution with
// moments m (formerly qp3; its probe entry and texts keep that name). p <= 0
// gives the lower end of the support (tau for G > 0, else -1e31); p >= 1 the
// upper end (tau for G < 0, else 1e31).
double pearson3_quantile(Computation& ctx, double p, const P3Moments& m);

// The distribution function P(X <= x) of the Pearson Type III distribution
// with moments m (formerly pp3).
double pearson3_cdf(Computation& ctx, double x, const P3Moments& m);

}  // namespace morvelan
