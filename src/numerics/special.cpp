// Logarithms of the gamma function, digamma, factorials, machine constants.
#include "numerics/special.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <boost/math/special_functions/digamma.hpp>

#include "numerics/math_policy.h"

namespace morvelan {

namespace {

// Numerical Recipes, first edition (1986), gammln: Lanczos series with
// gamma = 5 and six terms, evaluated at xx - 1.
double nr1_gammln(double xx) {
  static constexpr double cof[6] = {76.18009173,   -86.50532033,   24.01409822,
                                    -1.231739516,  0.120858003e-2, -0.536382e-5};
  static constexpr double stp = 2.50662827465;
  static constexpr double half = 0.5, one = 1.0, fpf = 5.5;
  double x = xx - one;
  double tmp = x + fpf;
  tmp = (x + half) * std::log(tmp) - tmp;
  double ser = one;
  for (double c : cof) {
    x = x + one;
    ser = ser + c / x;
  }
  return tmp + std::log(stp * ser);
}

}  // namespace

double log_gamma_lanczos(double x) { return nr1_gammln(x); }

FlaggedValue log_gamma(double x) {
  // Largest argument accepted by AS 245 for IEEE double precision.
  static constexpr double xlgst = 1.0e305;
  if (x >= xlgst) return {0.0, 2};
  if (x <= 0.0) return {0.0, 1};
  return {std::lgamma(x), 0};
}

FlaggedValue dpsi(double x) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return {nan, 2};
  if (x < 0.0) {
    if (x == std::trunc(x)) return {nan, 3};
    // The reflection pi cot(pi x) keeps less than half the digits when x is
    // within a relative sqrt(eps) of a negative integer.
    const double dxrel = std::sqrt(d1mach(4));
    if (x < -0.5 && std::fabs((x - std::trunc(x - 0.5)) / x) < dxrel)
      return {boost::math::digamma(x, QuietMathPolicy<>()), 1};
  }
  // Infinite and NaN arguments give infinite and NaN values.
  return {boost::math::digamma(x, QuietMathPolicy<>()), 0};
}

SlatecMessage dpsi_message(int fault) {
  switch (fault) {
    case 1: return {"DPSI    ANSWER LT HALF PRECISION BECAUSE X TOO NEAR NEGATIVE INTEGER", 1};
    case 2: return {"DPSI    X IS 0", 2};
    case 3: return {"DPSI    X IS A NEGATIVE INTEGER", 2};
    default: return {};
  }
}

double dfac(int n) {
  static const std::array<double, 171> fact = [] {
    std::array<double, 171> t{};
    t[0] = 1.0;
    for (int i = 1; i <= 170; ++i) t[i] = static_cast<double>(i) * t[i - 1];
    return t;
  }();
  if (n < 0) return std::numeric_limits<double>::quiet_NaN();
  if (n > 170) return std::numeric_limits<double>::infinity();
  return fact[n];
}

namespace {

constexpr std::array<double, 5> kD1mach = {
    2.2250738585072014e-308,  // 2^-1022, smallest positive normal number
    1.7976931348623157e+308,  // largest finite number
    1.1102230246251565e-16,   // 2^-53, smallest relative spacing
    2.220446049250313e-16,    // 2^-52, largest relative spacing
    0.30102999566398120,      // log10(2)
};

constexpr std::array<int, 16> kI1mach = {5,  6,  7,          6, 32, 4,    2,   31,
                                         2147483647, 2, 24, -125, 128, 53, -1021, 1024};

}  // namespace

double d1mach(int i) {
  if (i < 1 || i > 5) throw std::out_of_range("d1mach: index out of range");
  return kD1mach[i - 1];
}

int i1mach(int i) {
  if (i < 1 || i > 16) throw std::out_of_range("i1mach: index out of range");
  return kI1mach[i - 1];
}

}  // namespace morvelan
