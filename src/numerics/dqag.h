// Adaptive Gauss-Kronrod quadrature on a finite interval (QUADPACK QAG),
// computed by GSL's gsl_integration_qag under the QUADPACK calling sequence.
#pragma once

#include <functional>
#include <span>

#include "support/context.h"

namespace morvelan {

// Integrates f over [a, b] to max(epsabs, epsrel * |integral|).
// key selects the Gauss-Kronrod pair: 1 -> 7/15, 2 -> 10/21, 3 -> 15/31,
// 4 -> 20/41, 5 -> 25/51, 6 -> 30/61 points (below 1 acts as 1, above 6 as 6).
// ier: 0 success, 1 subdivision limit reached, 2 roundoff prevents the
// requested accuracy, 3 bad integrand behaviour, 6 invalid input
// (tolerances, limit < 1 or lenw < 4 * limit).  A non-zero ier is reported
// through xerror as "abnormal return from dqag" (level 0; level 1 for
// ier = 6, which ends the run).
// On return work holds the QUADPACK layout of the `last` subintervals: left
// ends, right ends, integrals and error estimates, `limit` entries each; the
// first `last` entries of iwork index the subintervals by decreasing error.
void dqag(Context& ctx, const std::function<double(double)>& f, double a, double b,
          double epsabs, double epsrel, int key, double& result, double& abserr,
          int& neval, int& ier, int limit, int lenw, int& last, std::span<int> iwork,
          std::span<double> work);

}  // namespace morvelan
