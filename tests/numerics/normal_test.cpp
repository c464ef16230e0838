// Normal distribution kernels. Reference values: mpmath at 40 digits
// (erfc, quantiles of the single-precision-rounded p, upper tail areas) and
// the published formulas evaluated independently (erfcc(0) from the sum of
// the widened coefficients, NORPPF and AS 66 sample values).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerics/normal.h"
#include "support/diagnostics.h"

using namespace morvelan;

namespace {

struct Ref {
  double x, value;
};

}  // namespace

TEST(Erfcc, RelativeErrorOfTheChebyshevFit) {
  constexpr Ref erfc_ref[] = {
      {-3.0, 1.9999779095030014146}, {-1.0, 1.8427007929497148693}, {-0.2, 1.2227025892104784662},
      {0.0, 1.0},                    {0.1, 0.8875370839817151016},  {0.5, 0.47950012218695346232},
      {1.0, 0.15729920705028513066}, {1.7, 0.016209541409225439159}, {2.5, 0.00040695201744495893956},
      {4.0, 1.5417257900280018852e-8}, {6.0, 2.1519736712498913117e-17}, {9.0, 4.1370317465138102381e-37},
      {14.5, 1.8993959419795030496e-93},
  };
  for (const Ref& r : erfc_ref) EXPECT_NEAR(erfcc(r.x) / r.value, 1.0, 1.1e-7) << r.x;
  // The single-precision coefficients (not the decimal ones) are in use:
  // erfcc(0) = exp(sum of the widened coefficients).
  EXPECT_NEAR(erfcc(0.0), 1.0000000521540655, 2e-16);
  EXPECT_NEAR(erfcc(1.0), 0.15729921682210152, 1e-16);
}

TEST(Erfcc, CutOffAtFifteen) {
  EXPECT_EQ(erfcc(15.0), 0.0);
  EXPECT_EQ(erfcc(40.0), 0.0);
  EXPECT_EQ(erfcc(-15.0), 2.0);
  EXPECT_GT(erfcc(14.999), 5e-100);  // erfc(15) is about 7.2e-100
}

TEST(Dnordf, FormulaWithSinglePrecisionFactor) {
  // No special case at zero: 1 - erfcc(0)/2.
  EXPECT_NEAR(dnordf(0.0), 0.49999997392296724, 1e-16);
  // The published formula evaluated independently with the factor 0.7071068
  // in single precision (0.70710678 would give 0.8413447294 and 0.0062096659).
  EXPECT_NEAR(dnordf(1.0), 0.841344749830443, 3e-16);
  EXPECT_NEAR(dnordf(-2.5), 0.006209662176599351, 1e-17);
  for (double x : {-4.0, -1.5, 0.3, 1.0, 2.2, 5.0}) {
    const double exact = 0.5 * std::erfc(-x / std::sqrt(2.0));
    EXPECT_NEAR(dnordf(x), exact, 1.1e-7 * std::min(exact, 1 - exact) + 6.1e-8) << x;
  }
  EXPECT_EQ(dnordf(40.0), 1.0);
  EXPECT_EQ(dnordf(-40.0), 0.0);
}

TEST(NormalQuantile, SinglePrecisionAccuracy) {
  // Exact quantiles of p rounded to single precision (mpmath).
  struct Q {
    double p, z, tol;
  };
  constexpr Q q[] = {
      {1e-06, -4.7534243093331227831, 6.1e-7}, {0.002, -2.8781617241125173164, 4e-7},
      {0.01, -2.3263478824273121913, 4e-7},    {0.1, -1.2815515570538296723, 4e-7},
      {0.3, -0.52440047842221370273, 4e-7},    {0.5001, 0.00025070442491125155906, 4e-7},
      {0.6, 0.25334716484750904483, 4e-7},     {0.9, 1.2815514296922788399, 4e-7},
      {0.975, 1.9599643924763869486, 4e-7},    {0.995, 2.5758296333178045617, 4e-7},
      {0.9999, 3.7189745687575228681, 4.1e-7},
  };
  for (const Q& r : q) EXPECT_NEAR(normal_quantile(r.p), r.z, r.tol) << r.p;
  EXPECT_EQ(normal_quantile(0.5), 0.0);
  // NORPPF in single precision (independent evaluation, glibc logf): the two
  // tails are not mirror images.
  EXPECT_DOUBLE_EQ(normal_quantile(0.975), 1.9599645137786865);
  EXPECT_DOUBLE_EQ(normal_quantile(0.1), -1.2815515995025635);
  EXPECT_DOUBLE_EQ(normal_quantile(0.9), 1.2815513610839844);
  EXPECT_DOUBLE_EQ(normal_quantile(0.002), -2.878161668777466);
  // p is rounded to single precision first.
  EXPECT_EQ(normal_quantile(0.3), normal_quantile(static_cast<double>(0.3f)));
  EXPECT_EQ(normal_quantile(0.5 + 1e-9), 0.0);
}

TEST(NormalQuantile, ArgumentOutsideTheUnitInterval) {
  // Argument lines as gfortran writes the single-precision value in E15.8
  // (negative zero keeps its sign).
  const std::string line1 =
      " ***** FATAL ERROR--THE FIRST  INPUT ARGUMENT TO THE NORPPF SUBROUTINE IS OUTSIDE THE "
      "ALLOWABLE (0,1) INTERVAL *****\n";
  struct Case {
    double p, result;
    const char* value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& k : {Case{0.0, -inf, " 0.00000000E+00"}, Case{1.0, inf, " 0.10000000E+01"},
                        Case{1.0 - 1e-9, inf, " 0.10000000E+01"}, Case{-0.25, -inf, "-0.25000000E+00"},
                        Case{1.5, inf, " 0.15000000E+01"}, Case{-0.0, -inf, "-0.00000000E+00"}}) {
    EXPECT_EQ(normal_quantile(k.p), k.result) << k.p;
    float ppf = 42.0f;
    EXPECT_FALSE(norppf(static_cast<float>(k.p), ppf));
    EXPECT_EQ(ppf, 42.0f);  // no new quantile
    // DATAPAC's error lines, as the diagnostic of the rounded argument prints them.
    XerrorState reporter;
    EXPECT_EQ(console_text(diagnostic(DiagnosticKind::normal_quantile_domain, {static_cast<float>(k.p)}), reporter),
              line1 + " ***** THE VALUE OF THE ARGUMENT IS " + k.value + " *****\n");
  }
  EXPECT_TRUE(std::isnan(normal_quantile(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Alnorm, AccuracyBranchPointAndCutOffs) {
  constexpr Ref upper_tail[] = {
      {-2.0, 0.9772498680518207928},        {0.0, 0.5},
      {0.5, 0.30853753872598689636},        {1.0, 0.15865525393145705141},
      {1.28, 0.10027256795444208837},       {1.2800001, 0.10027255036970017376},
      {2.0, 0.0227501319481792072},         {3.5, 0.00023262907903552503635},
      {6.5, 4.0160005838591178083e-11},     {8.0, 6.2209605742717841235e-16},
      {12.0, 1.7764821120776789977e-33},
  };
  for (const Ref& r : upper_tail) {
    EXPECT_NEAR(alnorm(r.x, true), r.value, 1.3e-8) << r.x;
    EXPECT_NEAR(alnorm(r.x, false), 1.0 - r.value, 1.3e-8) << r.x;
    EXPECT_EQ(alnorm(-r.x, false), alnorm(r.x, true)) << r.x;
  }
  // Above 1.28 the continued fraction has relative accuracy in the far tail.
  EXPECT_NEAR(alnorm(8.0, true) / 6.2209605742717841235e-16, 1.0, 1e-10);
  EXPECT_NEAR(alnorm(12.0, true) / 1.7764821120776789977e-33, 1.0, 1e-10);
  // StatLib q = 0.39990348504: the value just at the branch point.
  EXPECT_NEAR(alnorm(1.28, true), 0.10027258085896734, 1e-16);
  EXPECT_NEAR(alnorm(7.0, false), 0.9999999999987201, 1e-16);
  EXPECT_EQ(alnorm(7.0001, false), 1.0);
  EXPECT_GT(alnorm(18.66, true), 0.0);
  EXPECT_EQ(alnorm(18.6601, true), 0.0);
  EXPECT_EQ(alnorm(-18.6601, false), 0.0);
}
