// Incomplete gamma function, gamma distribution function and chi-square
// quantile. Reference values: mpmath at 40 digits (regularised incomplete
// gamma; chi-square quantiles solved by bisection on log P or log Q), and
// the closed form of the chi-square quantile with two degrees of freedom.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/gamma.h"
#include "support/diagnostics.h"
#include "test_console.h"

using namespace morvelan;

namespace {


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
  for (const GRef& r : ref) {
    const GammaValue d = dgamdf(r.x, r.a), g = gammp(r.a, r.x);
    EXPECT_NEAR(d.value, r.p, 1.3e-10) << r.x << ' ' << r.a;
    EXPECT_NEAR(g.value, r.p, 1.3e-10) << r.x << ' ' << r.a;
    EXPECT_FALSE(d.trouble || g.trouble) << r.x << ' ' << r.a;
  }
}

TEST(Dgamdf, LimitsAndInvalidShape) {
  EXPECT_EQ(dgamdf(0.0, 2.0).value, 0.0);
  EXPECT_EQ(dgamdf(-3.0, 2.0).value, 0.0);
  // x > a + 20 sqrt(a) is exactly 1; just below it the computed value.
  EXPECT_EQ(dgamdf(4.0 + 40.0 + 1e-9, 4.0).value, 1.0);
  EXPECT_LT(dgamdf(30.0, 4.0).value, 1.0);
  for (double x : {0.0, -3.0, 44.000000001, 30.0}) EXPECT_FALSE(dgamdf(x, 4.0).trouble) << x;
  for (double a : {0.0, -2.5}) {
    const GammaValue v = dgamdf(1.0, a);
    EXPECT_EQ(v.value, 1.0);
    ASSERT_TRUE(v.trouble);
    XerrorState reporter;
    const std::string l1 = console_text(gamma_diagnostic(v), reporter);
    EXPECT_EQ(l1.rfind(" DGAMDF:  A = ", 0), 0u);
    EXPECT_DOUBLE_EQ(std::stod(l1.substr(14)), a);
  }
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
  for (const GRef& r : ref) EXPECT_NEAR(dgamdf(r.x, r.a).value, r.p, 3e-7) << r.a;
  // Continuous across both ends of the band: the weight moves linearly.
  for (double edge : {1.0e6, 1.1e6}) {
    const double x = edge - 0.3 * std::sqrt(edge);
    const double below = dgamdf(x, edge * (1 - 1e-12)).value;
    const double above = dgamdf(x, edge * (1 + 1e-12)).value;
    EXPECT_NEAR(below, above, 5e-9) << edge;  // a jump would be ~1e-7
  }
}

// Each guard and iteration limit is the routine's trouble, whose diagnostic
// prints the line the routine wrote.
TEST(IncompleteGamma, GuardsAndIterationLimits) {
  const auto text = [](const GammaValue& v) {
    XerrorState reporter;
    return v.trouble ? console_text(gamma_diagnostic(v), reporter) : std::string();
  };
  {
    const GammaValue v = gammp(2.0, -1.0);
    EXPECT_EQ(v.value, 0.0);
    EXPECT_EQ(text(v), " GAMMP: X < 0\n");
  }
  {
    const GammaValue v = gammp(0.0, 1.0);
    EXPECT_EQ(v.value, 1.0);
    EXPECT_EQ(text(v).rfind(" GAMMP: A ", 0), 0u);
    EXPECT_NE(text(v).find(" X "), std::string::npos);
  }
  {
    // With a = x = 1e9 the series needs far more than 10000 terms.
    double gln = 0;
    const GammaValue v = gser(1e9, 1e9, gln);
    EXPECT_EQ(v.kind, DiagnosticKind::gser_iterations);
    EXPECT_EQ(text(v).rfind(" GSER: A,X,ITMAX", 0), 0u);
    EXPECT_NE(text(v).find("10000\n"), std::string::npos);
    EXPECT_TRUE(std::isfinite(v.value));
    EXPECT_NEAR(gln, std::lgamma(1e9), 1e-9 * std::lgamma(1e9));
  }
  {
    double gln = 0;
    const GammaValue v = gser(2.0, -0.5, gln);
    EXPECT_EQ(v.value, 0.0);
    EXPECT_EQ(text(v).rfind(" GSER: X < 0", 0), 0u);
  }
  {
    // The fraction likewise needs more than 100000 steps at a = x = 1e13.
    double gln = 0;
    const GammaValue v = gcf(1e13, 1e13 + 5.0, gln);
    const std::string s = text(v);
    EXPECT_EQ(s.rfind(" GCF: A,X,ITMAX", 0), 0u);
    EXPECT_NE(s.find("100000\n A too large, ITMAX too small\n"), std::string::npos);
  }
  {
    double gln = 0;
    const GammaValue v = gcf(3.0, 10.0, gln);
    // Q(3, 10) = 61 e^-10; the error is that of log_gamma_lanczos(3), about 2e-10.
    EXPECT_NEAR(v.value / (61.0 * std::exp(-10.0)), 1.0, 2.5e-10);
    EXPECT_FALSE(v.trouble);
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
