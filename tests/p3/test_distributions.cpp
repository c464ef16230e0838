// Normal kernel, gamma families and the Pearson Type III quantile and
// distribution function against independent high-precision values.
#include <cmath>
#include <sstream>

#include <boost/math/special_functions/gamma.hpp>
#include <gtest/gtest.h>

#include "p3/p3.h"
#include "p3/p3_reference.h"
#include "support/computation.h"

namespace morvelan {
namespace {

using namespace p3test;

struct P3Fixture : ::testing::Test {
  std::ostringstream out;
  Computation ctx{&out};
};

using NormalKernel = P3Fixture;
using GammaFamilies = P3Fixture;
using P3Quantile = P3Fixture;

TEST_F(NormalKernel, FarTailKeepsRelativeAccuracy) {
  // The tail series carries the single-precision density constant, 2.84e-8
  // above 1/sqrt(2 pi).
  EXPECT_NEAR(fp_z_cdf(-30.0) / kPhiMinus30, 1.0 + 2.8413e-8, 1e-11);
  EXPECT_NEAR(1.0 - fp_z_cdf(30.0), 0.0, 0.0);
  // Density with the single-precision 1/sqrt(2 pi).
  EXPECT_EQ(fp_z_pdf(0.0), 0.3989422917366028);
  double pdf, cdf;
  sp_z(-7.0, pdf, cdf);
  EXPECT_EQ(pdf, fp_z_pdf(-7.0));
  EXPECT_EQ(cdf, fp_z_cdf(-7.0));
  // Phi(-7) = 1.279812543885835e-12; the series carries the single-precision
  // density constant (relative 1e-8).
  EXPECT_NEAR(cdf / 1.279812543885835e-12, 1.0, 3e-8);
}

TEST_F(NormalKernel, ContinuousWhereTheMethodsMeet) {
  const double h = 1e-9;
  for (double z0 : {-6.5, -6.0, 6.0, 6.5}) {
    const double lo = fp_z_cdf(z0 - h);
    const double hi = fp_z_cdf(z0 + h);
    // Away from a jump the step is the density times 2h.
    EXPECT_NEAR(hi - lo, 2 * h * fp_z_pdf(z0), 1e-6 * std::min(lo, 1.0 - lo) + 1e-22) << z0;
  }
  // Between 6 and 6.5 the blend stays between the two methods and increases.
  double prev = fp_z_cdf(-6.5);
  for (double z = -6.45; z < -6.0; z += 0.05) {
    const double v = fp_z_cdf(z);
    EXPECT_GT(v, prev);
    prev = v;
  }
}

TEST_F(GammaFamilies, QuantileIsFullPrecision) {
  for (const QuantileCase& c : kGammaQuantiles) {
    const double x = fp_g1_icdf(c.p, c.alpha);
    EXPECT_NEAR(x, c.x, 1e-14 * c.x) << "p " << c.p << " alpha " << c.alpha;
    // And it inverts the distribution function (full-precision P).
    const double back = boost::math::gamma_p(c.alpha, x);
    const double cond = x * boost::math::gamma_p_derivative(c.alpha, x) / c.p;  // x f(x)/p
    EXPECT_NEAR(back, c.p, 1e-14 * c.p * std::max(1.0, cond)) << "p " << c.p << " alpha " << c.alpha;
  }
}

TEST_F(GammaFamilies, QuantileEdgeRules) {
  EXPECT_EQ(fp_g1_icdf(1.5, 2.0), 9e99);
  EXPECT_EQ(fp_g1_icdf(5e-10, 2.0), 0.0);
  EXPECT_EQ(fp_g1_icdf(static_cast<double>(1e-9f), 2.0) > 0.0, true);
  EXPECT_EQ(fp_g1_icdf(9.99999e-10, 2.0), 0.0);  // below the single-precision 1e-9
  EXPECT_EQ(fp_g1_icdf(1.0, 2.0), 0.5e99);
}

TEST_F(GammaFamilies, DensityAndSignedScale) {
  // Gamma(3) density at 2: 2^2 e^-2 / 2! ; above x + alpha = 100 through log_gamma_lanczos.
  EXPECT_NEAR(fp_g1_pdf(2.0, 3.0), 2.0 * std::exp(-2.0), 1e-15);
  EXPECT_NEAR(fp_g1_pdf(60.0, 50.0), std::exp(49.0 * std::log(60.0) - 60.0 - std::lgamma(50.0)), 1e-9 * 0.02);
  EXPECT_EQ(fp_g1_pdf(0.0, 3.0), 0.0);
  EXPECT_EQ(fp_g1_pdf(1.0, -1.0), 0.0);

  // All of a left-skewed distribution lies below 0.
  EXPECT_EQ(fp_g2_cdf(ctx, 0.5, 3.0, -1.0), 1.0);
  EXPECT_EQ(fp_g2_cdf(ctx, -0.5, 3.0, 1.0), 0.0);
  // Exponential: P(W <= x) = 1 - exp(-x/beta) and its mirror image.
  EXPECT_NEAR(fp_g2_cdf(ctx, 1.0, 1.0, 2.0), 1.0 - std::exp(-0.5), 2e-10);
  EXPECT_NEAR(fp_g2_cdf(ctx, -1.0, 1.0, -2.0), std::exp(-0.5), 2e-10);
  EXPECT_NEAR(fp_g2_icdf(ctx, 0.25, 1.0, -2.0), 2.0 * std::log(0.25), 1e-14);
  EXPECT_NEAR(fp_g3_icdf(ctx, 0.5, P3Params{10.0, 1.0, 2.0}), 10.0 + 2.0 * std::log(2.0), 1e-14);
  EXPECT_EQ(fp_g2_cdf(ctx, 0.1, 2.0, 0.0), 1.0);
  EXPECT_EQ(fp_g2_cdf(ctx, 0.0, 2.0, 0.0), 0.0);
  EXPECT_TRUE(out.str().empty());
}

TEST_F(GammaFamilies, ZeroScaleQuantileReportsAndReturnsLocation) {
  EXPECT_EQ(fp_g3_icdf(ctx, 0.3, P3Params{2.5, 4.0, 0.0}), 2.5);
  EXPECT_EQ(out.str(), " INVALID PARAMETERS;  BETA = 0\n");
  // Through pearson3_quantile: zero variance with a skew beyond the Wilson-Hilferty range.
  out.str("");
  EXPECT_EQ(pearson3_quantile(ctx, 0.3, P3Moments{2.5, 0.0, 0.5}), 2.5);
  EXPECT_EQ(out.str(), " INVALID PARAMETERS;  BETA = 0\n");
}

// Gamma region: within rounding of the exact quantile; Wilson-Hilferty
// region (|G| < 0.001): single-precision normal quantile and the
// approximation, together below 1e-6 s here.
TEST_F(P3Quantile, AgreesWithExactPearsonIII) {
  const double mean = 3.0, var = 0.09, s = 0.3;
  for (const P3QuantileCase& c : kP3Quantiles) {
    const P3Moments m{mean, var, c.skew};
    const bool wh = wh_weight(c.skew) > 0.0;
    const double tol_q = wh ? 1e-6 * s : 5e-13;
    // dnordf; dgamdf (its series carries about 1e-9 at alpha = 1e6).
    const double tol_p = wh ? 1e-6 : (std::fabs(c.skew) < 0.005 ? 1e-9 : 2e-10);
    EXPECT_NEAR(pearson3_quantile(ctx, c.p, m), c.x, tol_q) << "p " << c.p << " G " << c.skew;
    EXPECT_NEAR(pearson3_cdf(ctx, c.x, m), c.cdf, tol_p) << "p " << c.p << " G " << c.skew;
    // Inverse of each other.
    EXPECT_NEAR(pearson3_cdf(ctx, pearson3_quantile(ctx, c.p, m), m), c.p, tol_p) << "p " << c.p << " G " << c.skew;
  }
  EXPECT_TRUE(out.str().empty());
}

TEST_F(P3Quantile, EndsOfTheSupport) {
  const double s = 0.3;
  const P3Moments right{3.0, s * s, 0.5}, left{3.0, s * s, -0.5};
  EXPECT_DOUBLE_EQ(pearson3_quantile(ctx, 0.0, right), 3.0 - 2.0 * s / 0.5);
  EXPECT_EQ(pearson3_quantile(ctx, 0.0, left), -1e31);
  EXPECT_DOUBLE_EQ(pearson3_quantile(ctx, 1.0, left), 3.0 + 2.0 * s / 0.5);
  EXPECT_EQ(pearson3_quantile(ctx, 1.0, right), 1e31);
  EXPECT_EQ(pearson3_quantile(ctx, -0.1, P3Moments{3.0, 0.09, 0.0}), -1e31);
  EXPECT_EQ(pearson3_quantile(ctx, 1.0, P3Moments{3.0, 0.09, 0.0}), 1e31);
  // Outside the support the gamma distribution gives 0 or 1.
  EXPECT_EQ(pearson3_cdf(ctx, 1.0, right), 0.0);
  EXPECT_EQ(pearson3_cdf(ctx, 5.0, left), 1.0);
}

TEST_F(P3Quantile, ZeroSkewIsNormalAndFinite) {
  const P3Moments m{3.0, 0.09, 0.0};
  EXPECT_EQ(pearson3_quantile(ctx, 0.5, m), 3.0);
  for (double p : {1e-6, 0.01, 0.3, 0.99}) EXPECT_TRUE(std::isfinite(pearson3_quantile(ctx, p, m)));
  EXPECT_TRUE(std::isfinite(pearson3_cdf(ctx, 2.0, m)));
  EXPECT_TRUE(std::isfinite(pearson3_quantile(ctx, 0.2, P3Moments{3.0, 0.09, -0.0})));
}

// Across the blending band the quantile moves smoothly with the skew: the
// step over a small change of G is of the size the slope predicts.
TEST_F(P3Quantile, ContinuousAcrossTheBlendingBand) {
  const double p = 0.99;
  const double dg = 1e-6;
  for (double g0 = 0.0006; g0 < 0.0011; g0 += 0.00002) {
    for (double sign : {1.0, -1.0}) {
      const double q0 = pearson3_quantile(ctx, p, P3Moments{3.0, 0.09, sign * g0});
      const double q1 = pearson3_quantile(ctx, p, P3Moments{3.0, 0.09, sign * (g0 + dg)});
      // dx/dG of the P3 quantile is about s (z^2 - 1)/6 = 0.22 here; the
      // two methods differ by less than 1e-6 s, so no jump exceeds that.
      EXPECT_LT(std::fabs(q1 - q0), 0.3 * dg + 3e-7) << sign * g0;
    }
  }
}

}  // namespace
}  // namespace morvelan
