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
}  // namespace

double wh_weight(double g) {
  double t = (std::fabs(g) - kTaperStart) / kTaperWidth;
  if (!(t > 0.0)) t = 0.0;  // also a skew that is not a number
  if (t >= 1.0) return 0.0;
  return (1.0 + std::cos(kPiSingle * t)) / 2.0;
}

double whlp2z(double x, double g) {
  if (g == 0.0) return x;
  const double c = std::pow(std::max(1.0 + g * x / 2.0, 0.0), 1.0 / 3.0);
  return (6.0 / g) * (g * g / 36.0 - 1.0 + c);
}

double whz2lp(double z, double g) {
  if (g == 0.0) return z;
  const double b = 1.0 + g * z / 6.0 - g * g / 36.0;
  return (2.0 / g) * b * b * b - 2.0 / g;
}

}  // namespace morvelan
