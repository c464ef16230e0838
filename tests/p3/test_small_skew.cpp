// The Pearson Type III quantile and distribution function at skews near
// zero, where they are the Wilson-Hilferty transformation, against values
// computed with mpmath at 400 digits (make_small_skew_reference.py), on a
// grid of skews from 1e-300 to 7e-4 of either sign.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "numerics/normal.h"
#include "p3/p3.h"
#include "support/computation.h"

namespace morvelan {
namespace {

struct SmallSkewCase {
  double skew, x, value;
};
#include "p3/small_skew_reference.inc"

// Error in units of the double spacing at max(1, |value|): the
// transformation is a value of order one, so its absolute error is what
// the quantile carries.
double ulps(double got, double want) {
  return std::fabs(got - want) / (std::max(1.0, std::fabs(want)) * 2.220446049250313e-16);
}

// Where the transformation is expanded (|g| < 1e-5) it is exact to a few
// units of the last place; above, its closed form keeps about |g| of its
// digits relative to 1, as it always did (the printed values there stay
// as they are).
template <std::size_t N, typename F>
void check_grid(const SmallSkewCase (&cases)[N], F f, const char* name) {
  double worst_small = 0.0, worst_abs = 0.0;
  const SmallSkewCase* at = nullptr;
  for (const SmallSkewCase& c : cases) {
    const double got = f(c.x, c.skew);
    const double e = ulps(got, c.value);
    worst_abs = std::max(worst_abs, std::fabs(got - c.value));
    if (std::fabs(c.skew) < 1e-5) {
      EXPECT_LE(e, 4.0) << name << " skew " << c.skew << " argument " << c.x;
      if (e > worst_small) {
        worst_small = e;
        at = &c;
      }
    } else {
      EXPECT_LE(std::fabs(got - c.value), 2e-15 / std::fabs(c.skew)) << name << " skew " << c.skew << " argument " << c.x;
    }
  }
  std::printf("%s: largest absolute error on the grid %.3g; below |skew| 1e-5 %.3g units of 2^-52 at max(1, |value|)",
              name, worst_abs, worst_small);
  if (at != nullptr) std::printf(" (skew %.4g, argument %.17g)", at->skew, at->x);
  std::printf("\n");
}

TEST(SmallSkew, QuantileMatchesTheHighPrecisionValues) { check_grid(kWhQuantileCases, wilson_hilferty_k, "wilson_hilferty_k"); }

TEST(SmallSkew, NormalDeviateMatchesTheHighPrecisionValues) { check_grid(kWhDeviateCases, wilson_hilferty_z, "wilson_hilferty_z"); }

// In the limit the curve is the zero-skew (normal) curve, bit for bit, and
// it approaches it smoothly: the step from one skew to the next is of the
// size the slope (z^2 - 1)/6 predicts.
TEST(SmallSkew, TendsToTheZeroSkewCurve) {
  std::ostringstream out;
  Computation ctx(&out);
  for (double p : {0.002, 0.01, 0.1, 0.5, 0.9, 0.99, 0.998}) {
    const P3Moments normal{3.0, 0.09, 0.0};
    const double q0 = pearson3_quantile(ctx, p, normal);
    const double z = normal_quantile(p);
    for (double g : {1e-300, -1e-300, 1e-200, 4.9e-324, -4.9e-324, 1e-99, -1e-99}) {
      EXPECT_EQ(pearson3_quantile(ctx, p, P3Moments{3.0, 0.09, g}), q0) << "p " << p << " G " << g;
      // (At the mean the normal kernel itself steps by 5e-8 between -0 and
      // +0: erfcc(0) is not 1.)
      if (p != 0.5) {
        EXPECT_NEAR(pearson3_cdf(ctx, q0, P3Moments{3.0, 0.09, g}), pearson3_cdf(ctx, q0, normal), 1e-16) << "p " << p << " G " << g;
      }
    }
    for (double g = 1e-16; g < 1e-3; g *= 1.5) {
      for (double sign : {1.0, -1.0}) {
        const double q = pearson3_quantile(ctx, p, P3Moments{3.0, 0.09, sign * g});
        const double slope = 0.3 * (z * z - 1.0) / 6.0;
        EXPECT_NEAR(q - q0, sign * g * slope, 1e-15 + 0.1 * g * std::fabs(slope) + 0.05 * g * g)
            << "p " << p << " G " << sign * g;
      }
    }
  }
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace morvelan
