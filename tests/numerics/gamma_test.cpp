// Incomplete gamma function, gamma distribution function and chi-square
// quantile. Reference values: mpmath at 40 digits (regularised incomplete
// gamma; chi-square quantiles solved by bisection on log P or log Q), and
// the closed form of the chi-square quantile with two degrees of freedom.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "numerics/gamma.h"
#include "test_console.h"

using namespace morvelan;

namespace {

using morvelan::test::Console;

struct GRef {
  double x, a, p;
};

}  // namespace

TEST(Dgamdf, AccuracyInsideSeriesAndFractionDomains) {
  constexpr GRef ref[] = {
      {0.01, 0.1, 0.66262125995447979172},  {2.0, 0.1, 0.99432617602018847196},
      {0.3, 0.5, 0.56142197391900013648},   {1.0, 1.0, 0.6321205588285576784},
      {1.0, 2.5, 0.15085496391539036377},   {6.0, 2.5, 0.96521221949375815008},
      {2.0, 3.0, 0.32332358381693654053},   {5.0, 10.0, 0.031828057306204811737},
      {10.5, 10.0, 0.60286740064918934719}, {25.0, 10.0, 0.99977852336175121642},
      {45.0, 50.0, 0.24680203440017027271}, {230.0, 200.0, 0.97966885667116376533},
      {990.0, 1000.0, 0.3795213785379639412}, {1100.0, 1000.0, 0.99894067674607002265},
      {100000.0, 100000.0, 0.50042052211036517669},
  };
  Console c;
  for (const GRef& r : ref) {
    EXPECT_NEAR(dgamdf(c.ctx, r.x, r.a), r.p, 1.3e-10) << r.x << ' ' << r.a;
    EXPECT_NEAR(gammp(c.ctx, r.a, r.x), r.p, 1.3e-10) << r.x << ' ' << r.a;
  }
  EXPECT_EQ(c.out.str(), "");
}

TEST(Dgamdf, LimitsAndInvalidShape) {
  Console c;
  EXPECT_EQ(dgamdf(c.ctx, 0.0, 2.0), 0.0);
  EXPECT_EQ(dgamdf(c.ctx, -3.0, 2.0), 0.0);
  // x > a + 20 sqrt(a) is exactly 1; just below it the computed value.
  EXPECT_EQ(dgamdf(c.ctx, 4.0 + 40.0 + 1e-9, 4.0), 1.0);
  EXPECT_LT(dgamdf(c.ctx, 30.0, 4.0), 1.0);
  EXPECT_EQ(c.out.str(), "");
  EXPECT_EQ(dgamdf(c.ctx, 1.0, 0.0), 1.0);
  EXPECT_EQ(dgamdf(c.ctx, 1.0, -2.5), 1.0);
  std::istringstream lines(c.out.str());
  std::string l1, l2;
  std::getline(lines, l1);
  std::getline(lines, l2);
  EXPECT_EQ(l1.rfind(" DGAMDF:  A = ", 0), 0u);
  EXPECT_DOUBLE_EQ(std::stod(l1.substr(14)), 0.0);
  EXPECT_DOUBLE_EQ(std::stod(l2.substr(14)), -2.5);
}

TEST(Dgamdf, WilsonHilfertyBlendForLargeShapes) {
  // P(a, a + k sqrt(a)), mpmath, for a on both sides of the blend band.
  constexpr GRef ref[] = {
      {989005.0125628933, 990000.0, 0.15865521316649756413}, {990497.4937185533, 990000.0, 0.69155091916299464811},
      {999000.0, 1000000.0, 0.15865521357430365246},        {1000500.0, 1000000.0, 0.69155047577149718153},
      {1048975.304923404, 1050000.0, 0.15865521549672449085}, {1050512.347538298, 1050000.0, 0.69154835467168498795},
      {1098951.19115183, 1100000.0, 0.15865521724436319452},  {1100524.404424085, 1100000.0, 0.69154637988607578194},
      {1198904.5548849897, 1200000.0, 0.15865522030259835657}, {1200547.7225575051, 1200000.0, 0.69154280729602678952},
  };
  Console c;
  for (const GRef& r : ref) EXPECT_NEAR(dgamdf(c.ctx, r.x, r.a), r.p, 3e-7) << r.a;
  // Continuous across both ends of the band: the weight moves linearly.
  for (double edge : {1.0e6, 1.1e6}) {
    const double x = edge - 0.3 * std::sqrt(edge);
    const double below = dgamdf(c.ctx, x, edge * (1 - 1e-12));
    const double above = dgamdf(c.ctx, x, edge * (1 + 1e-12));
    EXPECT_NEAR(below, above, 5e-9) << edge;  // a jump would be ~1e-7
  }
  EXPECT_EQ(c.out.str(), "");
}

TEST(IncompleteGamma, GuardsAndIterationLimits) {
  {
    Console c;
    EXPECT_EQ(gammp(c.ctx, 2.0, -1.0), 0.0);
    EXPECT_EQ(c.out.str(), " GAMMP: X < 0\n");
  }
  {
    Console c;
    EXPECT_EQ(gammp(c.ctx, 0.0, 1.0), 1.0);
    EXPECT_EQ(c.out.str().rfind(" GAMMP: A ", 0), 0u);
    EXPECT_NE(c.out.str().find(" X "), std::string::npos);
  }
  {
    // With a = x = 1e9 the series needs far more than 10000 terms.
    Console c;
    double g = -1, gln = 0;
    gser(c.ctx, g, 1e9, 1e9, gln);
    EXPECT_EQ(c.out.str().rfind(" GSER: A,X,ITMAX", 0), 0u);
    EXPECT_NE(c.out.str().find("10000\n"), std::string::npos);
    EXPECT_TRUE(std::isfinite(g));
    EXPECT_NEAR(gln, std::lgamma(1e9), 1e-9 * std::lgamma(1e9));
  }
  {
    Console c;
    double g = -1, gln = 0;
    gser(c.ctx, g, 2.0, -0.5, gln);
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(c.out.str().rfind(" GSER: X < 0", 0), 0u);
  }
  {
    // The fraction likewise needs more than 100000 steps at a = x = 1e13.
    Console c;
    double g = -1, gln = 0;
    gcf(c.ctx, g, 1e13, 1e13 + 5.0, gln);
    const std::string s = c.out.str();
    EXPECT_EQ(s.rfind(" GCF: A,X,ITMAX", 0), 0u);
    EXPECT_NE(s.find("100000\n A too large, ITMAX too small\n"), std::string::npos);
  }
  {
    Console c;
    double g = 0, gln = 0;
    gcf(c.ctx, g, 3.0, 10.0, gln);
    // Q(3, 10) = 61 e^-10; the error is that of log_gamma_lanczos(3), about 2e-10.
    EXPECT_NEAR(g / (61.0 * std::exp(-10.0)), 1.0, 2.5e-10);
    EXPECT_EQ(c.out.str(), "");
  }
}

TEST(Dchiin, FullPrecisionQuantile) {
  struct Q {
    double p, df, x;
  };
  constexpr Q q[] = {
      {1e-10, 3.0, 5.2093976214344803303e-7},   {0.002, 0.05, 1.2600016341139338144e-108},
      {0.05, 1.0, 0.0039321400000195231684},    {0.3, 7.5, 5.0980170321167789378},
      {0.5, 4.0, 3.3566939800333213068},        {0.9, 20.0, 28.411980584305634262},
      {0.995, 0.5, 6.0036215284245282465},      {0.999999999999, 10.0, 78.471695680240201814},
      {0.7, 2000000.0, 2001048.3174934601058},
  };
  for (const Q& r : q) EXPECT_NEAR(dchiin(r.p, r.df) / r.x, 1.0, 1e-14) << r.p << ' ' << r.df;
  // Two degrees of freedom: x = -2 ln(1 - p).
  for (double p : {1e-300, 1e-12, 0.25, 0.5, 0.8, 1 - 1e-15})
    EXPECT_NEAR(dchiin(p, 2.0) / (-2.0 * std::log1p(-p)), 1.0, 1e-14) << p;
  EXPECT_EQ(dchiin(0.0, 3.0), 0.0);
  EXPECT_EQ(dchiin(-0.1, 3.0), 0.0);
  EXPECT_EQ(dchiin(1.0, 3.0), 1.0e99);
  EXPECT_EQ(dchiin(1.5, 3.0), 1.0e99);
}
