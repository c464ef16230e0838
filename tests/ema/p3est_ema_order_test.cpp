// The expected moments of a record are a property of the set of its
// observations: reordering the years (censored runs adjacent, separated by
// exact peaks, or shuffled) must not move the fitted moments beyond the
// rounding of a different summation order. A reuse of conditional moments
// between observations that are not the same interval shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ema/p3est_ema.h"
#include "test_console.h"

namespace morvelan {
namespace {

using morvelan::test::Console;

struct Obs {
  double lo, hi;
};

std::vector<Obs> base_record() {
  std::vector<Obs> r;
  for (double x : {2.91, 3.12, 3.45, 2.77, 3.05, 3.30, 3.61, 2.98, 3.20, 3.88, 3.02, 2.85, 3.15,
                   3.40, 3.25, 2.95, 3.55, 3.10, 3.70, 3.35})
    r.push_back({x, x});
  // Two historical perception thresholds, back to back in the original
  // record: years below 3.9 and years below 4.2 share one lower bound.
  for (int i = 0; i < 6; ++i) r.push_back({-99.0, 3.9});
  for (int i = 0; i < 6; ++i) r.push_back({-99.0, 4.2});
  // Two interval (QINT) years in a row with one lower bound and different
  // upper bounds, and two with one upper bound and different lower bounds.
  r.push_back({3.3, 3.6});
  r.push_back({3.3, 4.0});
  r.push_back({2.5, 2.9});
  r.push_back({2.7, 2.9});
  // Low outliers recoded to (small, threshold).
  for (int i = 0; i < 3; ++i) r.push_back({-99.0, 2.8});
  r.push_back({4.3, 4.3});
  return r;
}

P3Moments fit(const std::vector<Obs>& r, double xs, double gr, double yr) {
  Console c;
  std::vector<double> ql, qu;
  for (const Obs& o : r) {
    ql.push_back(o.lo);
    qu.push_back(o.hi);
  }
  P3Moments m;
  m = fit_ema_moments(c.ctx, static_cast<int>(r.size()), ql, qu, xs, regional_skew_from_signed_mse(gr, yr)).moments;
  return m;
}

void expect_same(const P3Moments& a, const P3Moments& b, const char* what) {
  EXPECT_NEAR(a.mean, b.mean, 1e-9 * std::fabs(a.mean)) << what;
  EXPECT_NEAR(a.variance, b.variance, 1e-9 * a.variance) << what;
  EXPECT_NEAR(a.skew, b.skew, 1e-8) << what;
}

TEST(P3estEmaOrder, MomentsDoNotDependOnTheOrderOfTheObservations) {
  const std::vector<Obs> adjacent = base_record();

  // Every interval separated from its twin by an exact peak.
  std::vector<Obs> exact, censored, separated;
  for (const Obs& o : adjacent) (o.lo == o.hi ? exact : censored).push_back(o);
  std::size_t e = 0;
  for (const Obs& o : censored) {
    separated.push_back(o);
    if (e < exact.size()) separated.push_back(exact[e++]);
  }
  while (e < exact.size()) separated.push_back(exact[e++]);

  // Reversed: the interval years with a common bound swap places.
  std::vector<Obs> reversed(adjacent.rbegin(), adjacent.rend());

  for (const auto& [xs, gr, yr] : {std::tuple{1.0, 0.0, -99.0}, std::tuple{0.3, -0.2, 0.3}}) {
    const P3Moments ref = fit(adjacent, xs, gr, yr);
    ASSERT_TRUE(std::isfinite(ref.mean) && ref.variance > 0.0);
    expect_same(ref, fit(separated, xs, gr, yr), "separated");
    expect_same(ref, fit(reversed, xs, gr, yr), "reversed");
    std::mt19937 rng(20261222u);
    for (int s = 0; s < 5; ++s) {
      std::vector<Obs> shuffled = adjacent;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      expect_same(ref, fit(shuffled, xs, gr, yr), "shuffled");
    }
  }
}

TEST(P3estEmaOrder, IntervalsSharingOneBoundAreNotTakenForEachOther) {
  // Two QINT years with one lower bound and different upper bounds, in a row
  // and apart: the wider interval holds more of the upper tail, so the pair
  // must not be fitted as if both were the narrow one.
  std::vector<Obs> base;
  for (double x : {2.4, 2.6, 2.7, 2.8, 2.9, 3.0, 3.1, 3.2, 3.4, 3.6}) base.push_back({x, x});
  std::vector<Obs> together = base, apart = base, narrow = base;
  together.insert(together.begin() + 3, {{3.0, 3.2}, {3.0, 5.0}});
  apart.insert(apart.begin() + 1, Obs{3.0, 3.2});
  apart.push_back({3.0, 5.0});
  narrow.insert(narrow.begin() + 3, {{3.0, 3.2}, {3.0, 3.2}});
  const P3Moments t = fit(together, 1.0, 0.0, -99.0);
  expect_same(t, fit(apart, 1.0, 0.0, -99.0), "apart");
  // The wide interval pulls the mean up by a visible amount.
  EXPECT_GT(t.mean - fit(narrow, 1.0, 0.0, -99.0).mean, 1e-3);
}

}  // namespace
}  // namespace morvelan
