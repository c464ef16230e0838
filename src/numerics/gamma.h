// Gamma and chi-square distributions: the Numerical Recipes incomplete gamma
// function (gammp with its series gser and continued fraction gcf), the
// gamma distribution function dgamdf with its Wilson-Hilferty blend for
// large shapes, and the chi-square quantile dchiin.
#pragma once

#include "morvelan/diagnostic.h"

namespace morvelan {

// The value of a routine of the incomplete gamma function and the trouble it
// met, if any (each meets at most one): its kind and the arguments of the
// routine that met it; gamma_diagnostic makes the diagnostic of it.
struct GammaValue {
  double value = 0.0;
  bool trouble = false;
  DiagnosticKind kind{};  // gser_negative_x, gser_iterations, gcf_iterations,
                          // gammp_negative_x, gammp_domain or dgamdf_shape
  double a = 0.0, x = 0.0;
};
Diagnostic gamma_diagnostic(const GammaValue& v);

// P(a, x), gamma distribution function with shape a and unit scale.
// a <= 0 gives 1 (trouble dgamdf_shape); x > a + 20 sqrt(a) gives 1;
// x <= 0 gives P(a, 0) = 0. Between a = 1e6 and 1.1e6 the incomplete gamma
// function and the Wilson-Hilferty approximation are blended linearly.
// Allocates nothing.
GammaValue dgamdf(double x, double a);

// Regularised lower incomplete gamma function P(a, x) (Numerical Recipes
// gammp: series for x < a + 1, continued fraction otherwise); x < 0 gives 0
// (gammp_negative_x), a <= 0 or x > a + 20 sqrt(a) gives 1 (gammp_domain).
GammaValue gammp(double a, double x);

// Series for P(a, x); gln receives ln Gamma(a). Tolerance 3e-12 (single
// precision), at most 10000 terms (gser_iterations beyond; x < 0 gives 0,
// gser_negative_x).
GammaValue gser(double a, double x, double& gln);

// Continued fraction for Q(a, x) = 1 - P(a, x); gln receives ln Gamma(a).
// Tolerance 3e-12 (single precision), at most 100000 steps (gcf_iterations
// beyond).
GammaValue gcf(double a, double x, double& gln);

// Chi-square quantile with df degrees of freedom: 2 * (gamma quantile of
// shape df/2) at full precision. p <= 0 gives 0, p >= 1 gives 1e99.
double dchiin(double p, double df);

}  // namespace morvelan
