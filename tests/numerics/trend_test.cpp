// Trend and change-point statistics against hand computations on small
// samples (S over every pair, the tie-corrected variance, tau-b, Pettitt's
// U_t over every split, the sorted pairwise slopes), against records whose
// answer is known by construction (a linear trend, a step change, a
// shuffled trend), and Sen's slope of long series (the sampled bracket)
// against the median of every slope computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numerics/trend.h"
#include "support/task_pool.h"

using namespace morvelan;

namespace {

std::vector<int> years(int first, std::size_t n) {
  std::vector<int> t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = first + static_cast<int>(i);
  return t;
}

// A fixed sequence of small disturbances in [-1, 1).
std::vector<double> noise(std::size_t n, unsigned seed) {
  std::vector<double> e(n);
  unsigned s = seed;
  for (double& v : e) {
    s = s * 1103515245u + 12345u;
    v = static_cast<double>((s >> 8) % 20001u) / 10000.0 - 1.0;
  }
  return e;
}

}  // namespace

// x = 3 1 4 2 5. Signs of later minus earlier: from 3: - + - + (0), from 1:
// + + + (3), from 4: - + (0), from 2: + (1): S = 4; no ties, variance
// 5*4*15/18; tau = 4/10. U_t: 0, -4, -2, -4 -> K = 4 at t = 2, p = 2
// exp(-6*16/150) > 1 -> 1. Slopes sorted: -2 -2 -1/3 .5 .5 .5 .5 4/3 3 3.
TEST(TrendStatistics, HandComputedUntiedSample) {
  const std::vector<double> x = {3, 1, 4, 2, 5};
  const MannKendallStatistics mk = mann_kendall(x);
  EXPECT_EQ(mk.s, 4);
  EXPECT_DOUBLE_EQ(mk.variance, 300.0 / 18.0);
  EXPECT_DOUBLE_EQ(mk.z, 3.0 / std::sqrt(300.0 / 18.0));
  EXPECT_NEAR(mk.p_value, std::erfc(3.0 / std::sqrt(300.0 / 18.0) / std::sqrt(2.0)), 1e-15);
  ASSERT_TRUE(mk.tau.has_value());
  EXPECT_DOUBLE_EQ(*mk.tau, 0.4);
  const PettittStatistics p = pettitt(x);
  EXPECT_EQ(p.k, 4);
  EXPECT_EQ(p.index, 2);
  EXPECT_EQ(p.p_value, 1.0);
  EXPECT_DOUBLE_EQ(sen_slope(years(1, 5), x), 0.5);
}

// x = 2 2 1 3 2 3. S: from 2: 0 - + 0 + (1), from 2: - + 0 + (1), from 1:
// + + + (3), from 3: - 0 (-1), from 2: + (1) -> 5. Ties: three 2s, two 3s:
// variance (6*5*17 - 3*2*11 - 2*1*9)/18 = 426/18; tau-b = 5/sqrt(15*(15-4)).
// Mid-ranks 3 3 1 5.5 3 5.5: U_t = 2 W_t - 7 t = -1, -2, -7, -3, -4 -> K = 7
// at t = 3, p = 2 exp(-6*49/252). Slopes sorted: -1 -1 -.5 0 0 0 0 .2 .25
// 1/3 .5 .5 2/3 1 2 -> median 0.2.
TEST(TrendStatistics, HandComputedTiedSample) {
  const std::vector<double> x = {2, 2, 1, 3, 2, 3};
  const MannKendallStatistics mk = mann_kendall(x);
  EXPECT_EQ(mk.s, 5);
  EXPECT_DOUBLE_EQ(mk.variance, 426.0 / 18.0);
  EXPECT_DOUBLE_EQ(mk.z, 4.0 / std::sqrt(426.0 / 18.0));
  ASSERT_TRUE(mk.tau.has_value());
  EXPECT_DOUBLE_EQ(*mk.tau, 5.0 / std::sqrt(15.0 * 11.0));
  const PettittStatistics p = pettitt(x);
  EXPECT_EQ(p.k, 7);
  EXPECT_EQ(p.index, 3);
  EXPECT_DOUBLE_EQ(p.p_value, 2.0 * std::exp(-6.0 * 49.0 / 252.0));
  EXPECT_DOUBLE_EQ(sen_slope(years(1, 6), x), 0.2);
  // A falling series: S and z change sign, the continuity correction too.
  const std::vector<double> down = {3, 2, 3, 1, 2, 2};
  const MannKendallStatistics md = mann_kendall(down);
  EXPECT_EQ(md.s, -5);
  EXPECT_DOUBLE_EQ(md.z, -4.0 / std::sqrt(426.0 / 18.0));
}

TEST(TrendStatistics, ConstantSeriesHasNoTrendAndNoTau) {
  const std::vector<double> x(12, 7.0);
  const MannKendallStatistics mk = mann_kendall(x);
  EXPECT_EQ(mk.s, 0);
  EXPECT_EQ(mk.variance, 0.0);
  EXPECT_EQ(mk.z, 0.0);
  EXPECT_EQ(mk.p_value, 1.0);
  EXPECT_FALSE(mk.tau.has_value());
  EXPECT_EQ(pettitt(x).k, 0);
  EXPECT_EQ(sen_slope(years(1900, 12), x), 0.0);
}

// Records whose answers are known: a linear trend (every slope the same), a
// step change after the 30th year, the trend's values shuffled.
TEST(TrendStatistics, TrendStepAndShuffledRecords) {
  const std::size_t n = 60;
  const std::vector<int> t = years(1951, n);
  std::vector<double> linear(n), step(n);
  const std::vector<double> e = noise(n, 7u);
  for (std::size_t i = 0; i < n; ++i) {
    linear[i] = 1000.0 + 25.0 * static_cast<double>(i);
    step[i] = (i < 30 ? 1000.0 : 1600.0) + 200.0 * e[i];
  }
  const MannKendallStatistics ml = mann_kendall(linear);
  EXPECT_EQ(ml.s, static_cast<long long>(n * (n - 1) / 2));
  EXPECT_DOUBLE_EQ(*ml.tau, 1.0);
  EXPECT_LT(ml.p_value, 1e-10);
  EXPECT_DOUBLE_EQ(sen_slope(t, linear), 25.0);

  const PettittStatistics ps = pettitt(step);
  EXPECT_EQ(ps.index, 30);  // the change follows the 30th year, 1980
  EXPECT_EQ(ps.k, 30 * 30);  // every later value exceeds every earlier one
  EXPECT_LT(ps.p_value, 1e-5);
  EXPECT_LT(mann_kendall(step).p_value, 0.05);

  // The same values in a fixed shuffled order: neither test finds anything.
  std::vector<double> shuffled = linear;
  const std::vector<double> order = noise(n, 11u);
  std::vector<std::size_t> idx(n);
  for (std::size_t i = 0; i < n; ++i) idx[i] = i;
  std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return order[a] < order[b]; });
  for (std::size_t i = 0; i < n; ++i) shuffled[i] = linear[idx[i]];
  EXPECT_GT(mann_kendall(shuffled).p_value, 0.05);
  EXPECT_GT(pettitt(shuffled).p_value, 0.05);
  EXPECT_LT(std::fabs(sen_slope(t, shuffled)), 10.0);
}

// Long series take the sampled bracket: the slope is still the exact median
// of every pairwise slope (odd and even numbers of pairs, ties, a trend).
TEST(TrendStatistics, SenSlopeOfLongSeriesIsTheExactMedian) {
  for (const std::size_t n : {std::size_t{2000}, std::size_t{2002}}) {
    const std::vector<int> t = years(1, n);
    const std::vector<double> e = noise(n, static_cast<unsigned>(n));
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::round(50.0 * e[i]) + 0.01 * static_cast<double>(i);
    std::vector<double> all;
    all.reserve(n * (n - 1) / 2);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) all.push_back((x[j] - x[i]) / static_cast<double>(t[j] - t[i]));
    std::sort(all.begin(), all.end());
    const std::size_t m = all.size();
    const double median = m % 2 == 1 ? all[m / 2] : 0.5 * (all[m / 2 - 1] + all[m / 2]);
    EXPECT_EQ(sen_slope(t, x), median) << n;
    // The pass over the pairs on several threads: a pool's, and threads of
    // its own.
    TaskPool pool(3);
    EXPECT_EQ(sen_slope(t, x, &pool, 4), median) << n;
    EXPECT_EQ(sen_slope(t, x, nullptr, 3), median) << n;
  }
  // Years with gaps and values in inexact steps (tenths, thirds): many
  // slopes equal, or within rounding of each other and of the bracket's ends.
  {
    const std::size_t n = 2001;
    std::vector<int> t(n);
    std::vector<double> x(n);
    const std::vector<double> e = noise(n, 11u);
    for (std::size_t i = 0; i < n; ++i) {
      t[i] = 1 + static_cast<int>(i + i / 5);
      x[i] = 0.1 * std::round(10.0 * e[i]) + static_cast<double>(i % 7) / 3.0;
    }
    std::vector<double> all;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) all.push_back((x[j] - x[i]) / static_cast<double>(t[j] - t[i]));
    std::sort(all.begin(), all.end());
    const std::size_t m = all.size();
    EXPECT_EQ(sen_slope(t, x), m % 2 == 1 ? all[m / 2] : 0.5 * (all[m / 2 - 1] + all[m / 2]));
  }
  // Mostly equal values: most slopes are 0, counted, not held.
  const std::size_t n = 2000;
  const std::vector<int> t = years(1, n);
  const std::vector<double> e = noise(n, 5u);
  std::vector<double> x(n, 0.0);
  for (std::size_t i = 0; i < n; i += 9) x[i] = 100.0 + 100.0 * e[i];
  std::vector<double> all;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) all.push_back((x[j] - x[i]) / static_cast<double>(t[j] - t[i]));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(sen_slope(t, x), 0.5 * (all[all.size() / 2 - 1] + all[all.size() / 2]));
}

// The counting selection (the fallback of the sampled bracket) gives the
// slope of any rank whatever guide values it is given.
TEST(TrendStatistics, CountingSelectionGivesEveryRank) {
  const std::size_t n = 120;
  const std::vector<int> t = years(1900, n);
  const std::vector<double> e = noise(n, 3u);
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = std::round(20.0 * e[i]) + 0.3 * static_cast<double>(i % 17);
  std::vector<double> all;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) all.push_back((x[j] - x[i]) / static_cast<double>(t[j] - t[i]));
  std::vector<double> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<double> none;
  const std::vector<double> few = {all[5], all[77], all[300], all[1000], all[4000]};
  const std::vector<double> far = {1e6, -1e6};
  const std::vector<const std::vector<double>*> guides = {&none, &few, &far, &all};
  for (const std::vector<double>* guide : guides)
    for (const std::size_t r : {std::size_t{0}, std::size_t{1}, sorted.size() / 3, sorted.size() / 2, sorted.size() - 1})
      EXPECT_EQ(sen_slope_by_counting(t, x, *guide, r), sorted[r]) << r << " guide of " << guide->size();
}

namespace {

// Every pairwise slope as the division rounds it, in ascending order.
std::vector<double> every_slope(const std::vector<int>& t, const std::vector<double>& x) {
  std::vector<double> all;
  all.reserve(x.size() * (x.size() - 1) / 2);
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = i + 1; j < x.size(); ++j)
      all.push_back((x[j] - x[i]) / static_cast<double>(static_cast<long long>(t[j]) - t[i]));
  std::sort(all.begin(), all.end());
  return all;
}

double median_of(const std::vector<double>& sorted) {
  const std::size_t m = sorted.size();
  return m % 2 == 1 ? sorted[m / 2] : 0.5 * (sorted[m / 2 - 1] + sorted[m / 2]);
}

struct AwkwardSeries {
  const char* name;
  std::vector<int> t;
  std::vector<double> x;
};

// Records whose slopes tie, nearly tie or round awkwardly, of n points.
std::vector<AwkwardSeries> awkward_series(std::size_t n) {
  const std::vector<double> e = noise(n, static_cast<unsigned>(n) * 7u + 1u);
  const std::vector<int> t = years(1901, n);
  std::vector<int> gaps(n);
  for (std::size_t i = 0; i < n; ++i) gaps[i] = -3000 + static_cast<int>(3 * i + (i * i) % 3);
  std::vector<AwkwardSeries> out;
  const auto add = [&](const char* name, const std::vector<int>& times, auto value) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = value(i, e[i]);
    out.push_back({name, times, x});
  };
  const auto d = [](std::size_t i) { return static_cast<double>(i); };
  add("whole flows, many ties", t, [](std::size_t, double v) { return std::round(40.0 * v) + 100.0; });
  add("tenths and thirds, years with gaps", gaps,
      [&](std::size_t i, double v) { return 0.1 * std::round(10.0 * v) + d(i % 7) / 3.0; });
  add("linear trend in whole numbers", t, [&](std::size_t i, double) { return 1000.0 + 25.0 * d(i); });
  add("trend in inexact tenths", t, [&](std::size_t i, double) { return 0.1 * d(i); });
  add("trend in tenths with noise", gaps,
      [&](std::size_t i, double v) { return 0.1 * d(i) + 0.1 * std::round(3.0 * v); });
  add("nine in ten zero", t, [](std::size_t i, double v) { return i % 10 == 3 ? 500.0 + 400.0 * v : 0.0; });
  add("steps of fifty years", t, [&](std::size_t i, double) { return std::floor(d(i) / 50.0) * 7.0; });
  add("steps with a spike in each", t,
      [&](std::size_t i, double) { return 7.0 * std::floor(d(i) / 10.0) + (i % 10 == 0 ? 1.0 : 0.0); });
  add("huge values", t, [](std::size_t, double v) { return 1e300 * v; });
  add("values whose differences overflow", t, [](std::size_t, double v) { return 1.5e308 * v; });
  add("tiny normal values", gaps, [](std::size_t, double v) { return 1e-300 * std::round(100.0 * v); });
  add("subnormal values", t, [](std::size_t, double v) { return 1e-310 * v; });
  add("a large offset, small changes", t, [](std::size_t, double v) { return 1e6 + 1e-6 * std::round(1e3 * v); });
  add("two peaks in each year", years(0, n), [](std::size_t, double v) { return std::round(30.0 * v); });
  // Repeated years: same-year pairs have infinite slopes.
  std::vector<int> doubled(n);
  for (std::size_t i = 0; i < n; ++i) doubled[i] = 1950 + static_cast<int>(i / 2);
  out.push_back({"repeated years", doubled, out.front().x});
  return out;
}

}  // namespace

// Sen's slope of records of every kind is the median of the rounded
// quotients of all pairs, computed here pair by pair (odd and even numbers
// of pairs; records held at once, selected by the narrowed bracket, and those
// the counting cannot take).
TEST(TrendStatistics, SenSlopeIsTheMedianOfEveryRoundedQuotient) {
  for (const std::size_t n : {std::size_t{300}, std::size_t{643}, std::size_t{2501}}) {
    for (const AwkwardSeries& s : awkward_series(n)) {
      if (n > 1000 && std::string(s.name) == "trend in inexact tenths") continue;  // the slow path, at 643
      const double expected = median_of(every_slope(s.t, s.x));
      EXPECT_EQ(sen_slope(s.t, s.x), expected) << s.name << ", " << n << " points";
    }
  }
}

// The split at a bracket agrees with every pair: brackets at the slopes of
// several ranks (equal ends, ends on runs of equal slopes, a bracket with
// zero inside), and on slopes whose pairs do not all give them back.
TEST(TrendStatistics, SplitOfTheSlopesCountsEveryPair) {
  const auto check = [](const std::vector<int>& t, const std::vector<double>& x, double lo, double hi,
                        const std::string& what) {
    const std::vector<double> all = every_slope(t, x);
    std::uint64_t below = 0, at_lo = 0, at_hi = 0;
    std::vector<double> inside;
    for (double s : all) {
      if (s < lo) ++below;
      else if (s == lo) ++at_lo;
      else if (s < hi) inside.push_back(s);
      else if (s == hi) ++at_hi;
    }
    const std::optional<SlopeSplit> split = split_slopes(t, x, lo, hi, all.size());
    // Declined only where a slope times the period nears the keys' range.
    if (!split && std::max(std::fabs(lo), std::fabs(hi)) * static_cast<double>(t.back() - t.front()) > 0x1p999)
      return;
    ASSERT_TRUE(split.has_value()) << what;
    EXPECT_EQ(split->below, below) << what;
    EXPECT_EQ(split->at_lo, at_lo) << what;
    EXPECT_EQ(split->at_hi, at_hi) << what;
    EXPECT_EQ(split->inside, inside) << what;
  };
  for (const AwkwardSeries& s : awkward_series(240)) {
    if (std::string(s.name) == "repeated years" || std::string(s.name) == "values whose differences overflow") {
      EXPECT_FALSE(split_slopes(s.t, s.x, 0.0, 1.0, 1000).has_value()) << s.name;
      continue;
    }
    const std::vector<double> all = every_slope(s.t, s.x);
    const std::size_t m = all.size();
    for (const auto& [a, b] : std::vector<std::pair<std::size_t, std::size_t>>{
             {m / 2, m / 2}, {m / 3, m / 2}, {0, m - 1}, {m / 2 - m / 50, m / 2 + m / 50}, {m / 10, m / 10 + 1}})
      check(s.t, s.x, all[a], all[b], std::string(s.name) + " at ranks " + std::to_string(a) + ", " + std::to_string(b));
    check(s.t, s.x, -0.0, 0.0, std::string(s.name) + " at zero");
  }
  // x = 0.1 t at times 2^i (exact values): every pair's real quotient is
  // 0.1, but 13 of the differences 2^j - 2^i round it to a neighbour; with
  // a few other points.
  std::vector<int> t;
  std::vector<double> x;
  for (int i = 0; i < 15; ++i) {
    t.push_back(1 << i);
    x.push_back(0.1 * static_cast<double>(1 << i));
    if (i >= 3) {
      t.push_back((1 << i) + 1);
      x.push_back(0.1 * static_cast<double>(1 << i) + (i % 2 == 0 ? 0.05 : -0.07));
    }
  }
  const double next = std::nextafter(0.1, 1.0), prev = std::nextafter(0.1, 0.0);
  for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{{0.1, 0.1}, {prev, 0.1}, {0.1, next}, {prev, next}, {0.0, 0.1}})
    check(t, x, lo, hi, "0.1 at powers of two, " + std::to_string(lo) + " to " + std::to_string(hi));
  // A huge constant with a rise every 40 years: at small slopes the keys of
  // long runs of points agree in their leading parts and order only in the
  // rest.
  {
    const std::size_t n = 300;
    std::vector<double> big(n);
    for (std::size_t i = 0; i < n; ++i) big[i] = 0x1p60 + (i % 40 == 0 ? 256.0 * static_cast<double>(i / 40) : 0.0);
    const std::vector<int> tb = years(1, n);
    for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{{0.5, 2.0}, {1.0, 1.0}, {-1.0, 0.0}, {0.0, 8.0}})
      check(tb, big, lo, hi, "a huge constant with rises, " + std::to_string(lo) + " to " + std::to_string(hi));
    EXPECT_EQ(sen_slope(tb, big), median_of(every_slope(tb, big)));
  }
  // More pairs to look at than allowed: none.
  EXPECT_FALSE(split_slopes(t, x, 0.0, 1.0, 3).has_value());
}
