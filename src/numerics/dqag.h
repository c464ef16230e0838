// Adaptive Gauss-Kronrod quadrature on a finite interval (QUADPACK QAG),
// computed by GSL's gsl_integration_qag under the QUADPACK calling sequence.
#pragma once

#include <functional>
#include <span>

#include "numerics/flagged.h"

namespace morvelan {

// What to integrate over and how closely.  key selects the Gauss-Kronrod
// pair: 1 -> 7/15, 2 -> 10/21, 3 -> 15/31, 4 -> 20/41, 5 -> 25/51,
// 6 -> 30/61 points (below 1 acts as 1, above 6 as 6).  limit is the most
// subintervals the integration may make.
struct QagRequest {
  double a = 0.0;
  double b = 0.0;
  double epsabs = 0.0;
  double epsrel = 0.0;
  int key = 1;
  int limit = 0;
};

// The integral and how it went.  ier: 0 success, 1 subdivision limit
// reached, 2 roundoff prevents the requested accuracy, 3 bad integrand
// behaviour, 6 invalid input (tolerances, limit < 1, or storage smaller than
// the limit needs).  last is the number of subintervals made, neval the
// integrand evaluations.
struct QagResult {
  double value = 0.0;
  double abserr = 0.0;
  int neval = 0;
  int ier = 6;
  int last = 0;
};

// Integrates f over [a, b] to max(epsabs, epsrel * |integral|).
// iwork needs at least `limit` entries, work at least 4 * limit.  A non-zero
// ier is the caller's to report through xerror (dqag_message).
// On return work holds the QUADPACK layout of the `last` subintervals: left
// ends, right ends, integrals and error estimates, `limit` entries each; the
// first `last` entries of iwork index the subintervals by decreasing error.
QagResult dqag(const std::function<double(double)>& f, const QagRequest& request, std::span<int> iwork,
               std::span<double> work);

// The report of a non-zero ier: "abnormal return from dqag", level 0, and
// level 1 for ier = 6 (which ends the run).
SlatecMessage dqag_message(int ier);

}  // namespace morvelan
