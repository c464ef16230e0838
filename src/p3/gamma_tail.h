// One tail of the regularised incomplete gamma function together with the
// gamma density at the same point, as the truncated moments need both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The values of gamma_tail_and_density for the arguments already evaluated
// since the last clear(), found by their exact bits, so that a computation
// that meets the same bound many times (the intervals of one fit sharing a
// threshold or an infinite bound) evaluates it once. The same doubles as
// the function.
class GammaTailMemo {
 public:
  GammaTail operator()(double alpha, double y, bool upper);
  // Forgets every value, in constant time.
  void clear();

 private:
  struct Entry {
    std::uint64_t alpha = 0, y = 0;
    bool upper = false;
    std::uint32_t generation = 0;  // live when equal to generation_
    GammaTail value;
  };
  std::size_t slot(std::uint64_t alpha, std::uint64_t y, bool upper) const;
  void grow();

  std::vector<Entry> slots_;  // open addressing; the size is a power of two
  std::size_t live_ = 0;
  std::uint32_t generation_ = 1;
};

}  // namespace morvelan
