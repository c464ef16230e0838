// Station fit: probability table, threshold groups, monotone limits, the
// regional-skew cases, the switch to the Bulletin 17B MSE after multiple
// Grubbs-Beck low outliers, the near-zero-skew band, and stations on which
// no fit is defined.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ema/ema.h"
#include "fit/fit.h"
#include "p3/p3.h"
#include "support/computation.h"
#include "support/run_stop.h"

namespace morvelan {
namespace {

// 40 systematic log10 peaks (a normal sample, mean 3.4, sd 0.25, rounded).
constexpr double kSample[] = {
    3.424, 3.713, 3.167, 3.648, 3.335, 3.335, 3.875, 3.439, 3.389, 3.582,
    3.682, 3.392, 3.547, 3.157, 3.308, 3.29,  3.067, 3.023, 2.993, 3.34,
    3.357, 3.32,  3.417, 3.066, 3.38,  3.46,  3.588, 3.188, 3.3,   2.896,
    3.274, 2.851, 3.045, 3.675, 2.85,  3.6,   3.482, 3.322, 3.515, 3.532};

// Builds an observation set one year at a time. add() extends the parallel vectors together, so
// index i means the same year in each of them; filling one vector directly would break that.
struct Station : ObservationSet {
  void add(double lo, double hi, double t_lo, double t_hi, const char* type) {
    ql.push_back(lo);
    qu.push_back(hi);
    tl.push_back(t_lo);
    tu.push_back(t_hi);
    wy.push_back(1900 + n());
    const std::string t = type;
    // Two type strings are matched; any other, "Cens" included, becomes a censored observation, so
    // a misspelt type passes without an error.
    q_type.push_back(t == "Syst" ? ObservationType::systematic
                     : t == "Hist" ? ObservationType::historic
                                   : ObservationType::censored);
  }
};

// Codes are four characters wide, so "GBT " needs its trailing blank. Whatever matches none of the
// three, "MGBT" as well as "GBT" without the blank, selects the multiple Grubbs-Beck test.
LowOutlierMethod method_of(const std::string& code) {
  if (code == "NONE") return LowOutlierMethod::none;
  if (code == "FIXE") return LowOutlierMethod::fixed;
  if (code == "GBT ") return LowOutlierMethod::grubbs_beck;
  return LowOutlierMethod::multiple_grubbs_beck;
}

// Turns the short test arguments into fit options; lothresh is passed on whatever the method, and
// the tests set it only together with "FIXE".
FitOptions options(double gr, double yr, const char* gbtype, double lothresh = -99.0,
                   SiteSkewMethod site = SiteSkewMethod::adje) {
  // yr in the signed form of the published routines: > 0 weights, -98 < yr
  // <= 0 imposes, -99 none.
  const RegionalSkew rs = regional_skew_from_signed_mse(gr, yr);
  FitOptions o;
  o.genskew = gr;
  o.skew_use = rs.use;
  o.skewmse = rs.mse;
  o.low_outlier_method = method_of(gbtype);
  o.lothresh_log = lothresh;
  o.site_skew_method = site;
  return o;
}

// Each peak is an exact value (lower bound equal to upper) under the same thresholds 0 and 20, so
// the whole record forms one threshold group. Extra peaks follow the 40 sample values.
Station systematic(std::initializer_list<double> extra = {}) {
  Station s;
  for (double v : kSample) s.add(v, v, 0.0, 20.0, "Syst");
  for (double v : extra) s.add(v, v, 0.0, 20.0, "Syst");
  return s;
}

// One fit with a console of its own. out is declared before ctx because ctx is built with its
// address: members are constructed in declaration order and destroyed in reverse, so the stream
// outlives the context. Set site_method before calling fit().
struct FitRun {
  std::ostringstream out;
  Computation ctx{&out};
  SiteSkewMethod site_method = SiteSkewMethod::adje;
  FitResults r;
  void fit(const Station& s, double gr, double yr, const char* gbtype, double lothresh = -99.0) {
    r = emafit(ctx, s, options(gr, yr, gbtype, lothresh, site_method));
  }
};

// Exact comparison on purpose: fits that should share a computation must agree to the last bit. A
// NaN in any moment makes the result false, even for two identical fits.
bool same(const P3Moments& a, const P3Moments& b) {
  return a.mean == b.mean && a.variance == b.variance && a.skew == b.skew;
}

TEST(Emafit, ProbabilityTableIsWidenedSinglePrecision) {
  // The digits are those of float values stored in doubles, for example 0.005f gives
  // 0.004999999888241291. Writing 0.005 as a double in the table would fail the exact comparison.
  const double table[kNumProbabilities] = {
      0.004999999888241291, 0.009999999776482582, 0.05000000074505806, 0.10000000149011612,
      0.20000000298023224,  0.33329999446868896,  0.5,                 0.5708000063896179,
      0.800000011920929,    0.8999999761581421,   0.9599999785423279,  0.9800000190734863,
      0.9900000095367432,   0.9950000047683716,   0.9980000257492065};
  for (int i = 0; i < kNumProbabilities; ++i) EXPECT_EQ(kPqd[i], table[i]) << i;
  EXPECT_EQ(kCiSkewBand, 0.06324554979801178);
  // The width runs from minus the band to plus the band, twice the constant above; the
  // interpolation weight divides by it.
  EXPECT_EQ(kCiSkewBandWidth, 0.12649109959602356);
  FitRun run;
  run.fit(systematic(), 0.0, -99.0, "NONE");
  for (int i = 0; i < kNumProbabilities; ++i) EXPECT_EQ(run.r.pq[i], table[i]) << i;
}

TEST(GroupThresholds, GroupsInOrderOfFirstOccurrence) {
  std::ostringstream out;
  Computation ctx{&out};
  // Pairs are matched on both thresholds: (1,9) occurs at positions 0 and 2, (2,9) at 1 and 4,
  // (3,9) once. The last pair (1,8) shares its lower threshold with the first but differs in the
  // upper one, so it opens a fourth group.
  const std::vector<double> tl{1.0, 2.0, 1.0, 3.0, 2.0, 1.0}, tu{9.0, 9.0, 9.0, 9.0, 9.0, 8.0};
  ThresholdGroups g;
  group_thresholds(ctx, 6, tl, tu, g);
  ASSERT_EQ(g.nt, 4);
  const double n2[] = {2, 2, 1, 1, 6}, tl2[] = {1, 2, 3, 1}, tu2[] = {9, 9, 9, 8};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(g.n2[k], n2[k]);
    EXPECT_EQ(g.tl2[k], tl2[k]);
    EXPECT_EQ(g.tu2[k], tu2[k]);
  }
  // The total number of observations is stored just behind the last group, at n2[nt]; here 2 + 2 +
  // 1 + 1 = 6.
  EXPECT_EQ(g.n2[4], 6.0);
  // One shared pair: one group holding every observation.
  const std::vector<double> same_tl(25, 0.5), same_tu(25, 20.0);
  // g still holds the four groups of the first call, so this also checks that a reused object is
  // overwritten: nt drops to 1 and n2[1] changes from a group count of 2 to the total 25.
  group_thresholds(ctx, 25, same_tl, same_tu, g);
  EXPECT_EQ(g.nt, 1);
  EXPECT_EQ(g.n2[0], 25.0);
  EXPECT_EQ(g.n2[1], 25.0);
}

TEST(GroupThresholds, AtMost99Groups) {
  std::ostringstream out;
  Computation ctx{&out};
  std::vector<double> tl, tu(100, 20.0);
  for (int k = 0; k < 100; ++k) tl.push_back(k * 0.01);
  ThresholdGroups g;
  // The vectors hold 100 distinct pairs, but the count argument limits the call to the first 99,
  // which is exactly the largest number of groups accepted.
  group_thresholds(ctx, 99, tl, tu, g);
  EXPECT_EQ(g.nt, 99);
  EXPECT_EQ(g.n2[99], 99.0);
  EXPECT_EQ(out.str(), "");
  try {
    // The hundredth pair would need a hundredth group. The run must stop with status 1 and a
    // message that names the limit.
    group_thresholds(ctx, 100, tl, tu, g);
    FAIL() << "100 groups accepted";
  } catch (const RunStop& e) {
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_NE(out.str().find("99"), std::string::npos) << out.str();
}

TEST(Emafit, MonotoneRepairOutwardsFromEntry8) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Index 7 (2.0) is the fixed point. Going down, a value above its upper neighbour, or a NaN,
  // takes that neighbour's value: 1.5 and the NaN become 1.4, and 1.0 becomes 0.9. Going up, 1.9
  // is raised to 2.0, and the NaN and 2.4 become 2.5.
  std::array<double, kNumProbabilities> c = {1.0, 0.9, 1.2, nan, 1.5, 1.4, 1.8, 2.0,
                                             1.9, 2.5, nan, 2.4, 3.0, 2.9, 3.5};
  ci_monotone(c);
  const std::array<double, kNumProbabilities> want = {0.9, 0.9, 1.2, 1.4, 1.4, 1.4, 1.8, 2.0,
                                                      2.0, 2.5, 2.5, 2.5, 3.0, 3.0, 3.5};
  // A NaN equals nothing, so this comparison also fails if one is left unrepaired.
  EXPECT_EQ(c, want);
  // Entry 8 is kept even when it breaks the order of its neighbours.
  std::array<double, kNumProbabilities> d{};
  for (int i = 0; i < kNumProbabilities; ++i) d[i] = i;
  // With 100 at index 7 the lower entries are already in order and stay as they are, while every
  // later entry is raised to 100.
  d[7] = 100.0;
  ci_monotone(d);
  EXPECT_EQ(d[7], 100.0);
  EXPECT_EQ(d[6], 6.0);
  EXPECT_EQ(d[8], 100.0);
  EXPECT_EQ(d[14], 100.0);
}

TEST(Emafit, NoRegionalSkewGivesThreeEqualFits) {
  FitRun run;
  // The regional skew of 0.7 comes with the signed value -99, meaning none, so it must leave no
  // trace in any of the three fits.
  run.fit(systematic(), 0.7, -99.0, "NONE");
  EXPECT_TRUE(same(run.r.final_fit, run.r.at_site));
  EXPECT_TRUE(same(run.r.final_fit, run.r.b17b_weighted));
  EXPECT_EQ(run.r.low_outliers.nlow, 0);
  EXPECT_FALSE(run.r.low_outliers.gbcrit);  // NONE sets no threshold
  EXPECT_FALSE(run.r.low_outliers.gbthresh);
  // A complete record: the bias-corrected sample moments.
  double m = 0.0;
  for (double v : kSample) m += v;
  m /= 40.0;
  double s2 = 0.0, s3 = 0.0;
  for (double v : kSample) {
    s2 += (v - m) * (v - m);
    s3 += (v - m) * (v - m) * (v - m);
  }
  const double var = s2 / 39.0;
  EXPECT_NEAR(run.r.at_site.mean, m, 1e-14);
  EXPECT_NEAR(run.r.at_site.variance, var, 1e-14);
  // The sample skew with the factor n / ((n - 1)(n - 2)), here 40 / (39 * 38), divided by the
  // bias-corrected variance to the power 1.5.
  EXPECT_NEAR(run.r.at_site.skew, 40.0 * s3 / (39.0 * 38.0) / std::pow(var, 1.5), 1e-12);
  for (int i = 0; i < kNumProbabilities; ++i) {
    // Exact equality holds because the reported quantile is taken directly at the final moments.
    // The limits must enclose it strictly; a collapsed interval would fail the next two checks.
    EXPECT_EQ(run.r.yp[i], pearson3_quantile(run.ctx, kPqd[i], run.r.final_fit));
    EXPECT_LT(run.r.ci_low[i], run.r.yp[i]);
    EXPECT_GT(run.r.ci_high[i], run.r.yp[i]);
    if (i > 0) {
      EXPECT_GE(run.r.ci_low[i], run.r.ci_low[i - 1]);
      EXPECT_GE(run.r.ci_high[i], run.r.ci_high[i - 1]);
    }
  }
  EXPECT_EQ(run.r.ql.size(), 40u);
}

TEST(Emafit, ZeroRegionalMseImposesRegionalSkew) {
  FitRun run;
  // A signed value of 0 imposes the regional skew, so both regional fits carry exactly 0.25 rather
  // than a weighted mean. The at-site fit must stay free of it.
  run.fit(systematic(), 0.25, 0.0, "NONE");
  EXPECT_EQ(run.r.final_fit.skew, 0.25);
  EXPECT_EQ(run.r.b17b_weighted.skew, 0.25);
  EXPECT_NE(run.r.at_site.skew, 0.25);
}

// Three floods far below the rest are low outliers for the multiple
// Grubbs-Beck test; the final fit then uses the Bulletin 17B skew MSE
// whatever the station's method.
TEST(Emafit, MultipleGrubbsBeckLowOutliersSwitchToBulletin17B) {
  // The smallest sample peak is 2.85, so these three lie well apart from the rest; the record then
  // has 43 observations.
  const Station s = systematic({1.2, 1.5, 1.9});
  FitRun run;
  // The station asks for a method other than Bulletin 17B, otherwise the switch checked below
  // could not be seen.
  run.site_method = SiteSkewMethod::ema;
  run.fit(s, -0.1, 0.3025, "MGBT");
  EXPECT_GE(run.r.low_outliers.nlow, 3);
  EXPECT_EQ(run.r.site_skew_method_used, SiteSkewMethod::b17b);
  EXPECT_TRUE(same(run.r.final_fit, run.r.b17b_weighted));
  EXPECT_EQ(run.r.site_skew_mse, mseg(s.n(), run.r.at_site.skew));
  // The screened observations are what the report reads.
  int recoded = 0;
  // A screened low outlier has its lower bound recoded to -6, a value no input observation has
  // here, so counting those bounds must give nlow.
  for (int i = 0; i < s.n(); ++i) recoded += run.r.ql[i] == -6.0;
  EXPECT_EQ(recoded, run.r.low_outliers.nlow);
  // Two unset thresholds would also compare equal, so gbcrit has to be set before the comparison
  // means anything.
  ASSERT_TRUE(run.r.low_outliers.gbcrit);
  EXPECT_EQ(run.r.low_outliers.gbthresh, run.r.low_outliers.gbcrit);

  // Without low outliers the station's own method stays.
  FitRun plain;
  plain.site_method = SiteSkewMethod::ema;
  plain.fit(systematic(), -0.1, 0.3025, "MGBT");
  EXPECT_EQ(plain.r.low_outliers.nlow, 0);
  EXPECT_FALSE(plain.r.low_outliers.gbcrit);  // no low outlier: no threshold
  EXPECT_EQ(plain.r.site_skew_method_used, SiteSkewMethod::ema);
  EXPECT_FALSE(same(plain.r.final_fit, plain.r.b17b_weighted));
}

// Limits at the final skew g computed directly, as the fit would outside the
// band.
void edge_limits(FitRun& run, const P3Moments& mc, double p, double yr, double& lo, double& hi, double& var) {
  // Groups come from the thresholds returned by the fit, and the variance uses the skew method the
  // fit really used, not the one requested; low-outlier screening can change either.
  ThresholdGroups g;
  group_thresholds(run.ctx, static_cast<int>(run.r.tl.size()), run.r.tl, run.r.tu, g);
  const QuantileVariance v =
      var_ema(run.ctx, run.r.site_skew_method_used, g.view(), mc, p, regional_skew_from_signed_mse(0.0, yr));
  const double q = v.yp;
  const Mat2& s = v.s;
  std::array<double, 1> l{}, h{};
  ci_ema_m3(run.ctx, q, s, kNeps, kEps, l, h);
  lo = l[0];
  hi = h[0];
  // The first element of the matrix is the variance of the quantile itself, the s11 from which the
  // limits are built.
  var = s[0];
}

TEST(Emafit, NearZeroSkewInterpolatesBetweenBandEdges) {
  // The band edge is about 0.0632, so 0.03 takes the interpolated path and 0.07 the direct one.
  for (const double g : {0.03, 0.07}) {
    Station s = systematic();
    // Twenty years known only to lie below 3.95 add a second threshold group to the 40 systematic
    // years.
    for (int k = 0; k < 20; ++k) s.add(-99.0, 3.95, 3.95, 20.0, "Cens");
    FitRun run;
    run.fit(s, g, 0.0, "NONE");
    const P3Moments fit = run.r.final_fit;
    // Imposing the regional skew puts the final skew exactly at g, which decides the branch below;
    // with any other value the comparison would be meaningless, so the test stops here.
    ASSERT_EQ(fit.skew, g);
    std::array<double, kNumProbabilities> lo{}, hi{}, var{};
    for (int i = 0; i < kNumProbabilities; ++i) {
      const double p = kPqd[i];
      if (g > kCiSkewBand) {
        edge_limits(run, fit, p, 0.0, lo[i], hi[i], var[i]);
      } else {
        double l1, h1, l2, h2, v1, v2;
        edge_limits(run, {fit.mean, fit.variance, -kCiSkewBand}, p, 0.0, l1, h1, v1);
        edge_limits(run, {fit.mean, fit.variance, kCiSkewBand}, p, 0.0, l2, h2, v2);
        // The weight is 0 at the lower band edge and 1 at the upper: 0.0932455 / 0.1264911 =
        // 0.73717. The literal 0.03 is valid because 0.07 never reaches this branch.
        const double w = (0.03 + 0.06324554979801178) / 0.12649109959602356;
        EXPECT_NEAR(w, 0.7371708, 1e-6);
        lo[i] = l1 + w * (l2 - l1);
        hi[i] = h1 + w * (h2 - h1);
        var[i] = v1 + w * (v2 - v1);
      }
    }
    // The repair comes after the interpolation, on the whole table, because it compares
    // neighbouring probabilities. Variances are not repaired.
    ci_monotone(lo);
    ci_monotone(hi);
    for (int i = 0; i < kNumProbabilities; ++i) {
      SCOPED_TRACE(testing::Message() << "skew " << g << " p " << kPqd[i]);
      EXPECT_NEAR(run.r.ci_low[i], lo[i], 1e-13);
      EXPECT_NEAR(run.r.ci_high[i], hi[i], 1e-13);
      // Only the limits and the variance are interpolated; the quantile is evaluated at the actual
      // skew.
      EXPECT_EQ(run.r.yp[i], pearson3_quantile(run.ctx, kPqd[i], fit));
      // The quantile variance is the one the limits are made from.
      EXPECT_NEAR(run.r.yp_variance[i], var[i], 1e-15);
    }
  }
}

TEST(Emafit, SingleProbabilityFitAgreesWithStationFit) {
  Station s = systematic();
  for (int k = 0; k < 15; ++k) s.add(-99.0, 4.0, 4.0, 20.0, "Cens");
  FitRun all;
  all.fit(s, -0.1, 0.3025, "GBT ");
  FitRun one;
  // Index 7 is the entry that the monotone repair leaves unchanged, so the table's limits there
  // can be compared exactly with a fit of one probability. At another index the repair could have
  // replaced the table's value.
  const OneProbabilityFit f =
      fit_one_probability(one.ctx, s, options(-0.1, 0.3025, "GBT "), kPqd[7], kEps);
  EXPECT_EQ(f.yp, all.r.yp[7]);
  ASSERT_EQ(f.ci_low.size(), 1u);
  ASSERT_EQ(f.ci_high.size(), 1u);
  EXPECT_EQ(f.ci_low[0], all.r.ci_low[7]);
  EXPECT_EQ(f.ci_high[0], all.r.ci_high[7]);
  EXPECT_TRUE(same(f.fit.final_fit, all.r.final_fit));
  EXPECT_TRUE(same(f.fit.at_site, all.r.at_site));
  EXPECT_TRUE(same(f.fit.b17b_weighted, all.r.b17b_weighted));
  EXPECT_EQ(f.fit.site_skew_mse, all.r.site_skew_mse);
  // No level, or more than eight, stops the station before any fit.
  const std::vector<double> nine(9, 0.9);
  for (const std::span<const double> levels : {std::span<const double>(), std::span<const double>(nine)}) {
    FitRun bad;
    EXPECT_THROW(fit_one_probability(bad.ctx, s, options(-0.1, 0.3025, "GBT "), kPqd[7], levels), RunStop);
  }
}

// A moment fit with the inputs of an earlier one (C those of A; D those of B
// under the Bulletin 17B MSE) writes the earlier one's notices again: the
// console shows the cycling notices of every fit as if each had been
// computed on its own, and each is counted.
TEST(Emafit, RepeatedMomentFitsWriteTheirNoticesAgain) {
  // Five peaks and a hundred years below 3.4: the iteration cycles slowly.
  Station s;
  // Five exact peaks against a hundred upper bounds give 105 observations, few of them
  // informative.
  for (double x : {3.5, 3.6, 3.8, 3.55, 3.7}) s.add(x, x, 0.0, 20.0, "Syst");
  for (int k = 0; k < 100; ++k) s.add(-99.0, 3.4, 3.4, 20.0, "Cens");
  FitRun run;
  run.site_method = SiteSkewMethod::b17b;
  run.fit(s, -0.1, 0.3025, "NONE");

  // The two distinct fits computed apart, on consoles of their own.
  const auto alone = [&](double xs, const RegionalSkew& rs, P3Moments& m, int& iterations) {
    // A separate stream captures the text of this one fit, so it can be compared with a section of
    // the full run's console.
    std::ostringstream out;
    Computation ctx{&out};
    const EmaFit fit = fit_ema_moments(ctx, s.n(), s.ql, s.qu, xs, rs);
    m = fit.moments;
    iterations = fit.iterations;
    return out.str();
  };
  P3Moments a, b;
  int ia = 0, ib = 0;
  const std::string text_a = alone(1.0, RegionalSkew{RegionalSkewUse::none, -0.1, 0.0}, a, ia);
  // This fit needs the skew of the first one for its at-site MSE, so the two calls cannot be
  // swapped.
  const std::string text_b =
      alone(mseg(s.n(), a.skew), RegionalSkew{RegionalSkewUse::weighted, -0.1, 0.3025}, b, ib);
  // The iteration count must pass the cycling start; otherwise there would be no notices and the
  // text comparisons below would prove nothing.
  ASSERT_GT(ia, kEmaCyclingStart);
  ASSERT_FALSE(text_a.empty());
  EXPECT_TRUE(same(run.r.at_site, a));
  EXPECT_TRUE(same(run.r.b17b_weighted, b));
  EXPECT_TRUE(same(run.r.final_fit, b));
  // Each distinct fit that cycles counts twice, once computed and once repeated: 4 if both cycle,
  // 2 if only the first does.
  EXPECT_EQ(run.r.cycling_fits, 2 * ((ia > kEmaCyclingStart) + (ib > kEmaCyclingStart)));
  const std::string fits = text_a + text_b + text_a + text_b;
  // Only the beginning of the console is compared, as the run may write more after its moment
  // fits. The notice count below then checks that no further cycling notices follow.
  EXPECT_EQ(run.out.str().substr(0, fits.size()), fits);
  const auto notices = [](const std::string& t) {
    std::size_t k = 0;
    for (std::size_t at = t.find("Cycling likely"); at != std::string::npos; at = t.find("Cycling likely", at + 1)) ++k;
    return k;
  };
  EXPECT_EQ(notices(run.out.str()), notices(fits));
  // Three notices are written for each iteration beyond the start, so a fit that ends five
  // iterations past it writes 15.
  EXPECT_EQ(notices(text_a), 3u * static_cast<std::size_t>(ia - kEmaCyclingStart));
}

// Stations without a defined fit end the run with a message instead of
// iterating on a degenerate record.
TEST(Emafit, DegenerateStationsEndWithAMessage) {
  struct Case {
    const char* name;
    Station s;
    const char* gbtype;
    double lothresh;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"no observations", Station{}, "MGBT", -99.0, "no observations"});
  Station one;
  one.add(3.0, 3.0, 0.0, 20.0, "Syst");
  cases.push_back({"one observation", one, "MGBT", -99.0, "too few observations"});
  Station two = one;
  two.add(3.5, 3.5, 0.0, 20.0, "Syst");
  cases.push_back({"two observations", two, "NONE", -99.0, "too few observations"});
  Station equal, zero, zero_cens;
  for (int k = 0; k < 30; ++k) {
    equal.add(3.2, 3.2, 0.0, 20.0, "Syst");
    // Both records repeat one observation 30 times, first as an exact value of -99, then as an
    // interval from -99 to 0.5 whose upper end is the lower threshold.
    zero.add(-99.0, -99.0, -99.0, 20.0, "Syst");
    zero_cens.add(-99.0, 0.5, 0.5, 20.0, "Syst");
  }
  for (const char* m : {"MGBT", "GBT "}) {
    cases.push_back({"all flows equal", equal, m, -99.0, "all observations are equal"});
    cases.push_back({"all flows zero", zero, m, -99.0, "all observations are equal"});
    cases.push_back({"zero flows below the gage base", zero_cens, m, -99.0,
                     "all observations are equal"});
  }
  // The threshold of 5.0 lies above the largest peak, 3.875. The flows differ on entry and become
  // equal only once screening has recoded them all, hence the different message.
  cases.push_back({"every flow below the user threshold", systematic(), "FIXE", 5.0,
                   "after low-outlier screening all observations are equal"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitRun run;
    try {
      run.fit(c.s, 0.0, -99.0, c.gbtype, c.lothresh);
      // This records the failure without leaving the function, so the remaining cases still run;
      // FAIL would end the test here.
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& e) {
      EXPECT_EQ(e.status(), 1);
    }
    EXPECT_NE(run.out.str().find(std::string("emafit: ")), std::string::npos) << run.out.str();
    EXPECT_NE(run.out.str().find(c.message), std::string::npos) << run.out.str();
  }
}

TEST(Emafit, TooManyObservationsEndWithTheLimit) {
  Station s;
  // One observation above the limit of 25000. The values cycle through seven levels from 3.0 to
  // 3.6, so the stop cannot come from the check for equal observations.
  for (int k = 0; k < 25001; ++k) s.add(3.0 + (k % 7) * 0.1, 3.0 + (k % 7) * 0.1, 0, 20, "Syst");
  FitRun run;
  EXPECT_THROW(run.fit(s, 0.0, -99.0, "NONE"), RunStop);
  EXPECT_NE(run.out.str().find("25000"), std::string::npos) << run.out.str();
}

}  // namespace
}  // namespace morvelan
