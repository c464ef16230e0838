// Conversions between moments, parameters and non-central moments; the
// Wilson-Hilferty weight and transforms.
#include <cmath>

#include <gtest/gtest.h>

#include "p3/p3.h"

namespace morvelan {
namespace {

TEST(P3Conversions, ClosedFormsAndRoundTrips) {
  // Gamma with alpha = 4, beta = 0.5, tau = 1: M = 3, V = 1, G = 1;
  // E[X^2] = V + M^2 = 10, E[X^3] = mu3 + 3 M V + M^3 = 1 + 9 + 27 = 37.
  const P3Params par{1.0, 4.0, 0.5};
  P3Moments m;
  parameters_to_moments(par, m);
  EXPECT_DOUBLE_EQ(m.mean, 3.0);
  EXPECT_DOUBLE_EQ(m.variance, 1.0);
  EXPECT_DOUBLE_EQ(m.skew, 1.0);
  RawMoments mn;
  parameters_to_raw(par, mn);
  EXPECT_DOUBLE_EQ(mn.m1, 3.0);
  EXPECT_DOUBLE_EQ(mn.m2, 10.0);
  EXPECT_DOUBLE_EQ(mn.m3, 37.0);
  moments_to_raw(m, mn);
  EXPECT_DOUBLE_EQ(mn.m3, 37.0);

  for (const P3Moments start : {P3Moments{3.2, 0.09, 0.45}, P3Moments{2.1, 0.2, -1.3}, P3Moments{-1.0, 4.0, 0.05}}) {
    P3Params p;
    P3Moments back;
    moments_to_parameters(start, p);
    parameters_to_moments(p, back);
    EXPECT_NEAR(back.mean, start.mean, 1e-13);
    EXPECT_NEAR(back.variance, start.variance, 1e-13 * start.variance);
    EXPECT_NEAR(back.skew, start.skew, 1e-13);

    RawMoments r;
    moments_to_raw(start, r);
    raw_to_moments(r, back);
    EXPECT_NEAR(back.mean, start.mean, 1e-13);
    EXPECT_NEAR(back.variance, start.variance, 1e-12 * start.variance);
    EXPECT_NEAR(back.skew, start.skew, 1e-9);

    P3Params p2;
    parameters_to_raw(p, r);
    raw_to_parameters(r, p2);
    EXPECT_NEAR(p2.tau, p.tau, 1e-9 * std::fabs(p.tau));
    EXPECT_NEAR(p2.alpha, p.alpha, 1e-9 * p.alpha);
    EXPECT_NEAR(p2.beta, p.beta, 1e-9 * std::fabs(p.beta));
  }
}

TEST(P3Conversions, NegativeZeroSkewGivesPositiveScale) {
  P3Params p;
  moments_to_parameters(P3Moments{1.0, 1.0, -0.0}, p);
  EXPECT_FALSE(std::signbit(p.beta));
  EXPECT_TRUE(std::isinf(p.alpha));
  moments_to_parameters(P3Moments{1.0, 1.0, -0.5}, p);
  EXPECT_LT(p.beta, 0.0);
  EXPECT_DOUBLE_EQ(p.tau, 1.0 + 4.0);  // M - alpha*beta = 1 - 16*(-0.25)
}

TEST(WilsonHilferty, WeightUsesSinglePrecisionConstants) {
  const double c1 = static_cast<double>(0.0007f);
  EXPECT_EQ(wh_weight(0.0), 1.0);
  EXPECT_EQ(wh_weight(-c1), 1.0);
  EXPECT_EQ(wh_weight(std::nan("")), 1.0);
  // The double 0.0007 lies just above the widened single value.
  EXPECT_LT(wh_weight(0.0007), 1.0);
  EXPECT_GT(wh_weight(0.0007), 1.0 - 1e-12);
  // Middle of the taper: (1 + cos(pi_f/2))/2, pi_f the single-precision pi.
  EXPECT_NEAR(wh_weight(c1 + 0.0003000000724568963 / 2), 0.5 - 2.1855695e-8, 1e-13);
  // The taper ends at the single-precision 0.001, not at 0.0007 + 0.0003.
  EXPECT_GT(wh_weight(c1 + 0.0003), 0.0);
  EXPECT_EQ(wh_weight(static_cast<double>(0.001f)), 0.0);
  EXPECT_EQ(wh_weight(-0.5), 0.0);
}

TEST(WilsonHilferty, TransformsInvertEachOther) {
  for (double g : {-1.5, -0.3, 0.0, 0.0632, 0.8, 2.0}) {
    for (double x : {-1.2, -0.4, 0.0, 0.7, 2.5}) {
      if (1.0 + g * x / 2.0 <= 0.0) continue;
      EXPECT_NEAR(wilson_hilferty_k(wilson_hilferty_z(x, g), g), x, 1e-12) << g << ' ' << x;
    }
  }
  // Below the lower end of the support the cube root is of zero.
  EXPECT_DOUBLE_EQ(wilson_hilferty_z(-3.0, 1.0), 6.0 * (1.0 / 36.0 - 1.0));
  // Closed form: G = 2, x = 3: c = (1 + 3)^(1/3); z = 3 (1/9 - 1 + c).
  EXPECT_NEAR(wilson_hilferty_z(3.0, 2.0), 3.0 * (1.0 / 9.0 - 1.0 + std::cbrt(4.0)), 1e-15);
  EXPECT_EQ(wilson_hilferty_z(1.25, 0.0), 1.25);
  EXPECT_EQ(wilson_hilferty_k(-0.75, 0.0), -0.75);
}

}  // namespace
}  // namespace morvelan
