// Low-outlier screening by method code: recoding rules, the single
// Grubbs-Beck threshold against sample moments computed here, the multiple
// Grubbs-Beck threshold on a record with planted low floods and small
// samples.
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowout/lowout.h"
#include "numerics/normal.h"
#include "p3/p3.h"
#include "support/computation.h"

namespace morvelan {
namespace {

ObservationType type_of(const std::string& t) {
  return t == "Syst" ? ObservationType::systematic
         : t == "Hist" ? ObservationType::historic
                       : ObservationType::censored;
}

LowOutlierMethod method_of(const std::string& code) {
  if (code == "NONE") return LowOutlierMethod::none;
  if (code == "FIXE") return LowOutlierMethod::fixed;
  if (code == "GBT " || code == "GBT") return LowOutlierMethod::grubbs_beck;
  return LowOutlierMethod::multiple_grubbs_beck;
}

struct Record {
  std::vector<double> ql, qu, tl, tu;
  std::vector<ObservationType> dtype;
  void add(double lo, double hi, double tlo, double thi, const char* type) {
    ql.push_back(lo);
    qu.push_back(hi);
    tl.push_back(tlo);
    tu.push_back(thi);
    dtype.push_back(type_of(type));
  }
  void add_exact(double v, const char* type = "Syst", double tlo = -99.0) {
    add(v, v, tlo, 99.0, type);
  }
  int n() const { return static_cast<int>(ql.size()); }
};

struct Screen {
  std::ostringstream out;
  Computation ctx{&out};
  LowOutlierMethod method;
  LowOutlierResult state;
  Record r;  // screened copy

  explicit Screen(const std::string& code) : method(method_of(code)) {}
  void run(const Record& in, double lothresh = -99.0) {
    r = in;
    state = screen_low_outliers(ctx, {method, lothresh}, {in.ql, in.qu, in.tl, in.tu, in.dtype},
                   {r.ql, r.qu, r.tl, r.tu});
  }
};

// Log10 values at the Blom normal scores of a sample of n.
std::vector<double> scores(int n, double mu, double sd) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(mu + sd * normal_quantile((i - 0.375) / (n + 0.25)));
  return v;
}

Record mixed_record() {
  Record rec;
  for (double v : {2.1, 1.7, 2.6, 2.4, 1.9, 2.2, 3.0}) rec.add_exact(v);
  rec.add_exact(3.4, "Hist", 3.2);
  rec.add(-99.0, 3.2, 3.2, 99.0, "Cens");  // a year known to stay below 3.2
  rec.add_exact(-99.0);                   // a zero flow
  rec.add(1.5, 1.8, std::numeric_limits<double>::quiet_NaN(), 99.0, "Syst");  // an interval
  return rec;
}

TEST(Gbtest, NoneCopiesEverythingAndCollectsNoPeaks) {
  Screen s("NONE");
  const Record in = mixed_record();
  s.run(in);
  EXPECT_FALSE(s.state.gbcrit);  // no threshold
  EXPECT_FALSE(s.state.gbthresh);
  EXPECT_EQ(s.state.nlow, 0);
  EXPECT_TRUE(s.state.qs.empty());
  EXPECT_TRUE(s.state.pvalues.empty());
  EXPECT_EQ(s.r.ql, in.ql);
  EXPECT_EQ(s.r.qu, in.qu);
  EXPECT_EQ(s.r.tu, in.tu);
  for (int j = 0; j < in.n(); ++j) {
    EXPECT_EQ(s.r.tl[j], std::isnan(in.tl[j]) ? -99.0 : std::max(in.tl[j], -99.0)) << j;
  }
  EXPECT_TRUE(s.out.str().empty());
}

TEST(Gbtest, FixedThreshold) {
  const Record in = mixed_record();
  {
    // Above every upper bound: everything becomes (-6, T), thresholds raised to T.
    Screen s("FIXE");
    s.run(in, 5.0);
    EXPECT_EQ(s.state.nlow, in.n());
    EXPECT_EQ(s.state.gbcrit, 5.0);
    EXPECT_EQ(s.state.gbthresh, 5.0);
    for (int j = 0; j < in.n(); ++j) {
      EXPECT_EQ(s.r.ql[j], -6.0);
      EXPECT_EQ(s.r.qu[j], 5.0);
      EXPECT_EQ(s.r.tl[j], 5.0);
      EXPECT_EQ(s.r.tu[j], in.tu[j]);
    }
  }
  {
    // Recoded strictly below T: the value equal to T stays, the zero flow,
    // the interval and the values below are recoded.
    Screen s("FIXE");
    s.run(in, 2.1);
    EXPECT_EQ(s.state.nlow, 4);  // 1.7, 1.9, the zero flow, the interval (1.5, 1.8)
    EXPECT_EQ(s.state.recoded, (std::vector<int>{1, 4, 9, 10}));
    EXPECT_EQ(s.r.ql[0], 2.1);   // equal to T: kept
    EXPECT_EQ(s.r.ql[1], -6.0);
    EXPECT_EQ(s.r.qu[1], 2.1);
    EXPECT_EQ(s.r.ql[9], -6.0);
    EXPECT_EQ(s.r.qu[10], 2.1);
    EXPECT_EQ(s.r.tl[10], 2.1);  // NaN threshold replaced by T
    EXPECT_EQ(s.r.tl[7], 3.2);   // higher thresholds kept
  }
  {
    // No LOTHRESH: the reader's 1e-99 arrives as -99 and nothing is recoded.
    Screen s("FIXE");
    s.run(in, -99.0);
    EXPECT_EQ(s.state.nlow, 0);
    EXPECT_TRUE(s.state.recoded.empty());
    EXPECT_EQ(s.r.ql, in.ql);
    EXPECT_EQ(s.r.qu, in.qu);
  }
  {
    // A threshold below 1e-6 recodes the zero flow without inverting its
    // interval: it keeps its own lower bound.
    Screen s("FIXE");
    s.run(in, -8.0);
    EXPECT_EQ(s.state.nlow, 1);
    EXPECT_EQ(s.state.recoded, std::vector<int>{9});
    EXPECT_EQ(s.r.ql[9], -99.0);
    EXPECT_EQ(s.r.qu[9], -8.0);
  }
}

TEST(Gbtest, SingleGrubbsBeckThreshold) {
  // Systematic records only, so the EMA moments are the sample mean and the
  // unbiased sample variance; K from the Bulletin 17B formula with its
  // coefficients 3.345, 0.9043 and 0.4046 as single-precision values
  // (computed apart in Python: 1.731580953238507 and 2.384700706573857,
  // against 1.7315808981 and 2.3847006411 with the double literals, so the
  // tolerance below tells the two apart).
  struct Case {
    int c;
    double k;
  };
  for (const Case& cs : {Case{6, 1.731580953238507}, Case{20, 2.384700706573857}}) {
    Record in;
    std::vector<double> v = scores(cs.c - 1, 2.5, 0.3);
    v.push_back(0.9);  // one low flood
    std::vector<double> order = {v.back()};
    for (std::size_t i = 0; i + 1 < v.size(); ++i) in.add_exact(v[i]);
    in.add_exact(0.9);
    double mean = 0.0;
    for (double x : v) mean += x;
    mean /= cs.c;
    double ss = 0.0;
    for (double x : v) ss += (x - mean) * (x - mean);
    const double sd = std::sqrt(ss / (cs.c - 1));
    const double crit = mean - cs.k * sd;

    Screen s("GBT");  // stored as "GBT " by the reader; compared blank-padded
    s.run(in);
    EXPECT_NEAR(cs.k, cs.c == 6 ? 1.73158 : 2.38470, 5e-6);
    ASSERT_TRUE(s.state.gbcrit);
    EXPECT_NEAR(*s.state.gbcrit, crit, 2e-10 * sd) << cs.c;
    ASSERT_GT(*s.state.gbcrit, 0.9);
    ASSERT_LT(*s.state.gbcrit, v[0]);
    EXPECT_EQ(s.state.gbthresh, v[0]);  // the smallest retained peak
    EXPECT_EQ(s.state.nlow, 1);
    EXPECT_EQ(s.r.ql.back(), -6.0);
    EXPECT_EQ(s.r.qu.back(), v[0]);
    EXPECT_EQ(s.r.tl.back(), *s.state.gbcrit);
    ASSERT_EQ(static_cast<int>(s.state.qs.size()), cs.c);
    EXPECT_NEAR(s.state.qs[0], std::pow(10.0, 0.9), 1e-9);
    EXPECT_TRUE(std::is_sorted(s.state.qs.begin(), s.state.qs.end()));
    ASSERT_EQ(s.state.pvalues.size(), s.state.qs.size());
    EXPECT_FALSE(s.state.pvalues[0]);  // only the multiple test computes p-values
  }
}

TEST(Gbtest, SingleGrubbsBeckWithEverySystematicPeakBelowTheCriticalValue) {
  // Many large historical floods lift the record's mean so far that the
  // critical value exceeds every systematic peak: the recoded intervals are
  // then bounded by the critical value.
  Record in;
  const std::vector<double> sys = {1.0, 1.1, 1.2, 1.3, 1.4, 1.5};
  for (double v : sys) in.add_exact(v);
  for (int i = 0; i < 50; ++i) in.add_exact(5.0 + 0.01 * i, "Hist", 4.9);
  double mean = 0.0;
  for (double v : in.ql) mean += v;
  mean /= in.n();
  double ss = 0.0;
  for (double v : in.ql) ss += (v - mean) * (v - mean);
  const double crit = mean - 1.73158 * std::sqrt(ss / (in.n() - 1));
  ASSERT_GT(crit, 1.5);
  Screen s("GBT ");
  s.run(in);
  ASSERT_TRUE(s.state.gbcrit);
  EXPECT_NEAR(*s.state.gbcrit, crit, 1e-4);
  EXPECT_EQ(s.state.gbthresh, s.state.gbcrit);
  EXPECT_EQ(s.state.nlow, 6);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(s.r.qu[j], *s.state.gbcrit);
}

TEST(Gbtest, FewerThanSixSystematicPeaks) {
  for (const char* code : {"GBT ", "MGBT"}) {
    Record in;
    for (double v : {2.0, 2.2, 2.4, 0.5, 2.3}) in.add_exact(v);
    in.add_exact(3.5, "Hist", 3.0);
    in.add(2.6, 2.8, -99.0, 99.0, "Syst");  // an interval: not a point peak
    Screen s(code);
    s.run(in);
    EXPECT_EQ(s.out.str(), std::string(" inadequate data for grubbs-beck test") + "           5\n");
    EXPECT_FALSE(s.state.gbcrit);  // no threshold
    EXPECT_FALSE(s.state.gbthresh);
    EXPECT_EQ(s.state.nlow, 0);
    EXPECT_EQ(s.state.qs.size(), 5u);
    for (const auto& p : s.state.pvalues) EXPECT_FALSE(p);  // none computed
    EXPECT_EQ(s.r.ql, in.ql);
    EXPECT_EQ(s.r.qu, in.qu);
  }
}

TEST(Gbtest, MultipleGrubbsBeckWithTieAtTheThreshold) {
  // 30 systematic peaks at normal scores (log10 mean 3, sd 0.25), two planted
  // low floods 8 and 6 standard deviations below the mean, and a second peak
  // equal to the smallest score; a historical flood and a censored year
  // below the threshold, which the test does not see but the recoding does.
  const std::vector<double> v = scores(30, 3.0, 0.25);
  Record in;
  for (double x : v) in.add_exact(x);
  in.add_exact(1.0);
  in.add_exact(1.5);
  in.add_exact(v[0]);
  in.add_exact(2.0, "Hist", 1.9);
  in.add(-99.0, 2.3, 2.3, 99.0, "Cens");
  in.add_exact(4.0, "Hist", 3.9);
  Screen s("MGBT");
  s.run(in);
  ASSERT_EQ(s.state.qs.size(), 33u);
  ASSERT_EQ(s.state.pvalues.size(), 33u);
  EXPECT_EQ(s.state.gbcrit, v[0]);
  EXPECT_EQ(s.state.gbthresh, v[0]);
  // The two planted floods and the two non-systematic years below v[0]; the
  // tied peaks at the threshold stay.
  EXPECT_EQ(s.state.nlow, 4);
  EXPECT_EQ(s.r.ql[0], v[0]);
  EXPECT_EQ(s.r.ql[32], v[0]);
  EXPECT_EQ(s.r.ql[30], -6.0);
  EXPECT_EQ(s.r.qu[30], v[0]);
  EXPECT_EQ(s.r.qu[34], v[0]);
  EXPECT_EQ(s.r.tl[35], 3.9);
  EXPECT_EQ(s.r.tl[0], v[0]);
  // A Monte Carlo of the statistic for this sample gives the p-values
  // 0.0002, 0.0000, 0.213, 0.044, 0.127, then rising to 0.39: the count stops
  // at 2 because candidate 3 is above the 10 % level.
  // The first half of the candidates have p-values; the rest none.
  for (int k = 0; k < 16; ++k) ASSERT_TRUE(s.state.pvalues[k]) << k;
  EXPECT_LT(*s.state.pvalues[0], 0.01);
  EXPECT_LT(*s.state.pvalues[1], 0.01);
  EXPECT_NEAR(*s.state.pvalues[2], 0.213, 0.02);
  EXPECT_NEAR(*s.state.pvalues[3], 0.044, 0.01);
  for (int k = 4; k < 16; ++k) EXPECT_GT(*s.state.pvalues[k], 0.10) << k;
  for (int k = 16; k < 33; ++k) EXPECT_FALSE(s.state.pvalues[k]) << k;
  EXPECT_NEAR(s.state.qs[0], 10.0, 1e-12);
  EXPECT_TRUE(std::is_sorted(s.state.qs.begin(), s.state.qs.end()));

  // Without every p-value in full: the same screening, and the report's
  // lines (the four recoded years and the next peak, beyond the test's own
  // count of 2) hold the full integrals; later candidates are estimates.
  Record quick = in;
  const LowOutlierResult q =
      screen_low_outliers(s.ctx, {LowOutlierMethod::multiple_grubbs_beck, -99.0, 0.0, 1, false},
             {in.ql, in.qu, in.tl, in.tu, in.dtype}, {quick.ql, quick.qu, quick.tl, quick.tu});
  EXPECT_EQ(q.nlow, s.state.nlow);
  EXPECT_EQ(q.gbcrit, s.state.gbcrit);
  EXPECT_EQ(quick.ql, s.r.ql);
  EXPECT_EQ(quick.qu, s.r.qu);
  EXPECT_EQ(quick.tl, s.r.tl);
  ASSERT_EQ(q.pvalue_estimated.size(), 33u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(q.pvalues[k], s.state.pvalues[k]) << k;
    EXPECT_EQ(q.pvalue_estimated[k], 0) << k;
  }
  int estimated = 0;
  for (int k = 5; k < 16; ++k) {
    estimated += q.pvalue_estimated[k];
    ASSERT_TRUE(q.pvalues[k]) << k;
    EXPECT_NEAR(*q.pvalues[k], *s.state.pvalues[k], 1e-4) << k;
  }
  EXPECT_GT(estimated, 0);
  for (int k = 16; k < 33; ++k) EXPECT_EQ(q.pvalue_estimated[k], 0) << k;
}

TEST(Gbtest, OutputsMayShareStorageWithInputs) {
  Record in = mixed_record();
  const Record orig = in;
  std::ostringstream out;
  Computation ctx(&out);
  const LowOutlierResult state = screen_low_outliers(ctx, {LowOutlierMethod::fixed, 2.1},
                                        {in.ql, in.qu, in.tl, in.tu, in.dtype}, {in.ql, in.qu, in.tl, in.tu});
  EXPECT_EQ(state.nlow, 4);
  EXPECT_EQ(in.ql[1], -6.0);
  EXPECT_EQ(in.qu[1], 2.1);
  EXPECT_EQ(in.ql[0], orig.ql[0]);
  EXPECT_EQ(in.qu[7], orig.qu[7]);
}

}  // namespace
}  // namespace morvelan
