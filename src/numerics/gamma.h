// Gamma and chi-square distributions: the Numerical Recipes incomplete gamma
// function (gammp with its series gser and continued fraction gcf), the
// gamma distribution function dgamdf with its Wilson-Hilferty blend for
// large shapes, and the chi-square quantile dchiin.
#pragma once

#include "support/context.h"

namespace morvelan {

// P(a, x), gamma distribution function with shape a and unit scale.
// a <= 0 writes "DGAMDF:  A = " a and gives 1; x > a + 20 sqrt(a) gives 1;
// x <= 0 gives P(a, 0) = 0. Between a = 1e6 and 1.1e6 the incomplete gamma
// function and the Wilson-Hilferty approximation are blended linearly.
// Allocates nothing.
double dgamdf(Context& ctx, double x, double a);

// Regularised lower incomplete gamma function P(a, x) (Numerical Recipes
// gammp: series for x < a + 1, continued fraction otherwise).
double gammp(Context& ctx, double a, double x);

// Series for P(a, x); gln receives ln Gamma(a). Tolerance 3e-12 (single
// precision), at most 10000 terms.
void gser(Context& ctx, double& gamser, double a, double x, double& gln);

// Continued fraction for Q(a, x) = 1 - P(a, x); gln receives ln Gamma(a).
// Tolerance 3e-12 (single precision), at most 100000 steps.
void gcf(Context& ctx, double& gammcf, double a, double x, double& gln);

// Chi-square quantile with df degrees of freedom: 2 * (gamma quantile of
// shape df/2) at full precision. p <= 0 gives 0, p >= 1 gives 1e99.
double dchiin(double p, double df);

}  // namespace morvelan
