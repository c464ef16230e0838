// Standard normal density and distribution functions used by the Pearson
// Type III routines (the quantile is numerics/normal.h's normal_quantile).
#pragma once

namespace morvelan {

// Density (with the single-precision constant 1/sqrt(2 pi) = 0.3989423) and
// distribution function: dnordf up to |z| = 6, the asymptotic series of the
// Mills ratio from |z| = 6.5, a sine blend between.
void sp_z(double z, double& pdf, double& cdf);

double fp_z_pdf(double z);
double fp_z_cdf(double z);

}  // namespace morvelan
