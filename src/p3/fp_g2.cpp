// Signed two-parameter gamma distribution: W = beta*Y with Y standard gamma,
// skewed to the left for beta < 0.
#include <cmath>

#include "support/console.h"
#include "p3/fp_gamma.h"

namespace morvelan {

double fp_g2_cdf(Computation& ctx, double x, double alpha, double beta) {
  if (beta > 0.0) return fp_g1_cdf(ctx, x / beta, alpha);
  if (beta < 0.0) return 1.0 - fp_g1_cdf(ctx, x / beta, alpha);
  if (beta == 0.0) return x > 0.0 ? 1.0 : 0.0;
  return beta;  // not a number
}

namespace {

// fp_g1_icdf, from the computation's memo when one is set (the same doubles).
double standard_quantile(Computation& ctx, double p, double alpha) {
  if (ctx.gamma_quantiles == nullptr) return fp_g1_icdf(p, alpha);
  double v = 0.0;
  if (ctx.gamma_quantiles->find(p, alpha, v)) return v;
  v = fp_g1_icdf(p, alpha);
  ctx.gamma_quantiles->store(p, alpha, v);
  return v;
}

}  // namespace

double fp_g2_icdf(Computation& ctx, double p, double alpha, double beta) {
  if (beta > 0.0) return beta * standard_quantile(ctx, p, alpha);
  if (beta < 0.0) return beta * standard_quantile(ctx, 1.0 - p, alpha);
  if (beta == 0.0) {
    // A degenerate scale has no quantile; 0 puts the three-parameter
    // quantile at its location.
    ctx.diagnostics.record(DiagnosticKind::p3_zero_beta);
    return 0.0;
  }
  return beta;  // not a number
}

}  // namespace morvelan
