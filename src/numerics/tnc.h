// Noncentral t distribution: AS 243 with a normal approximation for large
// degrees of freedom, and its quantile by ZEROIN.
#pragma once

#include <vector>

#include "morvelan/diagnostic.h"
#include "numerics/flagged.h"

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
// Stegun 26.7.10 above and when AS 243 fails. Fault 1: AS 243 failed and the
// approximation was taken (the caller's diagnostic tnc_cdf_series, numbers
// t, nu, delta).
FlaggedValue fp_tnc_cdf(double t, double nu, double delta);

// Objective of the quantile search: fp_tnc_cdf(x, target.nu, target.delta) -
// target.p, with fp_tnc_cdf's fault.
FlaggedValue ftncinv(const TncTarget& target, double x);

// t with fp_tnc_cdf(t, nu, delta) = p, searched on [-10, 10], and when the
// distribution function does not change sign there (few degrees of freedom)
// on [10 2^k, 10 2^(k+1)] (or its negative) for the first k at which it does;
// 0 when the search does not succeed. The diagnostics of the search, in
// order: a tnc_cdf_series for each evaluation whose AS 243 failed, and a
// tnc_icdf_search (numbers: the search's flag, p, nu, delta) when it did not
// succeed.
struct TncQuantile {
  double t = 0.0;
  std::vector<Diagnostic> diagnostics;
};
TncQuantile fp_tnc_icdf(double p, double nu, double delta);

}  // namespace morvelan
