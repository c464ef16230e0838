// Plotting positions: Weibull positions of a systematic record, two- and
// three-threshold records (expected values computed by hand in a separate
// script with the single-precision quotient), stable ordering, capacities.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "plotpos/plotpos.h"
#include "support/run_stop.h"
#include "test_console.h"

namespace morvelan {
namespace {

using morvelan::test::Console;

TEST(PlotPositions, SystematicRecordGivesWeibullPositions) {
  Console con;
  const std::vector<double> x = {2.5, 1.0, 3.25, 2.0, 1.5, 2.75};
  const std::vector<double> xd(x.size(), -99.0);
  std::vector<double> pp(x.size(), -1.0);
  hirsch_stedinger_positions(con.ctx, static_cast<int>(x.size()), x, xd, pp);
  // Rank of each value among the six, so the k-th smallest gets k / 7.
  const std::vector<int> rank = {4, 1, 6, 3, 2, 5};
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(pp[i], rank[i] / 7.0) << i;
  EXPECT_TRUE(con.out.str().empty());
}

TEST(PlotPositions, HistoricalThresholdWithCensoredYears) {
  // Systematic record at threshold -99 (30 peaks, none reaching 5000), a
  // historical threshold of 5000 with floods 6000, 5000 (exactly at the
  // threshold: an exceedance) and 9000, and 20 years known to stay below it.
  Console con;
  const double hist = std::log10(5000.0);
  std::vector<double> x, xd;
  for (int i = 0; i < 30; ++i) {
    x.push_back(std::log10(200.0 + std::fmod(97.0 * i, 3000.0)));
    xd.push_back(-99.0);
  }
  const std::size_t first_flood = x.size();
  for (double q : {6000.0, 5000.0, 9000.0}) {
    x.push_back(std::log10(q));
    xd.push_back(hist);
  }
  const std::size_t first_censored = x.size();
  for (int i = 0; i < 20; ++i) {
    x.push_back(-99.0);
    xd.push_back(hist);
  }
  const int n = static_cast<int>(x.size());
  std::vector<double> pp(x.size(), -1.0);
  hirsch_stedinger_positions(con.ctx, n, x, xd, pp);

  // P(2) = single-precision 3/53; the systematic k-th smallest gets
  // (1 - P(2)) k/31, the floods (1 - P(2)) + P(2) k/4, the censored years
  // (1 - P(2)) k/21 in input order.
  std::vector<int> order(x.size());
  stable_order(std::span<const double>(x).first(30), 30, order);
  EXPECT_DOUBLE_EQ(pp[order[0]], 0.030432136308762334);
  EXPECT_DOUBLE_EQ(pp[order[1]], 0.060864272617524667);
  EXPECT_DOUBLE_EQ(pp[order[29]], 0.91296408926287009);
  EXPECT_DOUBLE_EQ(pp[first_flood + 1], 0.95754716917872429);  // 5000
  EXPECT_DOUBLE_EQ(pp[first_flood + 0], 0.97169811278581619);  // 6000
  EXPECT_DOUBLE_EQ(pp[first_flood + 2], 0.9858490563929081);   // 9000
  EXPECT_DOUBLE_EQ(pp[first_censored], 0.044923629789125355);
  EXPECT_DOUBLE_EQ(pp[first_censored + 19], 0.89847259578250704);

  // The threshold probabilities themselves.
  std::vector<double> p(kPlotPosMaxThresholds + 1), ppe(x.size()), ppc(x.size());
  const ThresholdCounts c = count_by_threshold(con.ctx, n, x, xd);
  ASSERT_EQ(c.m, 2);
  EXPECT_EQ(c.h[1], hist);
  EXPECT_EQ(c.h[2], 1e30);
  EXPECT_EQ(c.exceed.size(), 33u);
  EXPECT_EQ(c.a[0], 30);
  EXPECT_EQ(c.a[1], 3);
  EXPECT_EQ(c.b[0], 0);
  EXPECT_EQ(c.b[1], 50);
  EXPECT_TRUE(std::is_sorted(c.exceed.begin(), c.exceed.end()));
  threshold_positions(c, p, ppe, ppc);
  EXPECT_EQ(p[1], static_cast<double>(3.0f / 53.0f));
  EXPECT_NE(p[1], 3.0 / 53.0);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[2], 0.0);
}

TEST(PlotPositions, EmptyThresholdIntervalAndExceedanceAboveNextThreshold) {
  // Thresholds -99, 2 and 3. The only exceedance of threshold 2 lies above 3,
  // so the interval [2, 3) is empty and P(2) = P(3) = single-precision 2/11.
  Console con;
  const std::vector<double> x = {1.2, 1.9, 0.5, 1.4, 3.5, 1.0, 1.5, 3.2, 0.0, 0.1, 0.2};
  const std::vector<double> xd = {-99, -99, -99, -99, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0, 3.0};
  const int n = static_cast<int>(x.size());
  std::vector<double> pp(x.size(), -1.0);
  hirsch_stedinger_positions(con.ctx, n, x, xd, pp);
  const std::vector<double> expected = {
      0.32727272510528566,  // 1.2: 2nd of the systematic peaks, (1 - P) k/5
      0.65454545021057131,  // 1.9
      0.16363636255264283,  // 0.5
      0.49090908765792846,  // 1.4
      0.93939393758773804,  // 3.5: 2nd exceedance above 3, (1 - P) + P k/3
      0.27272727092107135,  // censored below 2, (1 - P) k/3, input order
      0.5454545418421427,
      0.87878787517547607,  // 3.2
      0.20454545319080353,  // censored below 3, (1 - P) k/4
      0.40909090638160706,
      0.61363635957241058};
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(pp[i], expected[i]) << i;
}

TEST(PlotPositions, CapacitiesEndTheRun) {
  Console con;
  {
    const int n = kPlotPosMaxObs + 1;
    std::vector<double> x(n, 1.0), xd(n, 0.0), pp(n);
    try {
      hirsch_stedinger_positions(con.ctx, n, x, xd, pp);
      FAIL() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status(), 1);
    }
    EXPECT_NE(con.out.str().find("10000"), std::string::npos);
    EXPECT_NE(con.out.str().find("10001"), std::string::npos);
  }
  // 199 distinct thresholds are accepted, 200 are not.
  for (int nt : {199, 200}) {
    con.out.str("");
    std::vector<double> x(nt), xd(nt), pp(nt, -1.0);
    for (int i = 0; i < nt; ++i) {
      xd[i] = 0.01 * i;
      x[i] = xd[i] + 0.5;
    }
    if (nt == 199) {
      hirsch_stedinger_positions(con.ctx, nt, x, xd, pp);
      EXPECT_TRUE(con.out.str().empty());
      EXPECT_TRUE(std::all_of(pp.begin(), pp.end(), [](double v) { return v > 0 && v < 1; }));
    } else {
      EXPECT_THROW(hirsch_stedinger_positions(con.ctx, nt, x, xd, pp), RunStop);
      EXPECT_NE(con.out.str().find("199"), std::string::npos);
    }
  }
  // A full-size record is accepted.
  con.out.str("");
  std::vector<double> x(kPlotPosMaxObs), xd(kPlotPosMaxObs, -99.0), pp(kPlotPosMaxObs);
  for (int i = 0; i < kPlotPosMaxObs; ++i) x[i] = std::sin(i);
  hirsch_stedinger_positions(con.ctx, kPlotPosMaxObs, x, xd, pp);
  EXPECT_DOUBLE_EQ(*std::min_element(pp.begin(), pp.end()), 1.0 / (kPlotPosMaxObs + 1));
}

TEST(Porder, StableAscendingPermutation) {
  struct Case {
    std::vector<double> values;
    std::vector<int> perm;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{1.0, 1.0, 2.0}, {0, 1, 2}},
      {{3.0, 2.0, 1.0, 0.0}, {3, 2, 1, 0}},
      {{2.0, 1.0, 2.0, 1.0, 2.0}, {1, 3, 0, 2, 4}},
      {{0.5, -1.0, 0.5, 0.5, -1.0, 7.0}, {1, 4, 0, 2, 3, 5}},
  };
  for (const auto& c : cases) {
    std::vector<int> perm(c.values.size(), -1);
    stable_order(c.values, static_cast<int>(c.values.size()), perm);
    EXPECT_EQ(perm, c.perm);
  }
  // Decreasing input of the full capacity.
  std::vector<double> v(kPlotPosMaxObs);
  for (int i = 0; i < kPlotPosMaxObs; ++i) v[i] = -std::floor(i / 3);
  std::vector<int> perm(v.size());
  stable_order(v, kPlotPosMaxObs, perm);
  EXPECT_EQ(perm[0], kPlotPosMaxObs - 1);  // the last group {9999} first
  EXPECT_EQ(perm[1], kPlotPosMaxObs - 4);  // then 9996, 9997, 9998
  EXPECT_EQ(perm[2], kPlotPosMaxObs - 3);
}

TEST(Shellsort, SortsInPlace) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> d(-20, 20);
  for (int n : {0, 1, 2, 7, 64, 1001}) {
    std::vector<double> v(n);
    for (auto& e : v) e = 0.25 * d(gen);
    std::vector<double> expected = v;
    std::sort(expected.begin(), expected.end());
    shellsort(v, n);
    EXPECT_EQ(v, expected) << n;
  }
}

}  // namespace
}  // namespace morvelan
