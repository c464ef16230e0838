// Gamma distributions: the standard gamma (shape alpha, unit scale), the
// signed two-parameter gamma beta*Y and the three-parameter gamma
// tau + beta*Y. The pair (alpha, beta) is the tail of a P3Params value.
#pragma once

#include "support/computation.h"
#include "p3/p3types.h"

namespace morvelan {

// Standard gamma density; 0 unless x > 0 and alpha > 0.
double fp_g1_pdf(double x, double alpha);

// Standard gamma distribution function (dgamdf).
double fp_g1_cdf(Computation& ctx, double x, double alpha);

// Standard gamma quantile at full double precision. p > 1 gives 9e99, p below
// 1e-9 (single precision) gives 0, p = 1 gives 5e98.
double fp_g1_icdf(double p, double alpha);

// Distribution and quantile of beta*Y. For beta = 0 the distribution is a
// step at 0; the quantile writes " INVALID PARAMETERS;  BETA = 0" and gives 0.
double fp_g2_cdf(Computation& ctx, double x, double alpha, double beta);
double fp_g2_icdf(Computation& ctx, double p, double alpha, double beta);

// Distribution and quantile of tau + beta*Y.
double fp_g3_cdf(Computation& ctx, double x, const P3Params& p);
double fp_g3_icdf(Computation& ctx, double p, const P3Params& par);

}  // namespace morvelan
