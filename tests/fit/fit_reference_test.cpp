// Whole station fits against the independent 40-digit computation of
// fit_reference.py, and the noise test of the near-zero-skew confidence
// limits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "p3/p3.h"
#include "support/computation.h"

namespace morvelan {
namespace {

struct RefStation {
  double gr, yr;
  const char* method;
  const char* gbtype;
  std::vector<std::array<double, 4>> obs;  // ql, qu, tl, tu
  std::vector<std::string> dtype;
  double moments[3][3];  // final, at-site, Bulletin 17B weighted
  std::array<double, kNumProbabilities> yp, ci_low, ci_high;
  double site_skew_mse;
  int nlow;
};

#include "fit/fit_reference.inc"
#include "fit/small_spread_reference.inc"

struct StationRun {
  std::ostringstream out;
  Computation ctx{&out};
  SiteSkewMethod methods;
  FitResults r;

  explicit StationRun(const RefStation& s) {
    ObservationSet obs;
    for (const auto& o : s.obs) {
      obs.ql.push_back(o[0]);
      obs.qu.push_back(o[1]);
      obs.tl.push_back(o[2]);
      obs.tu.push_back(o[3]);
      obs.wy.push_back(1900 + obs.n());
    }
    for (const std::string& t : s.dtype)
      obs.q_type.push_back(t == "Syst" ? ObservationType::systematic
                           : t == "Hist" ? ObservationType::historic
                                         : ObservationType::censored);
    const std::string m = s.method, lo = s.gbtype;
    methods = m == "B17B" ? SiteSkewMethod::b17b : m == "ADJE" ? SiteSkewMethod::adje : SiteSkewMethod::ema;
    // The reference stations give the regional MSE signed as the published
    // routines read it.
    const RegionalSkew rs = regional_skew_from_signed_mse(s.gr, s.yr);
    FitOptions opt;
    opt.genskew = s.gr;
    opt.skew_use = rs.use;
    opt.skewmse = rs.mse;
    opt.site_skew_method = methods;
    opt.low_outlier_method = lo == "NONE"   ? LowOutlierMethod::none
                             : lo == "FIXE" ? LowOutlierMethod::fixed
                             : lo == "GBT " ? LowOutlierMethod::grubbs_beck
                                            : LowOutlierMethod::multiple_grubbs_beck;
    r = emafit(ctx, obs, opt);
    methods = r.site_skew_method_used;
  }
};

// Six significant digits or better (the observed agreement is far closer).
constexpr double kRel = 1e-7;

void expect_matches(const RefStation& s, const StationRun& run) {
  const P3Moments* fits[] = {&run.r.final_fit, &run.r.at_site, &run.r.b17b_weighted};  // as s.moments
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(testing::Message() << "moment set " << k);
    EXPECT_NEAR(fits[k]->mean, s.moments[k][0], kRel * std::fabs(s.moments[k][0]));
    EXPECT_NEAR(fits[k]->variance, s.moments[k][1], kRel * s.moments[k][1]);
    EXPECT_NEAR(fits[k]->skew, s.moments[k][2], kRel * std::fabs(s.moments[k][2]));
  }
  for (int i = 0; i < kNumProbabilities; ++i) {
    SCOPED_TRACE(testing::Message() << "probability " << kPqd[i]);
    EXPECT_NEAR(run.r.yp[i], s.yp[i], kRel * std::fabs(s.yp[i]));
    EXPECT_NEAR(run.r.ci_low[i], s.ci_low[i], kRel * std::fabs(s.ci_low[i]));
    EXPECT_NEAR(run.r.ci_high[i], s.ci_high[i], kRel * std::fabs(s.ci_high[i]));
  }
  EXPECT_NEAR(run.r.site_skew_mse, s.site_skew_mse, kRel * s.site_skew_mse);
  EXPECT_EQ(run.r.low_outliers.nlow, s.nlow);
}

// Censored historical period with two historic peaks, two low floods found
// by the Bulletin 17B Grubbs-Beck test, weighted regional skew, adjusted EMA
// MSE: the direct confidence-limit path.
TEST(FitReference, HistoricalStationWithLowOutliersAndRegionalSkew) {
  StationRun run(kStationA);
  expect_matches(kStationA, run);
  EXPECT_GT(std::fabs(run.r.final_fit.skew), kCiSkewBand);
}

// 100 systematic years below a 100-year censored historical period, final
// skew near 0.01: the band interpolation of the limits.
TEST(FitReference, CensoredStationNearZeroSkew) {
  StationRun run(kStationB);
  expect_matches(kStationB, run);
  EXPECT_LT(std::fabs(run.r.final_fit.skew), kCiSkewBand);
}

// 60 systematic years with a log standard deviation of 0.0085, below
// 0.05 sqrt(2/60): the variance step of the standard-error derivative is
// held to half the variance (the step as written would lower the variance
// below zero and collapse every limit onto its quantile).
TEST(FitReference, SmallSpreadStationKeepsItsLimits) {
  StationRun run(kStationC);
  expect_matches(kStationC, run);
  EXPECT_EQ(run.out.str().find("FP_TNC"), std::string::npos) << run.out.str();
}

// 60 systematic years with a log standard deviation of 3e-4 below 40
// censored years: the conditional moments are taken about the fit's mean;
// the central moments formed from moments about 0 cancel (skew 1.54473
// instead of 1.54454 on this record, and no convergence at a spread of
// 1e-5).
TEST(FitReference, CensoredStationOfTinySpreadKeepsItsSkew) {
  StationRun run(kStationD);
  expect_matches(kStationD, run);
  EXPECT_EQ(run.out.str(), "");
}

// The limits of the near-zero-skew station, assembled again with the skew
// step of the interpolation and the central-difference steps of the
// standard-error gradient evaluated in long double, change by less than
// 1e-6 relative: the chain is not driven by rounding noise.
TEST(FitReference, BandLimitsInsensitiveToLongDoubleSkewStep) {
  StationRun run(kStationB);
  Computation& ctx = run.ctx;
  const int n = static_cast<int>(run.r.ql.size());
  ThresholdGroups g;
  group_thresholds(ctx, n, run.r.tl, run.r.tu, g);
  const P3Moments fit = run.r.final_fit;
  std::array<double, kVarEmaMaxGroups + 1> tlc{}, tuc{};
  for (int k = 0; k < g.nt; ++k) {
    tlc[k] = g.tl2[k] - fit.mean;
    tuc[k] = g.tu2[k] - fit.mean;
  }
  const std::span<const double> nobs(g.n2.data(), g.nt + 1);
  const std::span<const double> ctl(tlc.data(), g.nt), ctu(tuc.data(), g.nt);
  const long double c = kCiSkewBand;
  const long double w = (static_cast<long double>(fit.skew) + c) / (2.0L * c);

  std::array<double, kNumProbabilities> lo{}, hi{};
  for (int i = 0; i < kNumProbabilities; ++i) {
    const double p = kPqd[i];
    std::array<long double, 2> el{}, eh{};
    for (int e = 0; e < 2; ++e) {
      const double skew = e == 0 ? -kCiSkewBand : kCiSkewBand;
      P3Moments work{0.0, fit.variance, skew};
      Mat3 s_mc;
      weighted_moment_covariance(ctx, run.methods, {g.nt, nobs, ctl, ctu}, work, regional_skew_from_signed_mse(kStationB.gr, kStationB.yr), s_mc);
      Grad3 gq;
      quantile_gradient(ctx, p, work, gq);
      std::array<long double, 3> gs{};
      for (int k = 0; k < 3; ++k) {
        const long double h =
            0.05L * std::sqrt(static_cast<long double>(work.variance) * kVarEmaDgv[k] / g.n2[g.nt]);
        P3Moments up = work, down = work;
        double& u = k == 0 ? up.mean : (k == 1 ? up.variance : up.skew);
        double& d = k == 0 ? down.mean : (k == 1 ? down.variance : down.skew);
        u = static_cast<double>(u + h);
        d = static_cast<double>(d - h);
        const long double su = quantile_standard_error(ctx, run.methods, {g.nt, nobs, ctl, ctu}, up, regional_skew_from_signed_mse(kStationB.gr, kStationB.yr), p);
        const long double sd = quantile_standard_error(ctx, run.methods, {g.nt, nobs, ctl, ctu}, down, regional_skew_from_signed_mse(kStationB.gr, kStationB.yr), p);
        gs[k] = (su - sd) / (2.0L * h);
      }
      long double s11 = 0, s12 = 0, s22 = 0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          s11 += gq[a] * s_mc[a + 3 * b] * gq[b];
          s12 += gq[a] * s_mc[a + 3 * b] * gs[b];
          s22 += gs[a] * s_mc[a + 3 * b] * gs[b];
        }
      const Mat2 s{static_cast<double>(s11), static_cast<double>(s12), static_cast<double>(s12),
                   static_cast<double>(s22)};
      std::array<double, 1> l{}, h{};
      ci_ema_m3(ctx, pearson3_quantile(ctx, p, P3Moments{fit.mean, fit.variance, skew}), s, kNeps, kEps, l, h);
      el[e] = l[0];
      eh[e] = h[0];
    }
    lo[i] = static_cast<double>((1.0L - w) * el[0] + w * el[1]);
    hi[i] = static_cast<double>((1.0L - w) * eh[0] + w * eh[1]);
  }
  ci_monotone(lo);
  ci_monotone(hi);
  for (int i = 0; i < kNumProbabilities; ++i) {
    SCOPED_TRACE(testing::Message() << "probability " << kPqd[i]);
    EXPECT_NEAR(run.r.ci_low[i], lo[i], 1e-6 * std::fabs(lo[i]));
    EXPECT_NEAR(run.r.ci_high[i], hi[i], 1e-6 * std::fabs(hi[i]));
  }
}

}  // namespace
}  // namespace morvelan
