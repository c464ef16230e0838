// Multiple Grubbs-Beck test: sweep rule, small samples, p-values against a
// Monte Carlo of the statistic, planted low outliers, speed and allocation.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lowout/lowout.h"
#include "numerics/normal.h"
#include "p3/p3.h"
#include "support/task_pool.h"
#include "test_console.h"

// Counts every allocation made through operator new in this executable.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> g_allocations{0};
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace morvelan {
namespace {

using morvelan::test::Console;

int count_lines(const std::string& s, const std::string& what) {
  int c = 0;
  for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + 1)) ++c;
  return c;
}

// Peaks whose log10 values sit at the Blom normal scores of a sample of n,
// mean `mu`, standard deviation `sd`: a sample without outliers.
std::vector<double> normal_score_peaks(int n, double mu, double sd) {
  std::vector<double> q;
  for (int i = 1; i <= n; ++i) {
    const double z = normal_quantile((i - 0.375) / (n + 0.25));
    q.push_back(std::pow(10.0, mu + sd * z));
  }
  return q;
}

TEST(MgbtSweep, TwoLevelRule) {
  struct Case {
    std::vector<double> p;
    int expected;
  };
  const std::vector<Case> cases = {
      {{0.05, 0.2, 0.005, 0.08, 0.5}, 4},  // 0.10 step, 0.01 jump, 0.10 step from there
      {{0.3, 0.005, 0.4, 0.7, 0.9}, 2},
      {{0.05, 0.05, 0.2, 0.3}, 2},
      {{0.2, 0.05, 0.3, 0.4}, 0},  // a 0.10 candidate only next to the count
      {{0.5, 0.5, 0.5}, 0},
      {{0.1, 0.5, 0.5}, 0},    // both comparisons strict
      {{0.01, 0.1, 0.5}, 1},
      {{0.0099, 0.0999, 0.5}, 2},
      {{0.5, 0.5, 0.001}, 3},  // the largest count below 0.01
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mgbt_sweep(c.p, static_cast<int>(c.p.size())), c.expected);
  }
}

TEST(Mgbtp, SamplesBelowTenGiveNoOutliers) {
  for (int n = 6; n <= 9; ++n) {
    Console con;
    std::vector<double> q = normal_score_peaks(n, 2.0, 0.3);
    q[0] = 1e-3;  // far below: still not tested with so few peaks
    std::vector<double> pv(20, 7.0);
    EXPECT_EQ(mgbtp(con.ctx, q, n, pv), 0);
    const int half = n / 2;
    const std::string out = con.out.str();
    EXPECT_EQ(count_lines(out, " INVALID INPUT DATA/GGBCRITP (N,R): "), half);
    // One line per candidate, from the largest count down.
    std::string expected;
    char buf[120];
    for (int r = half; r >= 1; --r) {
      std::snprintf(buf, sizeof buf, "  INVALID INPUT DATA/GGBCRITP (N,R): %12d%12d\n", n, r);
      expected += buf;
    }
    EXPECT_EQ(out, expected);
    for (int k = 0; k < half; ++k) EXPECT_EQ(pv[k], 0.5);
    for (int k = half; k < n; ++k) EXPECT_EQ(pv[k], -99.0);
    for (int k = n; k < 20; ++k) EXPECT_EQ(pv[k], 7.0);  // beyond n: untouched
  }
}

TEST(Mgbtp, TenPeaksGiveFivePValuesAndOrderDoesNotMatter) {
  Console con;
  std::vector<double> q = normal_score_peaks(10, 3.0, 0.25);
  std::vector<double> pv(10, 7.0);
  const int k = mgbtp(con.ctx, q, 10, pv);
  EXPECT_EQ(k, 0);
  EXPECT_TRUE(con.out.str().empty()) << con.out.str();
  for (int i = 0; i < 5; ++i) {
    EXPECT_GT(pv[i], 0.05) << i;
    EXPECT_LT(pv[i], 1.0) << i;
  }
  for (int i = 5; i < 10; ++i) EXPECT_EQ(pv[i], -99.0);

  std::vector<double> shuffled = q;
  std::mt19937 gen(3);
  std::shuffle(shuffled.begin(), shuffled.end(), gen);
  std::vector<double> pv2(10, 7.0);
  EXPECT_EQ(mgbtp(con.ctx, shuffled, 10, pv2), k);
  EXPECT_EQ(pv2, pv);
}

TEST(Mgbtp, FindsPlantedLowOutliers) {
  // 40 peaks with log10 values spread evenly over [2.5, 3.5] and three planted
  // low floods; a zero flow is floored at 1e-88 and is the most extreme. A
  // Monte Carlo of the statistic for this sample (40000 samples) gives
  // p-values 0, 0, 0, then 0.592, 0.485, 0.392, 0.317, 0.258 for k = 4..8,
  // falling to 0.056 at k = 21: the count is 3.
  Console con;
  std::vector<double> q;
  for (int i = 0; i < 40; ++i) q.push_back(std::pow(10.0, 2.5 + (i + 0.5) / 40.0));
  q.push_back(std::pow(10.0, 3.0 - 7.0 * 0.29));
  q.push_back(std::pow(10.0, 3.0 - 10.0 * 0.29));
  q.push_back(0.0);
  const int n = static_cast<int>(q.size());
  std::vector<double> pv(n);
  EXPECT_EQ(mgbtp(con.ctx, q, n, pv), 3);
  for (int i = 0; i < 3; ++i) EXPECT_LT(pv[i], 1e-3) << i;
  const std::vector<double> mc = {0.592, 0.485, 0.392, 0.317, 0.258};
  for (int i = 3; i < 8; ++i) EXPECT_NEAR(pv[i], mc[i - 3], 0.03) << i;
  for (int i = 8; i < n / 2; ++i) {
    EXPECT_GT(pv[i], 0.03) << i;
    EXPECT_LT(pv[i], pv[i - 1]) << i;
  }
  EXPECT_TRUE(con.out.str().empty()) << con.out.str();
}

// Samples whose candidates are silent (normal scores, planted outliers,
// equal upper peaks mixed with integrals) and samples of fewer than ten
// peaks whose every candidate writes a line.
std::vector<std::vector<double>> silent_and_writing_samples() {
  std::vector<std::vector<double>> samples = {normal_score_peaks(60, 3.0, 0.3),
                                              normal_score_peaks(9, 2.0, 0.3),
                                              normal_score_peaks(7, 2.0, 0.3)};
  std::vector<double> planted = normal_score_peaks(40, 2.8, 0.25);
  planted[0] = 1.0;
  planted[1] = 0.0;
  samples.push_back(planted);
  std::vector<double> flat(30, 500.0);
  for (int i = 0; i < 6; ++i) flat[i] = 20.0 + 10.0 * i;
  samples.push_back(flat);
  return samples;
}

TEST(Mgbtp, ThreadedCandidatesGiveTheSerialValuesAndConsole) {
  // Samples whose candidates are silent (normal scores, planted outliers,
  // equal upper peaks mixed with integrals) and samples of fewer than ten
  // peaks whose every candidate writes a line: with 1 to 8 threads the
  // p-values are the same doubles, the count the same, and the console
  // bytes and error-reporter state those of the serial run.
  std::vector<std::vector<double>> samples = silent_and_writing_samples();
  for (const std::vector<double>& q : samples) {
    const int n = static_cast<int>(q.size());
    Console serial;
    std::vector<double> want(n, 7.0);
    const int kwant = mgbtp(serial.ctx, q, n, want, 1);
    for (int threads : {2, 3, 8}) {
      Console con;
      std::vector<double> got(n, 7.0);
      EXPECT_EQ(mgbtp(con.ctx, q, n, got, threads), kwant) << n << " " << threads;
      EXPECT_EQ(got, want) << n << " " << threads;
      EXPECT_EQ(con.out.str(), serial.out.str()) << n << " " << threads;
      EXPECT_TRUE(con.ctx.diagnostics.reporter == serial.ctx.diagnostics.reporter) << n << " " << threads;
    }
  }
}

TEST(MgbtpDecisive, SameCountPrintedValuesAndConsoleAsEveryPValueInFull) {
  // Silent samples (normal scores, planted outliers, equal upper peaks, a
  // sample whose 0.01 decision is a hair away, one whose every candidate is
  // a low outlier and printed) and samples below ten peaks, whose
  // full integrals write a line each (every p-value is then computed in
  // full, in the serial order). For printed(k) = k + 1 and k + 3, on 1 and
  // 3 threads of their own and 3 threads of a pool of workers: the count,
  // console and error-reporter state of mgbtp; the printed p-values the same
  // doubles; the others estimates within 1e-4 of the full integral, on the
  // same side of 0.01 and 0.10.
  std::vector<std::vector<double>> samples = silent_and_writing_samples();
  std::vector<double> steps = normal_score_peaks(27, 3.0, 0.25);
  // Three equal peaks eta = -2.8042 below the other 27: candidate 3 at
  // p = 0.00990, a hair below the level.
  for (int i = 0; i < 3; ++i) steps.push_back(std::pow(10.0, 2.316307528779971));
  samples.push_back(steps);
  // 100 log-Pearson peaks of skew -0.2 (Box-Muller normals on mt19937
  // through the Wilson-Hilferty transform), whose every candidate is a low
  // outlier.
  std::vector<double> skewed;
  std::mt19937 gen(20240601u);
  for (int i = 0; i < 100; ++i) {
    const double u1 = (gen() + 1.0) / 4294967297.0, u2 = gen() / 4294967296.0;
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    const double w = -10.0 * (std::pow(1.0 - 0.2 * z / 6.0 - 0.04 / 36.0, 3.0) - 1.0);
    skewed.push_back(std::pow(10.0, std::round((3.3 + 0.3 * w) * 1e4) / 1e4));
  }
  samples.push_back(skewed);

  TaskPool workers(2);
  int estimates = 0;
  int all_printed = 0;
  for (const std::vector<double>& q : samples) {
    const int n = static_cast<int>(q.size());
    Console full;
    std::vector<double> want(n, 7.0);
    const int kwant = mgbtp(full.ctx, q, n, want, 1);
    if (kwant == n / 2 && n >= 10) ++all_printed;
    for (int extra : {1, 3}) {
      const auto printed = [extra](int k) { return k + extra; };
      for (const auto& [threads, pool] : {std::pair<int, TaskPool*>{1, nullptr}, {3, nullptr}, {3, &workers}}) {
        Console con;
        con.ctx.workers = pool;
        std::vector<double> got(n, 7.0);
        std::vector<char> estimated(n, 9);
        const std::string where = "n " + std::to_string(n) + " extra " + std::to_string(extra) +
                                  " threads " + std::to_string(threads) + (pool ? " of a pool" : "");
        EXPECT_EQ(mgbtp_decisive(con.ctx, q, n, got, threads, printed, estimated), kwant) << where;
        EXPECT_EQ(con.out.str(), full.out.str()) << where;
        EXPECT_TRUE(con.ctx.diagnostics.reporter == full.ctx.diagnostics.reporter) << where;
        for (int k = 1; k <= n; ++k) {
          const std::size_t u = static_cast<std::size_t>(k - 1);
          if (k <= std::min(kwant + extra, n / 2) || k > n / 2) {
            EXPECT_EQ(estimated[u], 0) << where << " k " << k;
          }
          if (estimated[u] == 0) {
            EXPECT_EQ(got[u], want[u]) << where << " k " << k;
            continue;
          }
          ASSERT_EQ(estimated[u], 1) << where << " k " << k;
          ++estimates;
          EXPECT_NEAR(got[u], want[u], 1e-4) << where << " k " << k;
          EXPECT_EQ(got[u] < 0.01, want[u] < 0.01) << where << " k " << k;
          EXPECT_EQ(got[u] < 0.10, want[u] < 0.10) << where << " k " << k;
        }
      }
    }
  }
  EXPECT_GT(estimates, 100);
  EXPECT_EQ(all_printed, 1);
}

TEST(GgbcritpEstimate, AgreesWithTheHighPrecisionIntegrals) {
  // The cases of the reference integrals (ggbcritp_reference.py, error
  // below 3e-9), from the far tail to both sides of the decision levels.
  const struct {
    int n, r;
    double eta, p;
  } cases[] = {{30, 1, -5.3629, 0.00026300623637}, {30, 2, -3.1247, 0.00990030218568},
               {30, 2, -3.1193, 0.0101008365716},  {100, 4, -2.672, 0.0101988079956},
               {30, 3, -2.2778, 0.0990125966998},  {30, 3, -2.273, 0.100980820117},
               {30, 1, -2.9786, 0.0995016553744}};
  GgbWorkspace ws;
  for (const auto& c : cases) {
    const std::optional<double> v = ggbcritp_estimate(c.n, c.r, c.eta, ws);
    ASSERT_TRUE(v) << c.n << " " << c.r;
    EXPECT_NEAR(*v, c.p, 2e-6) << c.n << " " << c.r << " " << c.eta;
  }
  // A candidate whose integrand jumps where the noncentral t changes method
  // (20 degrees of freedom at q = 0.3265): the estimate over a range cut
  // there agrees with the reference integral (mpmath error 1e-6) and with
  // the full integral over p, which resolves the jump by bisection (an
  // uncut range was 1.95e-4 off with its error estimate met).
  {
    Console con;
    const std::optional<double> v = ggbcritp_estimate(33, 8, -1.9082670148433849, ws);
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v, 0.096351544407, 2e-6);
    EXPECT_NEAR(*v, ggbcritp(con.ctx, 33, 8, -1.9082670148433849, ws).value(), 2e-5);
  }
  EXPECT_FALSE(ggbcritp_estimate(9, 1, -2.0, ws));   // below ten peaks
  EXPECT_FALSE(ggbcritp_estimate(30, 16, -2.0, ws)); // beyond half
}

TEST(Mgbtp, ConstantUpperPeaksGiveDefinedPValues) {
  // Eleven equal peaks above one low peak: the variance of the peaks above
  // every candidate is zero.
  Console con;
  std::vector<double> q(12, 100.0);
  q[0] = 10.0;
  std::vector<double> pv(12);
  EXPECT_EQ(mgbtp(con.ctx, q, 12, pv), 1);
  EXPECT_EQ(pv[0], 0.0);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(pv[i], 1.0);
}

TEST(Ggbcritp, AgreesWithMonteCarloOfTheStatistic) {
  // P(W_r < eta) for n normal values, W_r the r-th smallest standardised by
  // the mean and standard deviation of the n - r values above it (n = 20:
  // the noncentral t of AS 243; n = 1000: its normal approximation).
  struct Case {
    int n, r;
    double eta, p;
  };
  const std::vector<Case> cases = {
#include "mgbt_monte_carlo.inc"
  };
  Console con;
  for (const auto& c : cases) {
    const double p = ggbcritp(con.ctx, c.n, c.r, c.eta).value();
    // The noncentral t approximation of the integrand is good to about a
    // unit in the second decimal, and better in relative terms in the tail.
    EXPECT_NEAR(p, c.p, std::max(0.01, 0.1 * c.p)) << "n=" << c.n << " r=" << c.r << " eta=" << c.eta;
  }
  EXPECT_TRUE(con.out.str().empty()) << con.out.str();
}

TEST(Fggb, MatchesAnIndependentHighPrecisionEvaluation) {
  // The integrand evaluated in Python/mpmath at 30 digits (fggb_reference.py):
  // exact Beta quantile, exact normal quantile of the probability rounded to
  // single precision (as the normal quantile routine rounds it), exact log
  // gamma, and the noncentral t by integration over the chi-square variable
  // (nu <= 20) or the normal approximation with the exact normal
  // distribution (nu > 20; the first case has nu = 20.2). The tolerance is
  // three times the change of the reference for a 4e-7 error in the normal
  // quantile, plus 1e-7 for the noncentral t series.
  struct Case {
    int n, r;
    double eta, p, value, sens;
  };
  const Case cases[] = {
      {20, 1, -3.0, 0.3, 0.076884094338594105, 9.73e-8},
      {20, 2, -2.5, 0.1, 0.21747610937895016, 2.12e-7},
      {20, 2, -2.5, 0.5, 0.045455525524087192, 6.07e-8},
      {20, 2, -2.5, 0.9, 0.0095426557505381124, 6.34e-9},
      {20, 5, -1.5, 0.7, 0.50610151259241478, 6.07e-7},
      {100, 10, -2.0, 0.5, 0.054740959467808497, 1.82e-7},
      {1000, 50, -2.0, 0.5, 0.14962723628154167, 1.28e-6},
      {1000, 400, -1.3, 0.2, 0.98882841204257018, 6.85e-7},
  };
  Console con;
  for (const Case& c : cases) {
    const GgbParams prm{c.eta, c.n, c.r};
    EXPECT_NEAR(fggb(con.ctx, prm, c.p), c.value, 3.0 * c.sens + 1e-7)
        << "n=" << c.n << " r=" << c.r << " eta=" << c.eta << " p=" << c.p;
  }
  EXPECT_TRUE(con.out.str().empty()) << con.out.str();
}

TEST(Ggbcritp, IntegralMatchesTheHighPrecisionIntegrand) {
  // The integral over p of the reference integrand above, by mpmath
  // quadrature at 20 digits (fggb_reference.py int). The quadrature is asked
  // for 1e-5; the kernels add about 1e-6.
  struct Case {
    int n, r;
    double eta, p;
  };
  const Case cases[] = {
      {30, 3, -2.2, 0.13548737507},
      {100, 10, -2.0, 0.0921383739385},
      {1000, 50, -2.0, 0.22000518443},
  };
  Console con;
  for (const Case& c : cases) {
    EXPECT_NEAR(ggbcritp(con.ctx, c.n, c.r, c.eta).value(), c.p, 2e-5)
        << "n=" << c.n << " r=" << c.r << " eta=" << c.eta;
  }
  EXPECT_TRUE(con.out.str().empty()) << con.out.str();
}

TEST(Ggbcritp, InvalidInputAndMonotonicity) {
  Console con;
  // No p-value below ten peaks, beyond half the peaks or for no order
  // statistic; each records a diagnostic with the pair.
  EXPECT_FALSE(ggbcritp(con.ctx, 9, 1, -3.0));
  EXPECT_FALSE(ggbcritp(con.ctx, 20, 11, -3.0));
  EXPECT_FALSE(ggbcritp(con.ctx, 20, 0, -3.0));
  EXPECT_EQ(count_lines(con.out.str(), "INVALID INPUT DATA/GGBCRITP (N,R):"), 3);
  ASSERT_EQ(con.ctx.diagnostics.size(), 3u);
  EXPECT_EQ(con.ctx.diagnostics.all()[1].kind, DiagnosticKind::ggbcritp_invalid);
  EXPECT_EQ(con.ctx.diagnostics.all()[1].numbers, (std::vector<double>{20, 11}));
  con.out.str("");
  // A more extreme statistic has a smaller p-value.
  double prev = 0.0;
  for (double eta : {-6.0, -4.0, -3.0, -2.0, -1.0}) {
    const double p = ggbcritp(con.ctx, 50, 2, eta).value();
    EXPECT_GT(p, prev) << eta;
    prev = p;
  }
  EXPECT_TRUE(con.out.str().empty()) << con.out.str();
}

TEST(Ggbcritp, NothingAllocatedPerIntegrandCall) {
  Console con;
  GgbWorkspace ws;
  // Warm up (any one-time set-up of the numerical routines).
  ggbcritp(con.ctx, 100, 3, -2.5, ws);
  const long before = g_allocations.load();
  ggbcritp(con.ctx, 100, 3, -2.5, ws);
  const long used = g_allocations.load() - before;
  // At least 31 integrand evaluations happen in one p-value.
  EXPECT_LE(used, 2);
}

}  // namespace
}  // namespace morvelan
