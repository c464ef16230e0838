#include "p3/gamma_tail.h"

#include <cmath>

#include <boost/math/special_functions/gamma.hpp>

#include "numerics/math_policy.h"

namespace morvelan {

namespace {

using Policy = QuietMathPolicy<>;
// The policy Boost.Math's public functions hand to their implementation.
using Forwarding = boost::math::policies::normalise<
    Policy, boost::math::policies::promote_float<false>, boost::math::policies::promote_double<false>,
    boost::math::policies::discrete_quantile<>, boost::math::policies::assert_undefined<>>::type;
using Wide = long double;

// Whether gamma_incomplete_imp's method for (a, x) sets its derivative from
// regularised_gamma_prefix(a, x), the value gamma_p_derivative divides by x:
// the choice of method of Boost.Math 1.74, in the same arithmetic. Methods
// 0 and 1 (finite sums) and 3 (small-a upper part) compute it otherwise.
bool derivative_from_prefix(Wide a, Wide x) {
  using boost::math::tools::log_max_value;
  using boost::math::tools::root_epsilon;
  const bool is_small_a = (a < 30) && (a <= x + 1) && (x < log_max_value<Wide>());
  if (is_small_a) {
    const Wide fa = std::floor(a);
    const bool is_int = fa == a;
    const bool is_half_int = !is_int && std::fabs(fa - a) == 0.5f;
    if (is_int && x > 0.6) return false;
    if (is_half_int && x > 0.2) return false;
  }
  if (x < root_epsilon<Wide>() && a > 1) return true;
  if (x > 1000 && (a < x || std::fabs(a - 50) / x < 1)) return true;
  if (x < 0.5) return -0.4 / std::log(x) < a;
  if (x < 1.1) return x * 0.75f < a;
  return true;
}

}  // namespace

GammaTail gamma_tail_and_density(double alpha, double y, bool upper) {
  GammaTail out;
  BOOST_FPU_EXCEPTION_GUARD
  boost::math::detail::igamma_initializer<Wide, Forwarding>::force_instantiate();
  const Wide a = static_cast<Wide>(alpha);
  const Wide x = static_cast<Wide>(y);
  // The overflow guard of the derivative and its underflow path differ
  // between the two routines; below y = 1 and for a zero prefix the
  // density is evaluated apart.
  const bool shared = alpha > 0.0 && y >= 1.0 && std::isfinite(alpha) && derivative_from_prefix(a, x);
  Wide derivative = 0;
  const Wide tail = boost::math::detail::gamma_incomplete_imp(a, x, true, upper, Forwarding(),
                                                              shared ? &derivative : nullptr);
  out.tail = boost::math::policies::checked_narrowing_cast<double, Forwarding>(tail, "gamma_p<%1%>(%1%, %1%)");
  if (shared && derivative != 0) {
    out.density = boost::math::policies::checked_narrowing_cast<double, Forwarding>(
        derivative, "boost::math::gamma_p_derivative<%1%>(%1%, %1%)");
  } else {
    out.density = boost::math::gamma_p_derivative(alpha, y, Policy());
  }
  return out;
}

}  // namespace morvelan
