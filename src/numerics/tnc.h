// Noncentral t distribution: AS 243 with a normal approximation for large
// degrees of freedom, and its quantile by ZEROIN.
#pragma once

#include "numerics/flagged.h"
#include "support/context.h"

namespace morvelan {

// Target of one quantile search: the objective is cdf(x; nu, delta) - p.
struct TncTarget {
  double p = 0.0;
  double nu = 0.0;
  double delta = 0.0;
};

// AS 243 (Lenth 1989): P(T <= t) for t with df degrees of freedom and
// noncentrality delta.  Its fault (AS 243's ifault): 0 success, 1 the
// series did not converge within the iteration limit (the value is the
// partial sum), 2 df <= 0 (the value is 0).
FlaggedValue tnc(double t, double df, double delta);

// P(T <= t): AS 243 for nu <= 20, the normal approximation of Abramowitz and
// Stegun 26.7.10 above and when AS 243 fails (with the console line
// "TROUBLE IN FP_TNC_CDF:TP,NU,DELTA").
double fp_tnc_cdf(Context& ctx, double t, double nu, double delta);

// Objective of the quantile search: fp_tnc_cdf(x, target.nu, target.delta) - target.p.
double ftncinv(Context& ctx, const TncTarget& target, double x);

// t with fp_tnc_cdf(t, nu, delta) = p, searched on [-10, 10], and when the
// distribution function does not change sign there (few degrees of freedom)
// on [10 2^k, 10 2^(k+1)] (or its negative) for the first k at which it does;
// 0 with the console line "ERROR IN FP_TNC_ICDF" when the search does not
// succeed.
double fp_tnc_icdf(Context& ctx, double p, double nu, double delta);

}  // namespace morvelan
