// Expected Moments Algorithm iteration. Reference values: exact rational
// sample moments (Python fractions) and the 40-digit EMA fixed point of an
// independent mpmath implementation (reference_values.py, EMA_SYST ...).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ema/p3est_ema.h"
#include "support/context.h"
#include "support/run_stop.h"
#include "test_console.h"

namespace morvelan {
namespace {

// The at-site fit: no regional skew.
const RegionalSkew kAtSite{RegionalSkewUse::none, 0.0, 0.0};

using morvelan::test::Console;

const std::vector<double> kSyst = {2.91, 3.12, 3.45, 2.77, 3.05, 3.30, 3.61, 2.98, 3.20, 3.88,
                                   3.02, 2.85, 3.15, 3.40, 3.25, 2.95, 3.55, 3.10, 3.70, 3.35};

struct Record {
  std::vector<double> ql, qu;
  int n() const { return static_cast<int>(ql.size()); }
  void exact(double x) {
    ql.push_back(x);
    qu.push_back(x);
  }
  void interval(double lo, double hi, int count) {
    for (int i = 0; i < count; ++i) {
      ql.push_back(lo);
      qu.push_back(hi);
    }
  }
};

// 20 systematic peaks, 8 years below 2.9, 3 historical floods and 40
// historical years below 3.9.
Record censored_record() {
  Record r;
  for (double x : kSyst) r.exact(x);
  r.interval(-99.0, 2.9, 8);
  for (double x : {4.1, 4.0, 3.95}) r.exact(x);
  r.interval(-99.0, 3.9, 40);
  return r;
}

Record systematic_record() {
  Record r;
  for (double x : kSyst) r.exact(x);
  return r;
}

TEST(P3estEma, ExactObservationsGiveBiasCorrectedSampleMomentsAtTheThirdIterate) {
  Console c;
  const Record r = systematic_record();
  P3Moments m;
  int it = 0;
  {
    const EmaFit fit = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, kAtSite);
    m = fit.moments;
    it = fit.iterations;
  }
  EXPECT_EQ(it, 3);
  EXPECT_NEAR(m.mean, 3.2295, 1e-14);
  EXPECT_NEAR(m.variance, 0.089436578947368421053, 1e-13 * 0.0894);
  EXPECT_NEAR(m.skew, 0.53471645992413865378, 1e-12);
  EXPECT_TRUE(c.out.str().empty());
}

// Iterates the expected-moments step (with the same regional weighting) from
// x until it stops moving, to compare the fixed point with the reference far
// below the iteration's own stopping tolerance.
P3Moments polish(Computation& ctx, const Record& r, P3Moments x, double xs, double gr, double yr,
                 EmaConstants constants = EmaConstants::all_observations) {
  std::vector<double> work(3 * r.ql.size());
  for (int k = 0; k < 3000; ++k) {
    P3Moments y = expected_moments_step(ctx, r.n(), r.ql, r.qu, x, work, constants);
    if (yr > 0.0) y.skew = (yr * y.skew + xs * gr) / (yr + xs);
    y.skew = skew_lower_bound(r.n(), r.ql, y);
    const bool done = iterate_distance(x, y) < 1e-30;
    x = y;
    if (done) break;
  }
  return x;
}

TEST(P3estEma, CensoredRecordConvergesToTheExpectedMomentsFixedPoint) {
  struct Case {
    double xs, gr, yr;
    EmaConstants constants;
    P3Moments want;
  } cases[] = {
      {1.0, 0.0, -99.0, EmaConstants::all_observations,
       {3.1135494921961388098, 0.16788649301220872991, 0.28118131483124646365}},
      {0.2, 0.6, 0.3, EmaConstants::all_observations,
       {3.1201396296516710455, 0.15460274936940948212, 0.50222684406265938657}},
      // The small-sample constants of the 23 exact observations instead of all 71.
      {1.0, 0.0, -99.0, EmaConstants::exact_observations,
       {3.115275093540179145, 0.1621592679995930205, 0.44478094596440311181}},
  };
  const Record r = censored_record();
  for (const Case& k : cases) {
    Console c;
    P3Moments m;
    int it = 0;
    {
      const EmaFit fit = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, k.xs, regional_skew_from_signed_mse(k.gr, k.yr), {k.constants});
      m = fit.moments;
      it = fit.iterations;
    }
    EXPECT_GT(it, 3);
    EXPECT_LT(it, 1000);
    // The stopping distance 1e-10 bounds the last step by 1e-5 s in the mean,
    // sqrt(1e-9) V in the variance and 1e-4 in the skew; with the contraction
    // of about 0.85 per step of this record the distance to the fixed point
    // is within 6 times that.
    const double s = std::sqrt(k.want.variance);
    EXPECT_NEAR(m.mean, k.want.mean, 6e-5 * s);
    EXPECT_NEAR(m.variance, k.want.variance, 6.0 * std::sqrt(1e-9) * k.want.variance);
    EXPECT_NEAR(m.skew, k.want.skew, 6e-4);
    // The fixed point itself satisfies the expected-moment equations.
    const P3Moments f = polish(c.ctx, r, m, k.xs, k.gr, k.yr, k.constants);
    EXPECT_NEAR(f.mean, k.want.mean, 1e-10 * s);
    EXPECT_NEAR(f.variance, k.want.variance, 1e-9 * k.want.variance);
    EXPECT_NEAR(f.skew, k.want.skew, 1e-9);
    EXPECT_TRUE(c.out.str().empty()) << c.out.str();
    // Taken to its fixed point the iteration itself reaches it, with more
    // iterates, where the standard stop is still outside these bounds.
    P3Moments fp;
    int fp_it = 0;
    {
      const EmaFit fit = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, k.xs, regional_skew_from_signed_mse(k.gr, k.yr), {k.constants, EmaConvergence::fixed_point});
      fp = fit.moments;
      fp_it = fit.iterations;
    }
    EXPECT_GT(fp_it, it);
    EXPECT_LT(fp_it, 1000);
    EXPECT_NEAR(fp.mean, k.want.mean, 1e-10 * s);
    EXPECT_NEAR(fp.variance, k.want.variance, 1e-9 * k.want.variance);
    EXPECT_NEAR(fp.skew, k.want.skew, 1e-9);
    EXPECT_GT(std::abs(m.skew - k.want.skew), 1e-9);
    EXPECT_TRUE(c.out.str().empty()) << c.out.str();
  }
}

// On a record of exact observations the first step is the fixed point: both
// rules stop at the same iterate with the same doubles.
TEST(P3estEma, FixedPointRuleOnExactObservationsStopsWhereTheStandardRuleDoes) {
  Record r;
  for (double x : {2.9, 3.1, 3.4, 3.0, 3.7, 2.8, 3.3}) r.exact(x);
  const RegionalSkew kAtSiteOnly{RegionalSkewUse::none, 0.0, 0.0};
  Console c;
  P3Moments standard, fixed;
  int standard_it = 0, fixed_it = 0;
  {
    const EmaFit fit = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, kAtSiteOnly);
    standard = fit.moments;
    standard_it = fit.iterations;
  }
  {
    const EmaFit fit = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, kAtSiteOnly, {EmaConstants::all_observations, EmaConvergence::fixed_point});
    fixed = fit.moments;
    fixed_it = fit.iterations;
  }
  EXPECT_EQ(standard_it, 3);
  EXPECT_EQ(fixed_it, 3);
  EXPECT_EQ(fixed.mean, standard.mean);
  EXPECT_EQ(fixed.variance, standard.variance);
  EXPECT_EQ(fixed.skew, standard.skew);
}

TEST(P3estEma, RegionalSkewRules) {
  const Record r = censored_record();
  Console c;
  P3Moments none1, none2, fixed, half;
  // No regional information: Gr and Xs have no influence.
  none1 = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, RegionalSkew{RegionalSkewUse::none, 0.0, 0.0}).moments;
  none2 = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 0.3, RegionalSkew{RegionalSkewUse::none, -0.7, 98.0}).moments;
  EXPECT_EQ(none1.mean, none2.mean);
  EXPECT_EQ(none1.variance, none2.variance);
  EXPECT_EQ(none1.skew, none2.skew);
  // Imposed: the regional skew replaces the at-site skew, whatever its MSE
  // (a variance of 98 or more is no longer read as "no regional skew").
  for (double mse : {0.0, 0.5, 97.9, 98.0, 1e4}) {
    fixed = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 0.2, RegionalSkew{RegionalSkewUse::imposed, 0.15, mse}).moments;
    EXPECT_EQ(fixed.skew, 0.15) << mse;
  }
  // Equal MSEs: the skew is the mean of the at-site skew at the fixed point
  // and the regional skew.
  const double gr = 0.9;
  half = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 0.25, RegionalSkew{RegionalSkewUse::weighted, gr, 0.25}).moments;
  std::vector<double> work(3 * r.ql.size());
  const P3Moments site = expected_moments_step(c.ctx, r.n(), r.ql, r.qu, half, work);
  EXPECT_NEAR(half.skew, 0.5 * (site.skew + gr), 2e-4);
  EXPECT_GT(half.skew, none1.skew + 0.2);
}

TEST(P3estEma, NoCarryOverBetweenCalls) {
  const Record a = censored_record();
  const Record b = systematic_record();
  P3Moments a1, b1, a2, b2;
  {
    Console c;
    a1 = fit_ema_moments(c.ctx, a.n(), a.ql, a.qu, 1.0, kAtSite).moments;
    b1 = fit_ema_moments(c.ctx, b.n(), b.ql, b.qu, 1.0, kAtSite).moments;
  }
  {
    Console c;
    b2 = fit_ema_moments(c.ctx, b.n(), b.ql, b.qu, 1.0, kAtSite).moments;
  }
  {
    Console c;
    a2 = fit_ema_moments(c.ctx, a.n(), a.ql, a.qu, 1.0, kAtSite).moments;
  }
  EXPECT_EQ(a1.mean, a2.mean);
  EXPECT_EQ(a1.variance, a2.variance);
  EXPECT_EQ(a1.skew, a2.skew);
  EXPECT_EQ(b1.mean, b2.mean);
  EXPECT_EQ(b1.variance, b2.variance);
  EXPECT_EQ(b1.skew, b2.skew);
}

TEST(Momsadj, SkewBounds) {
  const double nan = std::nan("");
  const std::vector<double> ql = {1.0, 2.0, 3.0};  // qmax = 3
  struct Case {
    P3Moments m;
    double want;
  } cases[] = {
      {{2.0, 1.0, 0.4}, 0.4},     // within the bounds
      {{2.0, 1.0, -1.0}, -1.0},   // 2 sqrt(V)/(M - qmax) = -2 does not bind
      {{2.0, 1.0, -1.8}, -1.41},  // the absolute floor
      {{2.0, 0.09, -1.0}, -0.6},  // the upper end falls on qmax: 2*0.3/(2-3)
      {{2.0, 0.09, nan}, -0.6},   // no skew: the larger bound
      {{2.0, 4.0, nan}, -1.41},
      {{2.0, nan, -1.0}, -1.0},   // a bound that is not a number is ignored
      // A mean at or above every lower bound: the upper end of any
      // left-skewed fit lies above qmax, so only the floor applies.
      {{3.0, 0.09, -1.3}, -1.3},
      {{3.5, 0.09, -1.3}, -1.3},
  };
  for (const Case& c : cases) {
    const double got = skew_lower_bound(3, ql, c.m);
    EXPECT_NEAR(got, c.want, 1e-15) << c.m.mean << " " << c.m.variance << " " << c.m.skew;
  }
}

TEST(DistP3, WeightsOfTheThreeTerms) {
  // (0.1)^2/0.5 + (0.2)^2/(10*0.25) + (0.3)^2/100
  EXPECT_NEAR(iterate_distance({1.1, 0.7, 0.5}, {1.0, 0.5, 0.2}), 0.02 + 0.016 + 0.0009, 1e-16);
  EXPECT_EQ(iterate_distance({1.0, 0.5, 0.2}, {1.0, 0.5, 0.2}), 0.0);
}

TEST(P3estEma, SlowIterationIsDampedAfterOneThousandIterates) {
  // Five peaks and a hundred years below 3.4: the iteration cycles slowly.
  Record r;
  for (double x : {3.5, 3.6, 3.8, 3.55, 3.7}) r.exact(x);
  r.interval(-99.0, 3.4, 100);
  Console c;
  P3Moments m;
  int it = 0;
  {
    const EmaFit fit = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, kAtSite);
    m = fit.moments;
    it = fit.iterations;
  }
  ASSERT_GT(it, 1000);
  std::istringstream lines(c.out.str());
  std::string line;
  int count = 0, first_i = 0;
  while (std::getline(lines, line)) {
    const int group = count % 4;
    if (group == 0) {
      ASSERT_EQ(line.rfind(" (EMA): Convergence criteria not met, i = ", 0), 0u) << line;
      if (count == 0) first_i = std::stoi(line.substr(42));
    } else if (group == 1) {
      EXPECT_EQ(line, "  -- Cycling likely: Correction implemented");
    } else {
      ASSERT_EQ(line.size(), 20u) << line;
      EXPECT_EQ(line.substr(0, 10), " -- M_{i} ");
      EXPECT_EQ(line[16], '.');
    }
    ++count;
  }
  EXPECT_EQ(first_i, 1001);
  EXPECT_EQ(count, 12 * (it - 1000));  // four lines per component and iterate
}

TEST(P3estEma, IterationWithoutConvergenceDumpsItsHistoryAndEndsTheRun) {
  // Identical peaks: zero variance, so the distance is never a number and
  // the iteration runs to its last iterate.
  Record r;
  for (int i = 0; i < 5; ++i) r.exact(2.5);
  Console c;
  P3Moments m;
  try {
    m = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, kAtSite).moments;
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status(), 1);
  }
  const std::string& text = c.out.str();
  const std::size_t at = text.find("  failure to converge in p3_mom\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream dump(text.substr(at));
  std::string line;
  std::getline(dump, line);
  std::vector<int> iterates;
  while (std::getline(dump, line)) {
    std::istringstream fields(line);
    int i = 0;
    double mean = 0.0;
    fields >> i >> mean;
    iterates.push_back(i);
    if (i >= 2) {
      EXPECT_EQ(mean, 2.5) << line;
    }
  }
  std::vector<int> want;
  for (int i = 1; i <= 10; ++i) want.push_back(i);
  for (int i = 19991; i <= 20001; ++i) want.push_back(i);
  EXPECT_EQ(iterates, want);
}

// The constants of the exact observations, k/(k-1) and k^2/((k-1)(k-2)), are
// not finite for k = 1 or 2: such a sample ends the run with a message
// naming the count. Without exact observations they correct nothing, and
// with the constants of all observations the same samples fit.
TEST(P3estEma, ExactCountConstantsNeedThreeExactObservationsOrNone) {
  const RegionalSkew kAtSiteOnly{RegionalSkewUse::none, 0.0, 0.0};
  for (int exact = 0; exact <= 3; ++exact) {
    Record r;
    r.interval(-99.0, 2.6, 4);
    r.interval(2.6, 3.0, 6);
    r.interval(3.0, 3.4, 5);
    r.interval(3.4, 4.5, 2);
    for (int i = 0; i < exact; ++i) r.exact(2.9 + 0.2 * i);
    Console all;
    P3Moments m;
    m = fit_ema_moments(all.ctx, r.n(), r.ql, r.qu, 1.0, kAtSiteOnly, {EmaConstants::all_observations}).moments;
    EXPECT_TRUE(std::isfinite(m.skew)) << exact;
    Console c;
    if (exact == 1 || exact == 2) {
      try {
        m = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, kAtSiteOnly, {EmaConstants::exact_observations}).moments;
        ADD_FAILURE() << "no stop with " << exact << " exact observations";
      } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status(), 1);
        EXPECT_NE(c.out.str().find("need at least 3 of them; exact observations: " + std::to_string(exact)),
                  std::string::npos)
            << c.out.str();
        EXPECT_NE(std::string(stop.hint()).find("EMA_CONSTANTS ALL"), std::string::npos);
      }
    } else {
      m = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, kAtSiteOnly, {EmaConstants::exact_observations}).moments;
      EXPECT_TRUE(std::isfinite(m.mean) && std::isfinite(m.variance) && std::isfinite(m.skew)) << exact;
    }
  }
}

TEST(P3estEma, MoreThanTheCapacityEndsTheRunInTheFirstStep) {
  Record r;
  for (int i = 0; i < kEmaMaxObservations + 1; ++i) r.exact(3.0 + 0.001 * (i % 97));
  Console c;
  P3Moments m;
  try {
    m = fit_ema_moments(c.ctx, r.n(), r.ql, r.qu, 1.0, kAtSite).moments;
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_EQ(c.out.str().rfind(" (moms_p3): sample size too large ", 0), 0u) << c.out.str();
    EXPECT_NE(c.out.str().find("25001"), std::string::npos);
  }
  // An empty sample is refused rather than read out of bounds.
  Console c0;
  try {
    m = fit_ema_moments(c0.ctx, 0, r.ql, r.qu, 1.0, kAtSite).moments;
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_NE(c0.out.str().find("no observations"), std::string::npos);
  }
  // At the capacity the fit runs.
  r.ql.pop_back();
  r.qu.pop_back();
  Console c2;
  m = fit_ema_moments(c2.ctx, r.n(), r.ql, r.qu, 1.0, kAtSite).moments;
  EXPECT_NEAR(m.mean, 3.048, 0.001);
}

}  // namespace
}  // namespace morvelan
