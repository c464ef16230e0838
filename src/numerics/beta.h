// Beta distribution: DCDFLIB-style cdfbet and its quantile wrapper, and the
// incomplete beta ratio of AS 63.
#pragma once

#include "support/context.h"

namespace morvelan {

// AS 63 (Majumder and Bhattacharjee 1973): I_x(p, q) given beta = ln B(p, q).
// ifault 1 if p or q is not a finite positive number, 2 if x is outside
// [0, 1] or NaN (x is returned unchanged in both cases), 3 (and NaN) if the
// series does not converge within 1e8 terms, 0 otherwise.
double betain(double x, double p, double q, double beta, int& ifault);

// Incomplete beta ratio w = I_x(a, b) and its complement w1, with y = 1 - x
// (TOMS 708 BRATIO contract; ierr 1..7 for invalid input, w = w1 = 0 and a
// "BETA_INC - Fatal error!" message).
void beta_inc(Context& ctx, double a, double b, double x, double y, double& w, double& w1,
              int& ierr);

// Beta distribution and complement at (x, y = 1 - x): (0, 1) for x <= 0,
// (1, 0) for y <= 0, beta_inc otherwise.
void cumbet(Context& ctx, double x, double y, double a, double b, double& cum, double& ccum);

// DCDFLIB cdfbet.  which = 1: p and q from x, y, a, b; which = 2: x and y
// from p, q, a, b.  status 0 success; -k parameter k out of range (bound is
// the violated limit); 3 p + q != 1 or x + y != 1; 1 / 2 the answer lies
// below / above the search bound.  Messages go to the console.
void cdfbet(Context& ctx, int which, double& p, double& q, double& x, double& y, double& a,
            double& b, int& status, double& bound);

// p-quantile of Beta(a, b) by cdfbet (which = 2); a non-zero status is
// reported as " ERROR IN CDFBET/FP_B_ICDF" with the status.
double fp_b_icdf(Context& ctx, double p, double a, double b);

}  // namespace morvelan
