// Conversions between Pearson Type III moments, parameters and non-central
// moments.
#include "p3/p3conv.h"

#include <cmath>

namespace morvelan {

void moments_to_parameters(const P3Moments& m, P3Params& p) {
  // Worked case: mean 10, variance 4 and skew 0.5 give alpha 16, beta sqrt(4/16) = 0.5 and tau 10
  // - 8 = 2.
  const double alpha = 4.0 / (m.skew * m.skew);
  double beta = std::sqrt(m.variance / alpha);
  // The sign follows the comparison, not the sign bit: -0.0 gives +beta.
  if (m.skew < 0.0) beta = -beta;
  p.alpha = alpha;
  p.beta = beta;
  p.tau = m.mean - alpha * beta;
}

void parameters_to_moments(const P3Params& p, P3Moments& m) {
  m.mean = p.alpha * p.beta + p.tau;
  m.variance = p.beta * p.beta * p.alpha;
  double g = 2.0 / std::sqrt(p.alpha);
  if (p.beta < 0.0) g = -g;
  m.skew = g;
}

void moments_to_raw(const P3Moments& m, RawMoments& mn) {
  const double mu = m.mean;
  const double v = m.variance;
  mn.m1 = mu;
  mn.m2 = mu * mu + v;
  // Solves the third central moment, skew * v^1.5 = m3 - 3*mu*m2 + 2*mu^3, for m3, so m2 must be
  // set first.
  mn.m3 = 3.0 * mn.m2 * mu + m.skew * std::pow(v, 1.5) - 2.0 * mu * mu * mu;
}

void raw_to_moments(const RawMoments& mn, P3Moments& m) {
  const double m1 = mn.m1;
  // A difference of two squares that loses digits when the mean is large beside the spread; the
  // skew below needs it positive.
  const double v = mn.m2 - m1 * m1;
  m.mean = m1;
  m.variance = v;
  m.skew = (2.0 * m1 * m1 * m1 + mn.m3 - 3.0 * mn.m2 * m1) / std::pow(v, 1.5);
}

void parameters_to_raw(const P3Params& p, RawMoments& mn) {
  const double t = p.tau;
  const double a = p.alpha;
  const double b = p.beta;
  mn.m1 = a * b + t;
  mn.m2 = 2.0 * a * b * t + b * b * (1.0 + a) * a + t * t;
  // Expands E[(t + b*Y)^3] with the gamma moments E[Y] = a, E[Y^2] = a(1+a) and E[Y^3] =
  // a(1+a)(2+a).
  mn.m3 = t * t * t + 3.0 * a * b * t * t + (1.0 + a) * a * (2.0 + a) * b * b * b +
          3.0 * a * (1.0 + a) * b * b * t;
}

void raw_to_parameters(const RawMoments& mn, P3Params& p) {
  const double m1 = mn.m1;
  const double m2 = mn.m2;
  const double m3 = mn.m3;
  const double e = m1 * m1;
  const double f = 2.0 * m1 * e - 3.0 * m1 * m2 + m3;  // third central moment
  // Minus the variance, hence the minus sign in alpha. Raw moments 1, 2, 6 give f = 2, d = -1,
  // then tau 0, alpha 1, beta 1. A symmetric distribution has f = 0, which tau and alpha divide
  // by.
  const double d = e - m2;
  p.tau = (m1 * m3 + e * m2 - 2.0 * m2 * m2) / f;
  p.alpha = -4.0 * d * d * d / (f * f);
  p.beta = f / (2.0 * m2 - 2.0 * e);
}

}  // namespace morvelan
