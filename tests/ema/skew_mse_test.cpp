// Skew MSE by Bulletin 17B, the EMA estimate and the adjusted estimate, and
// the moment covariance behind them. Reference values: the six-digit
// Bulletin 17B values; hand evaluation of the formula with single-precision
// coefficients (struct-packed in Python); 40-digit mpmath evaluations of the
// covariance (reference_values.py: quadrature of the P3 density, the three
// covariance terms with the exact tail Jacobian, delta-method skew
// variance).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ema/covariance_memo.h"
#include "ema/expmomderiv.h"
#include "ema/skew_mse.h"
#include "ema/var_mom.h"
#include "p3/p3.h"
#include "support/run_stop.h"
#include "test_console.h"

namespace morvelan {
namespace {

using morvelan::test::Console;

TEST(Mseg, PublishedValuesAndBranchPoints) {
  struct Case {
    int n;
    double g, want, rel;
  } cases[] = {
      {10, 0.0, 0.467735, 1e-6},
      {100, 0.0, 0.0537032, 1e-6},
      {100, 0.5, 0.0794328, 1e-6},
      {50, -1.2, 0.251795, 1e-6},
      // A branches split at the single-precision 0.9; B branches at 1.5.
      {100, 0.8999999761581421, 0.1086425551002334, 1e-14},
      {100, -0.8999999761581421, 0.1086425551002334, 1e-14},
      {100, 0.9, 0.11066238441214839, 1e-14},
      {100, 1.5, 0.23988330572949454, 1e-14},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(mseg(c.n, c.g), c.want, c.rel * c.want) << "n=" << c.n << " g=" << c.g;
  }
}

// A record of 60 years: 45 with a lower perception threshold of -0.3 about
// the mean, 15 historical years seen only above 0.5.
constexpr int kNt = 2;
const double kNobs[kNt] = {45.0, 15.0};
const double kTl[kNt] = {2.7, 3.5};
const double kTu[kNt] = {99.0, 99.0};

TEST(MseEma, CompleteRecordSkewVarianceMatchesDeltaMethod) {
  Console c;
  const double n[1] = {40.0}, tl[1] = {-99.0}, tu[1] = {99.0};
  // 40 years, V = 0.25, G = 0.5: delta-method variance of the sample skew.
  EXPECT_NEAR(ema_moment_variance(c.ctx, {1, n, tl, tu}, P3Moments{3.0, 0.25, 0.5}, 3), 0.2091796875,
              1e-10 * 0.2091796875);
  // The mean's variance is V/N.
  EXPECT_NEAR(ema_moment_variance(c.ctx, {1, n, tl, tu}, P3Moments{3.0, 0.25, 0.5}, 1), 0.25 / 40.0, 1e-14);
}

TEST(MseEma, CensoredGroupMatchesAssembledCovariance) {
  Console c;
  const double n[1] = {50.0}, tl[1] = {2.6}, tu[1] = {102.0};
  // Centred: tl = -0.4, tu = 99 about the mean 3.
  const double got = ema_moment_variance(c.ctx, {1, n, tl, tu}, P3Moments{3.0, 0.25, 0.5}, 3);
  EXPECT_NEAR(got, 0.48754354998815297851, 1e-8 * 0.4875);
}

TEST(MseEma, LinearInsideTheZeroSkewBand) {
  Console c;
  const std::span<const double> nobs(kNobs), tl(kTl), tu(kTu);
  auto v = [&](double g) { return ema_moment_variance(c.ctx, {kNt, nobs, tl, tu}, P3Moments{3.0, 0.09, g}, 3); };
  const double vlo = v(-kSkewBand), vhi = v(kSkewBand);
  ASSERT_GT(std::fabs(vhi - vlo), 1e-3 * vhi);  // the censoring makes the edges differ
  EXPECT_NEAR(v(0.0), 0.5 * (vlo + vhi), 1e-14 * vhi);
  EXPECT_NEAR(v(0.5 * kSkewBand), 0.25 * vlo + 0.75 * vhi, 1e-14 * vhi);
  // Continuous with the direct evaluation just outside the band.
  EXPECT_NEAR(v(kSkewBand * (1.0 + 1e-9)), vhi, 1e-6 * vhi);
  EXPECT_NEAR(v(-kSkewBand * (1.0 + 1e-9)), vlo, 1e-6 * vlo);
}

TEST(MseEma, MomentNumberOutsideOneToThreeEndsTheRun) {
  for (int kmom : {0, 4}) {
    Console c;
    const double n[1] = {40.0}, tl[1] = {-99.0}, tu[1] = {99.0};
    try {
      ema_moment_variance(c.ctx, {1, n, tl, tu}, P3Moments{0.0, 1.0, 0.5}, kmom);
      ADD_FAILURE() << "no stop for kmom " << kmom;
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status(), 1);
      EXPECT_NE(c.out.str().find("kmom error "), std::string::npos);
      EXPECT_NE(c.out.str().find(" (mse_ema)"), std::string::npos);
      EXPECT_NE(c.out.str().find(std::to_string(kmom)), std::string::npos);
    }
  }
}

TEST(MsegAll, MethodCodes) {
  Console c;
  const std::span<const double> nobs(kNobs), tl(kTl), tu(kTu);
  const P3Moments mc{3.0, 0.09, 0.4};
  EXPECT_EQ(at_site_skew_mse(c.ctx, SiteSkewMethod::b17b, {kNt, nobs, tl, tu}, mc), mseg(60, 0.4));
  const double ema = ema_moment_variance(c.ctx, {kNt, nobs, tl, tu}, mc, 3);
  EXPECT_EQ(at_site_skew_mse(c.ctx, SiteSkewMethod::ema, {kNt, nobs, tl, tu}, mc), ema);
  // The adjusted estimate keeps the EMA estimate's ratio to the EMA value of
  // a complete record of 60 years.
  const SiteSkewMethod m = SiteSkewMethod::adje;
  const double ref_n[1] = {60.0}, ref_tl[1] = {-99.0}, ref_tu[1] = {99.0};
  const double ref = ema_moment_variance(c.ctx, {1, ref_n, ref_tl, ref_tu}, mc, 3);
  EXPECT_NEAR(at_site_skew_mse(c.ctx, m, {kNt, nobs, tl, tu}, mc), ema * mseg(60, 0.4) / ref, 1e-14 * ema);
}

TEST(MsegAll, MemoGivesTheSameDoublesAndComputesEachCovarianceOnce) {
  // Through a memo the estimate is the same double as without; asked again
  // (and near zero skew, where both band edges are asked for), every
  // covariance comes from the memo. A shifted mean is a different input.
  Console c;
  const std::span<const double> nobs(kNobs), tl(kTl), tu(kTu);
  struct Case {
    double g;
    SiteSkewMethod method;
    int covariances;  // distinct covariances of one estimate
  } cases[] = {
      {0.4, SiteSkewMethod::ema, 1},   {-0.9, SiteSkewMethod::adje, 2},
      {0.03, SiteSkewMethod::ema, 2},  {0.03, SiteSkewMethod::adje, 4},
      {-0.05, SiteSkewMethod::adje, 4},
  };
  for (const Case& k : cases) {
    MomentCovarianceMemo memo;
    const P3Moments mc{0.0, 0.09, k.g};
    const double plain = at_site_skew_mse(c.ctx, k.method, {kNt, nobs, tl, tu}, mc);
    EXPECT_EQ(at_site_skew_mse(c.ctx, k.method, {kNt, nobs, tl, tu}, mc, &memo), plain) << k.g;
    EXPECT_EQ(memo.computed(), k.covariances) << k.g;
    EXPECT_EQ(memo.reused(), 0) << k.g;
    EXPECT_EQ(at_site_skew_mse(c.ctx, k.method, {kNt, nobs, tl, tu}, mc, &memo), plain) << k.g;
    EXPECT_EQ(memo.computed(), k.covariances) << k.g;
    EXPECT_EQ(memo.reused(), k.covariances) << k.g;
    const P3Moments shifted{0.5, 0.09, k.g};
    EXPECT_EQ(at_site_skew_mse(c.ctx, k.method, {kNt, nobs, tl, tu}, shifted, &memo),
              at_site_skew_mse(c.ctx, k.method, {kNt, nobs, tl, tu}, shifted)) << k.g;
    EXPECT_EQ(memo.reused(), k.covariances) << k.g;
  }
  EXPECT_TRUE(c.out.str().empty()) << c.out.str();
}

TEST(MomentCovarianceMemo, KeepsNothingThatRecordedADiagnostic) {
  // A covariance whose computation writes console lines is computed again
  // each time it is asked for, so that its lines appear each time, as they
  // would without the memo.
  Console plain, memoised;
  const std::span<const double> nobs(kNobs), tl(kTl), tu(kTu);
  const P3Moments flat{0.0, 0.0, 0.5};  // no spread: a zero gamma scale
  Mat3 a, b;
  raw_moment_covariance(plain.ctx, {kNt, nobs, tl, tu}, flat, a);
  raw_moment_covariance(plain.ctx, {kNt, nobs, tl, tu}, flat, a);
  ASSERT_FALSE(plain.out.str().empty());
  MomentCovarianceMemo memo;
  memo.raw_moment_covariance(memoised.ctx, {kNt, nobs, tl, tu}, flat, b);
  memo.raw_moment_covariance(memoised.ctx, {kNt, nobs, tl, tu}, flat, b);
  EXPECT_EQ(memo.computed(), 2);
  EXPECT_EQ(memoised.out.str(), plain.out.str());
  EXPECT_EQ(memoised.ctx.diagnostics.all(), plain.ctx.diagnostics.all());
}

// The record length is accumulated as an integer, each step truncating the
// running sum: 10.6 + 10.6 counts 10 and then 20 years, not 21.
TEST(MsegAll, RecordLengthTruncatedAtEveryStep) {
  Console c;
  const SiteSkewMethod m = SiteSkewMethod::b17b;
  const double nobs[2] = {10.6, 10.6}, tl[2] = {-99.0, 2.0}, tu[2] = {99.0, 99.0};
  for (double g : {-0.4, 0.25}) {
    const P3Moments mc{3.0, 0.09, g};
    EXPECT_EQ(at_site_skew_mse(c.ctx, m, {2, nobs, tl, tu}, mc), mseg(20, g)) << g;
    EXPECT_NE(mseg(20, g), mseg(21, g));
  }
}

TEST(MsegAll, AdjustedEstimateOnCompleteRecords) {
  Console c;
  const SiteSkewMethod m = SiteSkewMethod::adje;
  const double tl[1] = {-99.0}, tu[1] = {99.0};
  for (double g : {-0.7, 0.02, 0.3, 1.2}) {
    const P3Moments mc{2.5, 0.16, g};
    // Up to 150 years the record is its own reference: Bulletin 17B value.
    const double n50[1] = {50.0};
    EXPECT_NEAR(at_site_skew_mse(c.ctx, m, {1, n50, tl, tu}, mc), mseg(50, g), 1e-12 * mseg(50, g)) << g;
    // Beyond, the reference is capped at 150 years; the covariance of a
    // complete record scales as 1/N, so 200 years give 150/200 of it.
    const double n200[1] = {200.0};
    EXPECT_NEAR(at_site_skew_mse(c.ctx, m, {1, n200, tl, tu}, mc), 0.75 * mseg(150, g),
                1e-12 * mseg(150, g))
        << g;
  }
}

TEST(VarMom, FarThresholdsGiveCovarianceOfSampleRawMoments) {
  Console c;
  const double n[1] = {40.0}, tl[1] = {-99.0}, tu[1] = {99.0};
  Mat3 s;
  raw_moment_covariance(c.ctx, {1, n, tl, tu}, P3Moments{0.0, 0.25, 0.5}, s);
  // (E[X^(i+j)] - E[X^i] E[X^j]) / N from quadrature of the density.
  const double want[9] = {0.00625, 0.0015625, 0.0052734375, 0.0015625, 0.0037109375,
                          0.00380859375, 0.0052734375, 0.00380859375, 0.00911865234375};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(s[i], want[i], 1e-11 * std::fabs(want[i])) << i;
}

TEST(VarMom, CensoredGroupMatchesAssembledCovariance) {
  Console c;
  const double n[1] = {50.0}, tl[1] = {-0.4}, tu[1] = {99.0};
  Mat3 s;
  raw_moment_covariance(c.ctx, {1, n, tl, tu}, P3Moments{0.0, 0.25, 0.5}, s);
  const double want[9] = {0.0057470477242315369276,  0.00019919837047872615881,
                          0.0063688450881019567119,  0.00019919837047872615881,
                          0.0044227202928038153779,  -0.00013410898027520973988,
                          0.0063688450881019567119,  -0.00013410898027520973988,
                          0.013103845396061358528};
  // Off-diagonal elements are judged on the scale sqrt(S_ii S_jj).
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double scale = std::sqrt(want[4 * i] * want[4 * j]);
      EXPECT_NEAR(s[i + 3 * j], want[i + 3 * j], 1e-9 * scale) << i << "," << j;
    }
  }
}

// Multi-group records, 40-digit references assembled term by term
// (var_mom_groups in reference_values.py). At the edges of the zero-skew band
// alpha = 1000 and the location lies 31.6 standard deviations from the mean,
// where moments shifted from the location lose ten digits.
struct GroupCase {
  std::vector<double> n, tl, tu;
  double v, g;
  double s[9];  // row-major
  double skew_variance;
};

const GroupCase kGroupCases[] = {
    {{100, 100}, {-99, 0.35}, {99, 99}, 0.09, -0.06324554979801178,
     {0.00069686015109056117749, -0.000087012084041645391484, 0.00018493392700413901354,
      -0.000087012084041645391484, 0.00013011719754937328013, -0.000042767156064485687938,
      0.00018493392700413901354, -0.000042767156064485687938, 0.00008325804455007161501},
     0.04554613815662385131},
    {{100, 100}, {-99, 0.35}, {99, 99}, 0.09, 0.06324554979801178,
     {0.00068541015323526705232, -0.000061472684200518446414, 0.00017456482978150466686,
      -0.000061472684200518446414, 0.00012289179778236585622, -0.000021859782629763364277,
      0.00017456482978150466686, -0.000021859782629763364277, 0.000077562977108904116314},
     0.046177556660543576396},
    {{60, 40, 100}, {-0.2, -99, 0.5}, {99, 99, 99}, 0.16, 0.3,
     {0.0013435092552452110524, -0.00017846867945550031707, 0.00066956062015744502428,
      -0.00017846867945550031707, 0.0005336662245096804053, -0.00011501379674093527336,
      0.00066956062015744502428, -0.00011501379674093527336, 0.00064927223635199234039},
     0.083958725122139070388},
};

TEST(VarMom, MultiGroupRecordsMatchAssembledCovariance) {
  Console c;
  for (const GroupCase& k : kGroupCases) {
    const int nt = static_cast<int>(k.n.size());
    Mat3 s;
    raw_moment_covariance(c.ctx, {nt, k.n, k.tl, k.tu}, P3Moments{0.0, k.v, k.g}, s);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const double scale = std::sqrt(k.s[4 * i] * k.s[4 * j]);
        EXPECT_NEAR(s[i + 3 * j], k.s[3 * i + j], 1e-9 * scale) << "G=" << k.g << " " << i << "," << j;
      }
    }
    // The skew variance of the same record about a mean of 3.
    std::vector<double> tl(k.tl), tu(k.tu);
    for (double& t : tl) t += 3.0;
    for (double& t : tu) t += 3.0;
    if (std::fabs(k.g) > kSkewBand) {
      EXPECT_NEAR(ema_moment_variance(c.ctx, {nt, k.n, tl, tu}, P3Moments{3.0, k.v, k.g}, 3), k.skew_variance,
                  1e-9 * k.skew_variance);
    }
  }
  // Zero skew: the mean of the two band edges.
  std::vector<double> tl{-96.0, 3.35}, tu{102.0, 102.0};
  const double want = 0.5 * (kGroupCases[0].skew_variance + kGroupCases[1].skew_variance);
  EXPECT_NEAR(ema_moment_variance(c.ctx, {2, kGroupCases[0].n, tl, tu}, P3Moments{3.0, 0.09, 0.0}, 3), want,
              1e-9 * want);
}

TEST(DEst, TailAtExactlyTheProbabilityFloorIsLeftOut) {
  Console c;
  const P3Moments mc{0.0, 1.0, 0.4};
  Mat3 d;
  feedback_jacobian(c.ctx, 30.0, mc, 1.0e-6, 1.0, d);
  for (double x : d) EXPECT_EQ(x, 0.0);
  feedback_jacobian(c.ctx, 30.0, mc, 0.0, 1.0 - 0.999e-6, d);
  for (double x : d) EXPECT_EQ(x, 0.0);
  feedback_jacobian(c.ctx, 30.0, mc, 0.0, 1.0 - 1.001e-6, d);
  for (double x : d) EXPECT_NE(x, 0.0);
  // Just above the floor the tail contributes n * p times its Jacobian.
  const double p = 1.5e-6;
  feedback_jacobian(c.ctx, 30.0, mc, p, 1.0, d);
  P3Params parms;
  moments_to_parameters(mc, parms);
  Mat3 jac;
  expmomderiv(c.ctx, parms, -kVarMomInf, pearson3_quantile(c.ctx, p, mc), jac);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NE(d[i], 0.0);
    EXPECT_NEAR(d[i], 30.0 * p * jac[i], 1e-14 * std::fabs(30.0 * p * jac[i]));
  }
}

}  // namespace
}  // namespace morvelan
