// Noncentral t distribution: AS 243 against an independent evaluation, the
// normal approximation above 20 degrees of freedom, the fallback, and the
// quantile against Student t quantiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <cstdio>
#include <string>

#include "numerics/tnc.h"
#include "test_console.h"

using namespace morvelan;

namespace {

struct TncCase {
  double t, nu, delta, expected;
};

// P(T <= t) from 30-digit quadrature of
//   integral_0^inf Phi(t sqrt(u / nu) - delta) f_chi2(u; nu) du
// (mpmath), i.e. from the definition T = (Z + delta) / sqrt(chi2_nu / nu),
// not from the Poisson-mixture series that AS 243 sums.
const TncCase kNct[] = {
      {-2, 0.7, -1, 0.4284535538545645},
      {0.5, 0.7, -1, 0.90375963034419245},
      {1.5, 0.7, -1, 0.9470965158842406},
      {4, 0.7, -1, 0.97260348741080225},
      {-2, 0.7, 0, 0.18457407583302515},
      {0.5, 0.7, 0, 0.63479915665859886},
      {1.5, 0.7, 0, 0.77981745149014374},
      {4, 0.7, 0, 0.88332773970707821},
      {-2, 0.7, 0.5, 0.097965025200708932},
      {0.5, 0.7, 0.5, 0.44798113607208417},
      {1.5, 0.7, 0.5, 0.64583331593100863},
      {4, 0.7, 0.5, 0.80882221292877141},
      {-2, 0.7, 2, 0.0049578947610404576},
      {0.5, 0.7, 2, 0.062184215930019538},
      {1.5, 0.7, 2, 0.2459398663251633},
      {4, 0.7, 2, 0.5515930536083664},
      {-2, 0.7, 4, 4.8543458850944748e-6},
      {0.5, 0.7, 4, 0.00039546326020664702},
      {1.5, 0.7, 4, 0.032632328899992171},
      {4, 0.7, 4, 0.29898247376894573},
      {-2, 3, -1, 0.25637013159233469},
      {0.5, 3, -1, 0.92427388128861911},
      {1.5, 3, -1, 0.98181451459089035},
      {4, 3, -1, 0.99827504234718446},
      {-2, 3, 0, 0.069662984279421588},
      {0.5, 3, 0, 0.6742760175759245},
      {1.5, 3, 0, 0.88470806737758847},
      {4, 3, 0, 0.98599577199492692},
      {-2, 3, 0.5, 0.028727042227372937},
      {0.5, 3, 0.5, 0.4843726868228129},
      {1.5, 3, 0.5, 0.77569497358693872},
      {4, 3, 0.5, 0.96807913914480288},
      {-2, 3, 2, 0.00068715298546499452},
      {0.5, 3, 2, 0.065478985564616802},
      {1.5, 3, 2, 0.29409334689991735},
      {4, 3, 2, 0.81605000424484789},
      {-2, 3, 4, 2.8406557320154821e-7},
      {0.5, 3, 4, 0.00026220686828205842},
      {1.5, 3, 4, 0.013190743660063572},
      {4, 3, 4, 0.41393406707221036},
      {-2, 12.5, -1, 0.18601687275158318},
      {0.5, 12.5, -1, 0.93095044380319851},
      {1.5, 12.5, -1, 0.99115172640343944},
      {4, 12.5, -1, 0.99996632522344961},
      {-2, 12.5, 0, 0.033855471624857577},
      {0.5, 12.5, 0, 0.68711955389008271},
      {1.5, 12.5, 0, 0.92077870650517507},
      {4, 12.5, 0, 0.99918546853967658},
      {-2, 12.5, 0.5, 0.010860836040002318},
      {0.5, 12.5, 0.5, 0.49606025771516399},
      {1.5, 12.5, 0.5, 0.82383951483901912},
      {4, 12.5, 0.5, 0.99690709808528593},
      {-2, 12.5, 2, 0.00010587366737561331},
      {0.5, 12.5, 2, 0.066482806246562782},
      {1.5, 12.5, 2, 0.3055979440757638},
      {4, 12.5, 2, 0.93537375135920257},
      {-2, 12.5, 4, 1.1088629336478522e-8},
      {0.5, 12.5, 4, 0.00023930051358592428},
      {1.5, 12.5, 4, 0.007735869950362693},
      {4, 12.5, 4, 0.47193732034052928},
      {-2, 20, -1, 0.17612673270890654},
      {0.5, 20, -1, 0.93178530822848657},
      {1.5, 20, -1, 0.99217138742705815},
      {4, 20, -1, 0.99998989546121698},
      {-2, 20, 0, 0.029632767723285236},
      {0.5, 20, 0, 0.6887340788594882},
      {1.5, 20, 0, 0.92538211441537373},
      {4, 20, 0, 0.99964823835343584},
      {-2, 20, 0.5, 0.0090219377674306732},
      {0.5, 20, 0.5, 0.49752556860574082},
      {1.5, 20, 0.5, 0.83025737213037349},
      {4, 20, 0.5, 0.99842858270253962},
      {-2, 20, 2, 7.1704094647563092e-5},
      {0.5, 20, 2, 0.066604496975189509},
      {1.5, 20, 2, 0.30676408350380422},
      {4, 20, 2, 0.95139809483295537},
      {-2, 20, 4, 5.2173759298418036e-9},
      {0.5, 20, 4, 0.00023676879333508567},
      {1.5, 20, 4, 0.0071459799814408719},
      {4, 20, 4, 0.48159588731502994},
};

// Normal approximation of Abramowitz and Stegun 26.7.10, written out here.
double normal_approx(double t, double nu, double delta) {
  const double z = ((1.0 - 1.0 / (4.0 * nu)) * t - delta) / std::sqrt(1.0 + t * t / (2.0 * nu));
  return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

std::string sci(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}


}  // namespace

TEST(Tnc, MatchesDirectIntegrationForFractionalDegreesOfFreedom) {
  // AS 243 with errmax 1e-9 and the single-precision constants reaches about
  // 2.5e-8 absolute (AS 66 and AS 245 inside it set the floor).
  double worst = 0.0;
  for (const auto& k : kNct) {
    const FlaggedValue v = fp_tnc_cdf(k.t, k.nu, k.delta);
    EXPECT_NEAR(v.value, k.expected, 3.0e-8) << "t=" << k.t << " nu=" << k.nu << " delta=" << k.delta;
    EXPECT_EQ(v.fault, 0);  // no fallback was needed
    worst = std::max(worst, std::fabs(v.value - k.expected));
  }
  RecordProperty("max_abs_error", sci(worst));
}

TEST(Tnc, PublishedSampleValuesOfTheSeriesWithItsSettings) {
  // Sample values of AS 243 with errmax 1e-9, itrmax 10000.1 and the
  // single-precision sqrt(2/pi) and ln sqrt(pi), tabulated in the reference
  // sheet of published constants (computed there with AS 245 for the log
  // gamma, which differs from the C library's by up to 5e-9 in the result).
  // Their distance to the exact values is 7e-9 to 1.3e-8, and the double
  // constants or the published errmax 1e-6 move them by 6e-9 or more, so the
  // tolerance tells the settings apart.
  struct Case {
    double t, nu, delta, value;
  };
  const Case cases[] = {
      {1.0, 10.0, 0.5, 0.6786306458624417},
      {2.5, 4.5, 1.0, 0.856534776362951},
      {-1.0, 7.3, -0.5, 0.32592818923725164},
  };
  for (const Case& k : cases) {
    const FlaggedValue v = tnc(k.t, k.nu, k.delta);
    EXPECT_NEAR(v.value, k.value, 2.0e-9) << k.t << " " << k.nu;
    EXPECT_EQ(v.fault, 0);
  }
}

TEST(Tnc, ZeroPointIsNormalTailOfDelta) {
  for (double nu : {0.5, 1.0, 3.7, 20.0}) {
    const FlaggedValue v = tnc(0.0, nu, 0.0);
    EXPECT_DOUBLE_EQ(v.value, 0.5) << nu;
    EXPECT_EQ(v.fault, 0);
    // Phi(-delta) within the AS 66 accuracy.
    EXPECT_NEAR(tnc(0.0, nu, 1.3).value, 0.5 * std::erfc(1.3 / std::sqrt(2.0)), 2.0e-8);
    EXPECT_NEAR(tnc(0.0, nu, -0.7).value, 0.5 * std::erfc(-0.7 / std::sqrt(2.0)), 2.0e-8);
  }
}

TEST(Tnc, FaultCodes) {
  for (double df : {0.0, -3.0}) {
    const FlaggedValue v = tnc(1.0, df, 0.5);
    EXPECT_EQ(v.value, 0.0);
    EXPECT_EQ(v.fault, 2);
  }
  // A noncentrality so large that the Poisson weight exp(-delta^2 / 2)
  // underflows: the series would silently give 0 (the true value is 0.638).
  EXPECT_EQ(tnc(45.0, 10.0, 40.0).fault, 1);
}

TEST(FpTncCdf, ExactSeriesUpToTwentyNormalApproximationAbove) {
  const double exact20 = 0.82387326729109346;  // independent quadrature, t = 2, delta = 1
  EXPECT_NEAR(fp_tnc_cdf(2.0, 20.0, 1.0).value, exact20, 3.0e-8);
  // Just above 20 the approximation is used (it differs from the exact value
  // by 1.6e-4 here); dnordf carries about 1e-7 relative error.
  const double above = fp_tnc_cdf(2.0, 20.000001, 1.0).value;
  EXPECT_NEAR(above, normal_approx(2.0, 20.000001, 1.0), 2.0e-7);
  EXPECT_GT(std::fabs(above - exact20), 1.0e-4);
  for (double nu : {25.0, 60.5, 1000.0})
    for (double t : {-3.0, 0.0, 1.0, 4.0})
      for (double d : {-1.0, 0.0, 2.5})
        EXPECT_EQ(fp_tnc_cdf(t, nu, d).fault, 0);
  for (double nu : {25.0, 60.5, 1000.0})
    for (double t : {-3.0, 0.0, 1.0, 4.0})
      for (double d : {-1.0, 0.0, 2.5})
        EXPECT_NEAR(fp_tnc_cdf(t, nu, d).value, normal_approx(t, nu, d), 2.0e-7);
}

TEST(FpTncCdf, FailedSeriesFallsBackToNormalApproximationWithItsFault) {
  const FlaggedValue v = fp_tnc_cdf(45.0, 10.0, 40.0);
  EXPECT_NEAR(v.value, normal_approx(45.0, 10.0, 40.0), 2.0e-7);
  EXPECT_EQ(v.fault, 1);
}

TEST(FpTncIcdf, CentralQuantileMatchesStudentT) {
  double worst_exact = 0.0, worst_approx = 0.0;
  for (double nu : {1.5, 2.0, 3.3, 5.0, 8.0, 12.5, 17.0, 20.0, 20.5, 30.0, 50.0, 100.0, 200.0}) {
    const double student = boost::math::quantile(boost::math::students_t(nu), 0.975);
    const TncQuantile q = fp_tnc_icdf(0.975, nu, 0.0);
    EXPECT_TRUE(q.diagnostics.empty()) << nu;
    const double t = q.t;
    if (nu <= 20.0) {
      // AS 243 error / density plus the search tolerance 1e-8 (1 + |t|).
      EXPECT_NEAR(t, student, 2.0e-7 * (1.0 + student)) << nu;
      worst_exact = std::max(worst_exact, std::fabs(t - student));
    } else {
      // Above 20 the root is that of the normal approximation, available
      // in closed form: t = z / sqrt(a^2 - z^2 / (2 nu)), a = 1 - 1/(4 nu).
      const double z = 1.959963984540054;
      const double a = 1.0 - 1.0 / (4.0 * nu);
      EXPECT_NEAR(t, z / std::sqrt(a * a - z * z / (2.0 * nu)), 2.0e-6) << nu;
      // ... which approaches the Student quantile like 1.5 / nu^2.
      EXPECT_NEAR(t, student, 1.9 / (nu * nu)) << nu;
      worst_approx = std::max(worst_approx, std::fabs(t - student));
    }
  }
  RecordProperty("max_abs_error_nu_le_20", sci(worst_exact));
  RecordProperty("max_abs_error_nu_gt_20", sci(worst_approx));
}

TEST(FpTncIcdf, NoncentralQuantileInvertsTheDistribution) {
  for (const auto& k : kNct) {
    if (k.expected < 0.01 || k.expected > 0.99) continue;
    EXPECT_NEAR(fp_tnc_icdf(k.expected, k.nu, k.delta).t, k.t, 2.0e-6 * (1.0 + std::fabs(k.t)))
        << "nu=" << k.nu << " delta=" << k.delta;
  }
}

// Student t quantiles with fewer than about 1.1 degrees of freedom lie
// beyond the search bracket [-10, 10] (scipy 1.10 stats.t.ppf).
struct StudentQuantile {
  double nu, p, t;
};
constexpr StudentQuantile kFewDf[] = {
    {0.5, 0.975, 164.55767352096103},   {0.5, 0.025, -164.55767352096126},
    {0.5, 0.995, 4113.964590639511},    {0.6, 0.975, 67.84439532875557},
    {0.6, 0.025, -67.84439532875568},   {0.6, 0.995, 991.9306730174593},
    {0.7, 0.975, 36.61141502986894},    {0.7, 0.995, 364.9352029824522},
    {0.8, 0.975, 23.327935796004294},   {0.8, 0.025, -23.327935796004322},
    {0.8, 0.995, 174.49791197376302},   {0.9, 0.975, 16.58005820674437},
    {0.9, 0.995, 99.23651680509182},    {1.0, 0.975, 12.706204736432095},
    {1.0, 0.025, -12.706204736432102},  {1.0, 0.995, 63.65674116287399},
    {1.1, 0.975, 10.276801295708555},   {1.1, 0.995, 44.53781046921077},
    {1.11, 0.975, 10.084938041354798},  {1.11, 0.025, -10.084938041354807},
    {1.11, 0.995, 43.14081601353054},   {1.2, 0.975, 8.648826523031977},
    {1.2, 0.025, -8.648826523031984},   {1.2, 0.995, 33.23902829831825},
};

TEST(FpTncIcdf, QuantileBeyondBracketIsFound) {
  double worst = 0.0;
  for (const StudentQuantile& k : kFewDf) {
    const TncQuantile q = fp_tnc_icdf(k.p, k.nu, 0.0);
    EXPECT_TRUE(q.diagnostics.empty()) << k.nu;
    const double t = q.t;
    EXPECT_NEAR(t, k.t, 1.0e-7 * std::fabs(k.t)) << "nu=" << k.nu << " p=" << k.p;
    worst = std::max(worst, std::fabs(t / k.t - 1.0));
  }
  RecordProperty("max_rel_error_nu_0_5_to_1_2", sci(worst));
}

TEST(FpTncIcdf, SearchWithoutAnswerGivesZeroWithItsDiagnostic) {
  // Degrees of freedom that are not a number leave no bracket to search.
  const TncQuantile q = fp_tnc_icdf(0.975, std::nan(""), 0.0);
  EXPECT_EQ(q.t, 0.0);
  ASSERT_EQ(q.diagnostics.size(), 1u);
  EXPECT_EQ(q.diagnostics[0].kind, DiagnosticKind::tnc_icdf_search);
  EXPECT_EQ(q.diagnostics[0].numbers[1], 0.975);
  EXPECT_TRUE(std::isnan(q.diagnostics[0].numbers[2]));
}

// A search whose every evaluation falls back from AS 243 (its Poisson weight
// underflows) returns one diagnostic per evaluation, in the order of the
// evaluations (the bracket's ends first), and no failure of its own: the
// root is that of the normal approximation.
TEST(FpTncIcdf, DiagnosticsOfTheEvaluationsInOrder) {
  const TncQuantile q = fp_tnc_icdf(0.5, 10.0, 40.0);
  EXPECT_NEAR(normal_approx(q.t, 10.0, 40.0), 0.5, 1e-7);
  ASSERT_GT(q.diagnostics.size(), 2u);
  for (const Diagnostic& d : q.diagnostics) {
    EXPECT_EQ(d.kind, DiagnosticKind::tnc_cdf_series);
    EXPECT_EQ(fp_tnc_cdf(d.numbers[0], d.numbers[1], d.numbers[2]).fault, 1) << d.numbers[0];
  }
  EXPECT_EQ(std::fabs(q.diagnostics[0].numbers[0]), 10.0);
  EXPECT_EQ(q.diagnostics[1].numbers[0], -q.diagnostics[0].numbers[0]);
}
