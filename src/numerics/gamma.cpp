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
#include "support/diagnostics.h"

namespace morvelan {

namespace {

// The literal is a float widened to double, so the tolerance is the float nearest 3.0e-12;
// dropping the f suffix would shift the point where both loops stop.
constexpr double kEps = static_cast<double>(3.0e-12f);  // series / fraction tolerance
constexpr int kItmaxSeries = 10000;
constexpr int kItmaxFraction = 100000;

}  // namespace

namespace {

GammaValue troubled(double value, DiagnosticKind kind, double a, double x) { return {value, true, kind, a, x}; }

GammaValue clean(double value) {
  GammaValue v;
  v.value = value;
  return v;
}

}  // namespace

// The argument order follows each kind: gser_negative_x passes x before a, the others a first.
// Kinds without a case, gammp_negative_x among them, carry no arguments.
Diagnostic gamma_diagnostic(const GammaValue& v) {
  switch (v.kind) {
    case DiagnosticKind::gser_negative_x: return diagnostic(v.kind, {v.x, v.a});
    case DiagnosticKind::gser_iterations: return diagnostic(v.kind, {v.a, v.x, kItmaxSeries});
    case DiagnosticKind::gcf_iterations: return diagnostic(v.kind, {v.a, v.x, kItmaxFraction});
    case DiagnosticKind::gammp_domain: return diagnostic(v.kind, {v.a, v.x});
    case DiagnosticKind::dgamdf_shape: return diagnostic(v.kind, {v.a});
    default: return diagnostic(v.kind);
  }
}

// Lower ratio P(a, x) by its power series. gln is set before any return, so the caller has it even
// when x <= 0.
GammaValue gser(double a, double x, double& gln) {
  gln = log_gamma_lanczos(a);
  if (x <= 0.0) {
    if (x < 0.0) return troubled(0.0, DiagnosticKind::gser_negative_x, a, x);
    return clean(0.0);
  }
  double ap = a;
  double sum = 1.0 / a;
  double del = sum;
  bool converged = false;
  for (int n = 1; n <= kItmaxSeries; ++n) {
    // Each term is the previous one times x / (a + n). For a = 1, x = 1 the terms 1, 1/2, 1/6, ...
    // sum to e - 1, and the factor exp(-1) below gives 0.632.
    ap = ap + 1.0;
    del = del * x / ap;
    sum = sum + del;
    if (std::fabs(del) < std::fabs(sum) * kEps) {
      converged = true;
      break;
    }
  }
  // The prefactor is formed in logarithms because x^a and the gamma function would each overflow
  // for large a.
  const double gamser = sum * std::exp(-x + a * std::log(x) - gln);
  if (!converged) return troubled(gamser, DiagnosticKind::gser_iterations, a, x);
  return clean(gamser);
}

// Continued fraction of the first edition, evaluated through its successive
// convergents A_n/B_n with renormalisation by 1/A_n at every step.
GammaValue gcf(double a, double x, double& gln) {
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
    // A zero a1 cannot be divided by: fac and g then keep their previous values and the recurrence
    // goes on. For a = 1 the first pass already gives g = 1/x, and the second confirms it.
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
  const double gammcf = std::exp(-x + a * std::log(x) - gln) * g;
  if (!converged) return troubled(gammcf, DiagnosticKind::gcf_iterations, a, x);
  return clean(gammcf);
}

GammaValue gammp(double a, double x) {
  if (x < 0.0) return troubled(0.0, DiagnosticKind::gammp_negative_x, a, x);
  // a <= 0 is tested first, so the square root never sees a negative a. For a = 100 the limit on x
  // is 300.
  if (a <= 0.0 || x > a + 20.0 * std::sqrt(a)) return troubled(1.0, DiagnosticKind::gammp_domain, a, x);
  double gln;
  if (x < a + 1.0) return gser(a, x, gln);
  GammaValue q = gcf(a, x, gln);
  // The fraction gives the upper tail, so it is complemented here; a fault set by gcf stays in q.
  q.value = 1.0 - q.value;
  return q;
}

GammaValue dgamdf(double x, double a) {
  static constexpr double alim = 1.0e6;   // Wilson-Hilferty from here on ...
  static constexpr double blim = 1.1e6;   // ... and alone from here on
  const double xc = x > 0.0 ? x : 0.0;
  if (a <= 0.0) return troubled(1.0, DiagnosticKind::dgamdf_shape, a, x);
  // Same limit as in gammp, tested first so that the far tail returns 1 without a fault.
  if (x > a + 20.0 * std::sqrt(a)) return clean(1.0);
  // Weight of the normal approximation, clamped to [0, 1]: a = 1.05e6 gives 0.5, half from each
  // method.
  double w = (a - alim) / (blim - alim);
  if (w < 0.0) w = 0.0;
  if (w > 1.0) w = 1.0;
  GammaValue result;
  if (a <= blim) {
    result = gammp(a, xc);
    result.value *= 1.0 - w;
  }
  if (a >= alim) {
    // Equals 3 sqrt(a) ((xc/a)^(1/3) - 1 + 1/(9a)); at xc = a it is 1 / (3 sqrt(a)).
    const double z = -(9.0 * a - 1.0 - 9.0 * std::pow(xc, 1.0 / 3.0) * std::pow(a, 2.0 / 3.0)) /
                     (3.0 * std::sqrt(a));
    result.value += w * dnordf(z);
  }
  return result;
}

// A chi-square quantile is twice the gamma quantile of shape df/2: df = 2, p = 0.5 gives 2 ln 2 =
// 1.386. At p >= 1 a large finite number stands for infinity.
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
