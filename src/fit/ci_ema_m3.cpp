// Quantile confidence limits with a t distribution of estimated degrees of
// freedom (Cohn, Lane and Stedinger 2001).
#include "fit/ci_ema.h"

#include <algorithm>
#include <cmath>

#include "support/console.h"
#include "numerics/tnc.h"

namespace morvelan {

void ci_ema_m3(Computation& ctx, double yp, const Mat2& s, int neps, std::span<const double> eps,
               std::span<double> ci_low, std::span<double> ci_high) {
  const double s11 = s[0];
  const double s12 = s[2];
  const double s22 = s[3];
  // Slope of the standard-error estimate on the quantile estimate, and the
  // variance of the standard error that the quantile does not explain.
  const double beta1 = s12 / s11;
  const double var_xsi_d = s22 - s12 * s12 / s11;
  double nu = 0.5 * s11 / var_xsi_d;
  if (nu <= kCiNuMin) {
    ctx.diagnostics.record(DiagnosticKind::ci_small_nu, {nu, kCiNuMin});
    nu = kCiNuMin;
  }
  const double sd = std::sqrt(s11);
  for (int i = 0; i < neps; ++i) {
    const double p_high = (1.0 + eps[i]) / 2.0;
    const TncQuantile q = fp_tnc_icdf(p_high, nu, 0.0);
    ctx.diagnostics.record(q.diagnostics);
    const double t = q.t;
    ci_high[i] = yp + t * sd / std::max(kCiCMin, 1.0 - t * beta1);
    ci_low[i] = yp - t * sd / std::max(kCiCMin, 1.0 + t * beta1);
  }
}

}  // namespace morvelan
