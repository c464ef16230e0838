// Standard gamma distribution (shape alpha, unit scale): density,
// distribution function (dgamdf) and quantile (Boost.Math inverse of the
// regularised incomplete gamma function, to full double precision).
#include <cmath>

#include <boost/math/special_functions/gamma.hpp>

#include "numerics/gamma.h"
#include "numerics/math_policy.h"
#include "numerics/special.h"
#include "p3/fp_gamma.h"

namespace morvelan {

namespace {
// The quantile is computed in double precision: its accuracy target holds
// without the promotion to long double.
using QuietPolicy = QuietMathPolicy<boost::math::policies::promote_double<false>>;

constexpr double kAboveOne = 9.0e99;                       // quantile for p > 1
constexpr double kAtOne = 0.5e99;                          // half the chi-square 1e99 at p = 1
constexpr double kSmallestP = static_cast<double>(1e-9f);  // below it the quantile is 0
}  // namespace

double fp_g1_pdf(double x, double alpha) {
  if (!(x > 0.0 && alpha > 0.0)) return 0.0;
  if (x + alpha < 100.0) return std::pow(x, alpha - 1.0) * std::exp(-x) / std::tgamma(alpha);
  return std::exp((alpha - 1.0) * std::log(x) - x - log_gamma_lanczos(alpha));
}

double fp_g1_cdf(Computation& ctx, double x, double alpha) {
  const GammaValue v = dgamdf(x, alpha);
  if (v.trouble) ctx.diagnostics.record(gamma_diagnostic(v));
  return v.value;
}

double fp_g1_icdf(double p, double alpha) {
  if (p > 1.0) return kAboveOne;
  if (p < kSmallestP) return 0.0;
  if (p == 1.0) return kAtOne;
  // The upper half is inverted on the complement so that p near 1 keeps
  // the digits of 1 - p.
  if (p <= 0.5) return boost::math::gamma_p_inv(alpha, p, QuietPolicy());
  return boost::math::gamma_q_inv(alpha, 1.0 - p, QuietPolicy());
}

}  // namespace morvelan
