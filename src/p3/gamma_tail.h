// One tail of the regularised incomplete gamma function together with the
// gamma density at the same point, as the truncated moments need both.
#pragma once

namespace morvelan {

struct GammaTail {
  double tail = 0.0;     // P(alpha, y), or Q(alpha, y) for the upper tail
  double density = 0.0;  // y^(alpha-1) e^-y / Gamma(alpha)
};

// The same doubles as boost::math::gamma_p (gamma_q when `upper`) and
// boost::math::gamma_p_derivative with Boost.Math's internal promotion to
// long double and every error ignored, for alpha > 0 and 0 < y <= the
// largest double. Where Boost's method for the tail computes the prefix
// y^alpha e^-y / Gamma(alpha) anyway (series and continued fractions, the
// asymptotic and Temme expansions, y >= 1), the density is taken from it
// instead of a second evaluation of the prefix; elsewhere (finite sums for
// whole and half-whole alpha, the small-alpha upper part, y < 1, a prefix
// that underflows) it is evaluated apart, by gamma_p_derivative.
GammaTail gamma_tail_and_density(double alpha, double y, bool upper);

}  // namespace morvelan
