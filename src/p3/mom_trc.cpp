// Moments of a gamma variate truncated to an interval, from the incomplete
// gamma function: E[Y^k | l <= Y <= u] = (P(alpha+k; l, u)/P(alpha; l, u))
// * alpha (alpha+1) ... (alpha+k-1).
#include <algorithm>
#include <cmath>

#include "support/console.h"
#include "numerics/gamma.h"
#include "p3/mp3.h"

namespace morvelan {

namespace {

// The gamma distribution function, its trouble recorded.
double cdf(Computation& ctx, double x, double alpha) {
  const GammaValue v = dgamdf(x, alpha);
  if (v.trouble) ctx.diagnostics.record(gamma_diagnostic(v));
  return v.value;
}

}  // namespace

double fp_g1_mom_trc(Computation& ctx, double alpha, double lower, double upper, int k) {
  // Move the lower bound up to the start of the support, never above upper.
  const double lo = std::max(lower, std::min(upper, 0.0));
  if (upper == lo) return std::pow(lo, k);
  const double p_upper = cdf(ctx, upper, alpha);
  const double p = p_upper - cdf(ctx, lo, alpha);
  if (p > 0.0) {
    double rising = 1.0;  // Gamma(alpha + k) / Gamma(alpha)
    for (int i = 0; i < k; ++i) rising *= alpha + i;
    const double q_upper = cdf(ctx, upper, alpha + k);
    return ((q_upper - cdf(ctx, lo, alpha + k)) / p) * rising;
  }
  // No probability numerically: the bound on the side of the gamma mean.
  const double x = lo > alpha ? lo : upper;
  return std::pow(x, k);
}

double fp_g2_mom_trc(Computation& ctx, double alpha, double beta, double lower, double upper, int k) {
  if (beta > 0.0) return std::pow(beta, k) * fp_g1_mom_trc(ctx, alpha, lower / beta, upper / beta, k);
  if (beta < 0.0) return std::pow(beta, k) * fp_g1_mom_trc(ctx, alpha, upper / beta, lower / beta, k);
  ctx.diagnostics.record(DiagnosticKind::p3_zero_beta);
  // A zero scale puts all mass at 0: the point of the interval nearest to it.
  const double x = lower > 0.0 ? lower : (upper < 0.0 ? upper : 0.0);
  return std::pow(x, k);
}

}  // namespace morvelan
