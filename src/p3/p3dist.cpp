// Pearson Type III quantile and distribution function: the exact gamma
// computation blended near zero skew with the Wilson-Hilferty approximation
// by wh_weight. Each part is evaluated only when its weight is positive, so
// a zero skew never touches the (non-finite) gamma parameters.
#include "numerics/normal.h"
#include "p3/p3dist.h"

#include <cmath>

#include "p3/fp_gamma.h"
#include "p3/fp_z.h"
#include "p3/p3conv.h"
#include "p3/wilson_hilferty.h"

namespace morvelan {

double pearson3_quantile(Computation& ctx, double p, const P3Moments& m) {
  if (p <= 0.0) {
    if (m.skew > 0.0) {
      P3Params par;
      moments_to_parameters(m, par);
      return par.tau;
    }
    return -kP3Infinity;
  }
  if (p >= 1.0) {
    if (m.skew < 0.0) {
      P3Params par;
      moments_to_parameters(m, par);
      return par.tau;
    }
    return kP3Infinity;
  }
  const double w = wh_weight(m.skew);
  double result = 0.0;
  if (1.0 - w > 0.0) {
    P3Params par;
    moments_to_parameters(m, par);
    result += (1.0 - w) * fp_g3_icdf(ctx, p, par);
  }
  if (w > 0.0) result += w * (m.mean + std::sqrt(m.variance) * wilson_hilferty_k(normal_quantile(p), m.skew));
  return result;
}

double pearson3_cdf(Computation& ctx, double x, const P3Moments& m) {
  const double w = wh_weight(m.skew);
  double result = 0.0;
  if (1.0 - w > 0.0) {
    P3Params par;
    moments_to_parameters(m, par);
    result += (1.0 - w) * fp_g3_cdf(ctx, x, par);
  }
  if (w > 0.0) result += w * fp_z_cdf(wilson_hilferty_z((x - m.mean) / std::sqrt(m.variance), m.skew));
  return result;
}

}  // namespace morvelan
