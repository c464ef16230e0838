// Quantile confidence limits: t quantiles of fractional degrees of freedom
// (values from the incomplete beta function in mpmath), the normal limit,
// the denominator floor and the degrees-of-freedom floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "fit/fit.h"
#include "support/context.h"
#include "test_console.h"

namespace morvelan {
namespace {

using morvelan::test::Console;

struct Limits {
  double low, high;
};

Limits limits(Computation& ctx, double yp, double s11, double s12, double s22) {
  const Mat2 s{s11, s12, s12, s22};
  std::array<double, 1> lo{}, hi{};
  ci_ema_m3(ctx, yp, s, kNeps, kEps, lo, hi);
  return {lo[0], hi[0]};
}

TEST(CiEma, TQuantileWithEstimatedDegreesOfFreedom) {
  // nu = 0.5 s11 / (s22 - s12^2/s11); t_0.975(nu) from mpmath (betainc) for
  // nu <= 20, and from the inverse of Abramowitz-Stegun 26.7.10 above.
  const struct {
    double nu, t;
  } cases[] = {{10.0, 2.2281388519862747}, {7.5, 2.3330396268649746},
               {3.25, 3.0483398701866516}, {20.0, 2.0859634472658648},
               {45.5, 2.014246857934892}};
  for (const auto& c : cases) {
    Console con;
    const double s11 = 0.004, yp = 3.7;
    // Symmetric limits (s12 = 0).
    const Limits l = limits(con.ctx, yp, s11, 0.0, 0.5 * s11 / c.nu);
    const double half = c.t * std::sqrt(s11);
    SCOPED_TRACE(c.nu);
    EXPECT_NEAR(l.high - yp, half, 1e-7 * half);
    EXPECT_NEAR(yp - l.low, half, 1e-7 * half);
    // Correlated standard error: the same nu from s22 = s12^2/s11 + 0.5 s11/nu.
    const double s12 = 0.1 * s11;
    const Limits m = limits(con.ctx, yp, s11, s12, s12 * s12 / s11 + 0.5 * s11 / c.nu);
    const double beta1 = s12 / s11;
    EXPECT_NEAR(m.high, yp + half / (1.0 - c.t * beta1), 1.5e-7 * half);
    EXPECT_NEAR(m.low, yp - half / (1.0 + c.t * beta1), 1e-7 * half);
    EXPECT_EQ(con.out.str(), "");
  }
}

TEST(CiEma, FullyExplainedStandardErrorGivesNormalQuantile) {
  Console con;
  const double s11 = 0.01, s12 = 0.002;
  const Limits l = limits(con.ctx, 2.0, s11, s12, s12 * s12 / s11);
  const double z = 1.9599639845400542, beta1 = 0.2;
  EXPECT_NEAR(l.high, 2.0 + z * 0.1 / (1.0 - z * beta1), 1e-7);
  EXPECT_NEAR(l.low, 2.0 - z * 0.1 / (1.0 + z * beta1), 1e-7);
}

TEST(CiEma, DenominatorFloorForLargeSlope) {
  Console con;
  const double s11 = 0.01, s12 = 0.004;  // beta1 = 0.4, 1 - t beta1 < 0.5
  const double nu = 10.0, t = 2.2281388519862747;
  const Limits l = limits(con.ctx, 2.0, s11, s12, s12 * s12 / s11 + 0.5 * s11 / nu);
  EXPECT_NEAR(l.high, 2.0 + 2.0 * t * 0.1, 1e-7);
  EXPECT_NEAR(l.low, 2.0 - t * 0.1 / (1.0 + t * 0.4), 1e-7);
}

// nu = 0.5 exactly and a negative unexplained variance both take nu = 0.5,
// whose 0.975 quantile (164.5577, scipy) lies beyond the first search
// bracket; the limits use it, never collapsing onto the quantile.
TEST(CiEma, DegreesOfFreedomFloorWarns) {
  for (const double s22 : {0.01, 0.0001 - 1e-6}) {
    Console con;
    const double s12 = s22 == 0.01 ? 0.0 : 0.001;
    const Limits l = limits(con.ctx, 2.5, 0.01, s12, s22);
    const std::string text = con.out.str();
    EXPECT_EQ(text.find(" warning: ci_ema_m3\n   estimated nu too small "), 0u) << text;
    const auto at = text.find("\n   value replaced with   ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(std::stod(text.substr(at + 27, 40)), 0.5) << text;
    EXPECT_EQ(text.find("ERROR IN FP_TNC_ICDF"), std::string::npos) << text;
    const double t = 164.55767352096103, beta1 = s12 / 0.01;
    // The search tolerance is relative, 1e-8 of t.
    EXPECT_NEAR(l.high, 2.5 + t * 0.1 / std::max(0.5, 1.0 - t * beta1), 1e-7 * t);
    EXPECT_NEAR(l.low, 2.5 - t * 0.1 / (1.0 + t * beta1), 1e-7 * t);
  }
}

}  // namespace
}  // namespace morvelan
