// Incomplete gamma function (Numerical Recipes, first edition: gammp, gser,
// gcf), gamma distribution function with a Wilson-Hilferty blend for large
// shapes, and the chi-square quantile.
#include "numerics/gamma.h"

#include <cmath>

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include "numerics/math_policy.h"
#include "numerics/normal.h"
#include "numerics/special.h"

namespace morvelan {

namespace {

constexpr double kEps = static_cast<double>(3.0e-12f);  // series / fraction tolerance
constexpr int kItmaxSeries = 10000;
constexpr int kItmaxFraction = 100000;

}  // namespace

void gser(Context& ctx, double& gamser, double a, double x, double& gln) {
  gln = log_gamma_lanczos(a);
  if (x <= 0.0) {
    if (x < 0.0) {
      ctx.diagnostics.record(DiagnosticKind::gser_negative_x, {x, a});
    }
    gamser = 0.0;
    return;
  }
  double ap = a;
  double sum = 1.0 / a;
  double del = sum;
  bool converged = false;
  for (int n = 1; n <= kItmaxSeries; ++n) {
    ap = ap + 1.0;
    del = del * x / ap;
    sum = sum + del;
    if (std::fabs(del) < std::fabs(sum) * kEps) {
      converged = true;
      break;
    }
  }
  if (!converged) {
    ctx.diagnostics.record(DiagnosticKind::gser_iterations, {a, x, kItmaxSeries});
  }
  gamser = sum * std::exp(-x + a * std::log(x) - gln);
}

// Continued fraction of the first edition, evaluated through its successive
// convergents A_n/B_n with renormalisation by 1/A_n at every step.
void gcf(Context& ctx, double& gammcf, double a, double x, double& gln) {
  gln = log_gamma_lanczos(a);
  double gold = 0.0, g = 0.0;
  double a0 = 1.0, a1 = x, b0 = 0.0, b1 = 1.0, fac = 1.0;
  bool converged = false;
  for (int n = 1; n <= kItmaxFraction; ++n) {
    const double an = static_cast<double>(n);
    const double ana = an - a;
    a0 = (a1 + a0 * ana) * fac;
    b0 = (b1 + b0 * ana) * fac;
    const double anf = an * fac;
    a1 = x * a0 + anf * a1;
    b1 = x * b0 + anf * b1;
    if (a1 != 0.0) {
      fac = 1.0 / a1;
      g = b1 * fac;
      if (std::fabs((g - gold) / g) < kEps) {
        converged = true;
        break;
      }
      gold = g;
    }
  }
  if (!converged) {
    ctx.diagnostics.record(DiagnosticKind::gcf_iterations, {a, x, kItmaxFraction});
  }
  gammcf = std::exp(-x + a * std::log(x) - gln) * g;
}

double gammp(Context& ctx, double a, double x) {
  if (x < 0.0) {
    ctx.diagnostics.record(DiagnosticKind::gammp_negative_x);
    return 0.0;
  }
  if (a <= 0.0 || x > a + 20.0 * std::sqrt(a)) {
    ctx.diagnostics.record(DiagnosticKind::gammp_domain, {a, x});
    return 1.0;
  }
  double gln;
  if (x < a + 1.0) {
    double gamser;
    gser(ctx, gamser, a, x, gln);
    return gamser;
  }
  double gammcf;
  gcf(ctx, gammcf, a, x, gln);
  return 1.0 - gammcf;
}

double dgamdf(Context& ctx, double x, double a) {
  static constexpr double alim = 1.0e6;   // Wilson-Hilferty from here on ...
  static constexpr double blim = 1.1e6;   // ... and alone from here on
  const double xc = x > 0.0 ? x : 0.0;
  if (a <= 0.0) {
    ctx.diagnostics.record(DiagnosticKind::dgamdf_shape, {a});
    return 1.0;
  }
  if (x > a + 20.0 * std::sqrt(a)) return 1.0;
  double w = (a - alim) / (blim - alim);
  if (w < 0.0) w = 0.0;
  if (w > 1.0) w = 1.0;
  double result = 0.0;
  if (a <= blim) result = (1.0 - w) * gammp(ctx, a, xc);
  if (a >= alim) {
    const double z = -(9.0 * a - 1.0 - 9.0 * std::pow(xc, 1.0 / 3.0) * std::pow(a, 2.0 / 3.0)) /
                     (3.0 * std::sqrt(a));
    result += w * dnordf(z);
  }
  return result;
}

double dchiin(double p, double df) {
  using Quiet = QuietMathPolicy<>;
  if (p <= 0.0) return 0.0;
  if (p >= 1.0) return 1.0e99;
  const double a = 0.5 * df;
  // The upper tail is inverted on its own complement so that p near 1 keeps
  // its digits.
  const double g = p <= 0.5 ? boost::math::gamma_p_inv(a, p, Quiet()) : boost::math::gamma_q_inv(a, 1.0 - p, Quiet());
  return 2.0 * g;
}

}  // namespace morvelan
