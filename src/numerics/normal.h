// Standard normal distribution: Numerical Recipes erfcc, DATAPAC NORPPF
// (Odeh & Evans, AS 70) in single precision, the normal quantile built on
// it, and AS 66 alnorm.
#pragma once

namespace morvelan {

// erfc(z) by the Chebyshev fit of Numerical Recipes erfcc (fractional error
// below 1.2e-7), coefficients in single precision; |z| >= 15 gives exactly
// 0 (2 for negative z).
double erfcc(double z);

// Phi(x) = 1 - erfcc(0.7071068 x)/2, the factor in single precision.
double dnordf(double x);

// DATAPAC NORPPF evaluated entirely in single precision. For p outside
// (0, 1) it returns false (DATAPAC's error, the caller's diagnostic
// normal_quantile_domain) and leaves ppf unchanged.
bool norppf(float p, float& ppf);

// The standard normal quantile Phi^-1(p) of every computation (IMSL DNORIN's
// contract; formerly dnorin, and fp_z_icdf of the Pearson Type III routines):
// p rounded to single precision, NORPPF, result widened. Single-precision
// accuracy (within about 4e-7 of the exact quantile of the rounded p), which
// the published results carry. For a rounded p outside (0, 1) no quantile
// exists: the pure form returns -infinity for p <= 0, +infinity for p >= 1
// and NaN for NaN (norppf tells whether the rounded p is inside). The
// plot's probability axis has its own double-precision quantile
// (plot::axis_normal_quantile).
double normal_quantile(double p);

// AS 66 (Hill 1973), StatLib double-precision constants: P(Z > x) when
// `upper`, P(Z < x) otherwise.
double alnorm(double x, bool upper);

}  // namespace morvelan
