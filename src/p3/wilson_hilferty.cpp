// The Wilson-Hilferty (1931) cube-root transformation of a gamma variate to
// an approximately normal deviate, written for a standardised Pearson Type
// III variate with skew g, and the blending weight used near zero skew.
#include "p3/wilson_hilferty.h"

#include <algorithm>
#include <cmath>

namespace morvelan {

namespace {
// Start of the taper (0.0007 in single precision) and its width (the
// single-precision 0.001 less the single-precision 0.0007).
constexpr double kTaperStart = static_cast<double>(0.0007f);
constexpr double kTaperWidth = 0.0003000000724568963;
constexpr double kPiSingle = static_cast<double>(3.14159265358979f);
// Below this skew the transformation is evaluated in its expanded form:
// written with 2/g and 6/g it subtracts two numbers near 1 and keeps about
// |g| of its sixteen digits (every digit at |g| < 1e-16, where it gives 0
// for every deviate). The two forms agree to 1e-11 at the switch.
constexpr double kExpandedBelow = 1e-5;
}  // namespace

double wh_weight(double g) {
  double t = (std::fabs(g) - kTaperStart) / kTaperWidth;
  if (!(t > 0.0)) t = 0.0;  // also a skew that is not a number
  if (t >= 1.0) return 0.0;
  return (1.0 + std::cos(kPiSingle * t)) / 2.0;
}

double wilson_hilferty_z(double x, double g) {
  if (g == 0.0) return x;
  const double y = g * x / 2.0;
  if (std::fabs(g) < kExpandedBelow && y > -1.0) {
    // With c the cube root of 1 + y: c - 1 = y / (c^2 + c + 1), so
    // z = g/6 + 3x / (c^2 + c + 1) = g/6 + x - x (c - 1)(c + 2) / (c^2 + c + 1),
    // which is x itself in the limit.
    const double c = std::cbrt(1.0 + y);
    const double d = c * c + c + 1.0;
    return g / 6.0 + (x - x * (y / d) * (c + 2.0) / d);
  }
  const double c = std::pow(std::max(1.0 + g * x / 2.0, 0.0), 1.0 / 3.0);
  return (6.0 / g) * (g * g / 36.0 - 1.0 + c);
}

double wilson_hilferty_k(double z, double g) {
  if (g == 0.0) return z;
  if (std::fabs(g) < kExpandedBelow) {
    // The cubic expanded in powers of g: with v = z/6 - g/36 and u = g v,
    // (2/g)((1 + u)^3 - 1) = 6v + 6 g v^2 + 2 g^2 v^3 = (z - g/6) + g v^2 (6 + 2u),
    // a polynomial in g whose value at g = 0 is z.
    const double v = z / 6.0 - g / 36.0;
    return (z - g / 6.0) + g * v * v * (6.0 + 2.0 * g * v);
  }
  const double b = 1.0 + g * z / 6.0 - g * g / 36.0;
  return (2.0 / g) * b * b * b - 2.0 / g;
}

}  // namespace morvelan
