// Truncated Pearson Type III moments against independent high-precision
// values, the point and error cases, choose, and the cost of one call.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "p3/mp3_memo.h"
#include "p3/p3.h"
#include "p3/p3_reference.h"
#include "support/computation.h"
#include "support/run_stop.h"

// Counts heap allocations of this test program.
namespace {
std::atomic<long> g_allocations{0};
}
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace morvelan {
namespace {

using namespace p3test;

struct Mp3 : ::testing::Test {
  std::ostringstream out;
  Computation ctx{&out};
};

// Conditional central moments (mean 0) within 1e-11 s^k of the exact ones,
// for skews on both sides of zero from 0.001 to 1.5, intervals below,
// between and above thresholds, bounds of +-999 and +-1e19; with the
// incomplete gamma functions in extended and in double arithmetic.
TEST_F(Mp3, CentralMomentsAboutTheMean) {
  const double s = 0.3;
  double worst = 0.0;
  for (const Mp3Arithmetic arith : {Mp3Arithmetic::extended, Mp3Arithmetic::double_only})
  for (const CentralCase& c : kCentralCases) {
    double got[6];
    mp3(ctx, c.a, c.b, P3Moments{0.0, 0.09, c.skew}, got, 6, arith);
    double sk = 1.0;
    for (int k = 0; k < 6; ++k) {
      sk *= s;
      const double err = std::fabs(got[k] - c.moments[k]) / sk;
      worst = std::max(worst, err);
      EXPECT_LE(err, 1e-11) << "G " << c.skew << " [" << c.a << ", " << c.b << "] k " << k + 1
                            << (arith == Mp3Arithmetic::double_only ? " double" : " extended");
    }
  }
  std::printf("  worst error of the central moments: %.2e s^k\n", worst);
  EXPECT_TRUE(out.str().empty());
}

// Non-central moments against quadrature of x^k times the density, mean 3,
// censored intervals from -99. Gamma path: relative 1e-13; zero skew
// (normal, dnordf with the erfcc fit): relative 1e-6.
TEST_F(Mp3, AgreesWithQuadratureOfTheDensity) {
  for (const Mp3Arithmetic arith : {Mp3Arithmetic::extended, Mp3Arithmetic::double_only})
  for (const RawCase& c : kQuadratureCases) {
    double got[6];
    mp3(ctx, c.a, c.b, P3Moments{3.0, 0.09, c.skew}, got, 6, arith);
    const double tol = c.skew == 0.0 ? 1e-6 : 1e-13;
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(got[k], c.moments[k], tol * std::fabs(c.moments[k]))
          << "G " << c.skew << " [" << c.a << ", " << c.b << "] k " << k + 1
          << (arith == Mp3Arithmetic::double_only ? " double" : " extended");
  }
  // The mean of the lower part lies below the mean.
  double m[3];
  mp3(ctx, -99.0, 3.0, P3Moments{3.0, 0.09, -0.5}, m, 3);
  EXPECT_LT(m[0], 3.0);
}

TEST_F(Mp3, BoundBelowTheSupportActsAsItsStart) {
  const P3Moments m{3.0, 0.09, 0.5};
  const double tau = 3.0 - 2.0 * 0.3 / 0.5;
  double x[4], y[4];
  mp3(ctx, tau - 5.0, 3.2, m, x, 4);
  mp3(ctx, tau, 3.2, m, y, 4);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(x[k], y[k], 1e-14 * std::fabs(y[k]));
}

TEST_F(Mp3, PointCases) {
  double m[13];
  // An exact observation, whatever the moments; thirteen powers are fine.
  mp3(ctx, 2.0, 2.0, P3Moments{3.0, 0.09, 0.4}, m, 13);
  for (int k = 0; k < 13; ++k) EXPECT_EQ(m[k], std::pow(2.0, k + 1));
  // Both normal probabilities exactly 1: powers of the bound nearer the mean.
  mp3(ctx, 3.0 + 40 * 0.3, 3.0 + 50 * 0.3, P3Moments{3.0, 0.09, 0.0}, m, 3);
  EXPECT_EQ(m[0], 15.0);
  EXPECT_EQ(m[2], 15.0 * 15.0 * 15.0);
  // Gamma probability underflows although the normal probabilities differ
  // (1000 standard deviations into the long tail of a left-skewed fit):
  // the bound on the side of the mean.
  mp3(ctx, 3.0 - 0.3 * 1100, 3.0 - 0.3 * 1000, P3Moments{3.0, 0.09, -1.5}, m, 2);
  EXPECT_NEAR(m[0], -297.0, 1e-12 * 297.0);
  EXPECT_NEAR(m[1], 297.0 * 297.0, 1e-12 * 297.0 * 297.0);
  // 300 standard deviations down the probability is 3.7e-173 and still
  // resolved: E[X | -117 <= X <= -87] = -87.22543424435868 (incomplete gamma
  // function ratio, mpmath).
  mp3(ctx, 3.0 - 0.3 * 400, 3.0 - 0.3 * 300, P3Moments{3.0, 0.09, -1.5}, m, 1);
  EXPECT_NEAR(m[0], -87.22543424435868, 1e-12 * 87.0);
  EXPECT_TRUE(out.str().empty());
}

TEST_F(Mp3, TooManyMomentsOnAnIntervalEndTheRun) {
  double m[13];
  EXPECT_THROW(mp3(ctx, 2.0, 3.0, P3Moments{3.0, 0.09, 0.4}, m, 13), RunStop);
  EXPECT_EQ(out.str(), " mP3: error; n too large:           13\n");
}

TEST_F(Mp3, ZeroSkewIsTheTruncatedNormal) {
  // Normal truncated to [M - s, M + 2s]: E[z] = (phi(1) - phi(2))/P,
  // E[z^2] = 1 + (-phi(-1) - 2 phi(2))/P, P = Phi(2) - Phi(-1).
  const double phi1 = 0.24197072451914337, phi2 = 0.05399096651318806;
  const double p = 0.8185946141203637;
  const double ez = (phi1 - phi2) / p, ez2 = 1.0 + (-phi1 - 2.0 * phi2) / p;
  double m[2];
  mp3(ctx, 3.0 - 0.3, 3.0 + 0.6, P3Moments{3.0, 0.09, 0.0}, m, 2);
  EXPECT_NEAR(m[0], 3.0 + 0.3 * ez, 1e-7);
  EXPECT_NEAR(m[1], 9.0 + 2 * 3.0 * 0.3 * ez + 0.09 * ez2, 1e-6);
}

// On both sides of the blending band and inside it the moments agree with
// the exact Pearson III moments within the accuracy of the normal kernel
// (erfcc, 1.2e-7 relative), and they change smoothly with the skew: the
// second difference over steps of 1e-5 in G shows no jump.
TEST_F(Mp3, ContinuousAcrossTheBlendingBand) {
  const double s = 0.3;
  for (const CentralCase& c : kBandCases) {
    double got[6];
    mp3(ctx, c.a, c.b, P3Moments{0.0, 0.09, c.skew}, got, 6);
    const double tol = wh_weight(c.skew) > 0.0 ? 1e-6 : 1e-11;
    double sk = 1.0;
    for (int k = 0; k < 6; ++k) {
      sk *= s;
      EXPECT_NEAR(got[k], c.moments[k], tol * sk) << "G " << c.skew << " [" << c.a << ", " << c.b << "] k " << k + 1;
    }
  }
  const double h = 1e-5;
  for (double sign : {1.0, -1.0}) {
    for (double g = 0.00062; g < 0.00108; g += 2e-5) {
      double m0[3], m1[3], m2[3];
      mp3(ctx, -99.0, 0.1, P3Moments{0.0, 0.09, sign * (g - h)}, m0, 3);
      mp3(ctx, -99.0, 0.1, P3Moments{0.0, 0.09, sign * g}, m1, 3);
      mp3(ctx, -99.0, 0.1, P3Moments{0.0, 0.09, sign * (g + h)}, m2, 3);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(m2[k] - 2 * m1[k] + m0[k], 0.0, 1e-8 * std::pow(s, k + 1)) << sign * g << " k " << k + 1;
      }
    }
  }
}

TEST_F(Mp3, ZeroVarianceWithSkewReports) {
  double m[2];
  mp3(ctx, 1.0, 4.0, P3Moments{3.0, 0.0, 0.5}, m, 2);
  EXPECT_EQ(m[0], 3.0);
  EXPECT_EQ(m[1], 9.0);
  EXPECT_EQ(out.str(), " INVALID PARAMETERS;  BETA = 0\n INVALID PARAMETERS;  BETA = 0\n");
}

TEST_F(Mp3, TruncatedGammaMomentKernel) {
  // Exponential (alpha = 1) on [0, 1]: E[Y] = (1 - 2/e)/(1 - 1/e),
  // E[Y^2] = (2 - 5/e)/(1 - 1/e); dgamdf carries about 1e-10.
  const double e = std::exp(1.0);
  EXPECT_NEAR(fp_g1_mom_trc(ctx, 1.0, -3.0, 1.0, 1), (1.0 - 2.0 / e) / (1.0 - 1.0 / e), 1e-9);
  EXPECT_NEAR(fp_g1_mom_trc(ctx, 1.0, 0.0, 1.0, 2), (2.0 - 5.0 / e) / (1.0 - 1.0 / e), 1e-9);
  EXPECT_EQ(fp_g1_mom_trc(ctx, 2.0, -3.0, -1.0, 2), 1.0);  // wholly below the support
  // W = -2 Y on [-2, 0]: the bounds exchange, Y on [0, 1].
  EXPECT_NEAR(fp_g2_mom_trc(ctx, 1.0, -2.0, -2.0, 0.0, 1), -2.0 * (1.0 - 2.0 / e) / (1.0 - 1.0 / e), 2e-9);
  EXPECT_TRUE(out.str().empty());
  EXPECT_EQ(fp_g2_mom_trc(ctx, 1.0, 0.0, -2.0, 3.0, 2), 0.0);
  EXPECT_EQ(out.str(), " INVALID PARAMETERS;  BETA = 0\n");
}

TEST_F(Mp3, Choose) {
  EXPECT_EQ(choose(5, 2), 10.0);
  EXPECT_EQ(choose(ctx, 12, 6), 924.0);
  EXPECT_EQ(choose(0, 0), 1.0);
  // Logarithmic branch (n >= 170), within the accuracy of log_gamma_lanczos.
  EXPECT_NEAR(*choose(200, 3), 200.0 * 199.0 * 198.0 / 6.0, 1e-9 * 1313400.0);
  EXPECT_FALSE(choose(2000, 1000));  // beyond e^500
  EXPECT_NEAR(*choose(700, 350) / std::exp(std::lgamma(701.0) - 2.0 * std::lgamma(351.0)), 1.0, 1e-9);
  EXPECT_THROW(choose(ctx, 3, 5), RunStop);
  EXPECT_EQ(out.str(), " ERROR IN CHOOSE: (N,K)            3           5\n");
  EXPECT_THROW(choose(1, 2), RunStop);
}

// Intervals sharing their bounds (censored below thresholds, between
// them, above them) give the same doubles with one memo for all of them as
// each alone, on both sides of zero skew, about 0 and about the mean.
TEST_F(Mp3, MemoOfSharedBoundsGivesTheSameDoubles) {
  const double t[] = {2.6, 2.9, 3.0, 3.3, 3.8};
  for (const double g : {-0.6, -0.2, 0.0005, 0.3, 1.1}) {
    const P3Moments mom{3.0, 0.09, g};
    Mp3Memo memo;
    for (int pass = 0; pass < 2; ++pass)
      for (const double centre : {0.0, 3.0})
        for (int i = 0; i < 5; ++i)
          for (const auto& [a, b] : {std::pair{-99.0, t[i]}, std::pair{t[i], 999.0},
                                     std::pair{t[i], t[(i + 1) % 5]}, std::pair{t[i], t[i]}}) {
            double want[6], got[6];
            mp3_about(ctx, a, b, mom, centre, want);
            mp3_about(ctx, a, b, mom, centre, got, Mp3Arithmetic::extended, &memo);
            for (int k = 0; k < 6; ++k)
              EXPECT_EQ(std::memcmp(&want[k], &got[k], sizeof(double)), 0)
                  << g << " [" << a << ", " << b << "] about " << centre << " k " << k + 1;
          }
  }
}

// One call with n = 3 on a censored interval allocates nothing; the times of
// one mp3 and one pearson3_quantile call are printed.
TEST_F(Mp3, CostOfOneCall) {
  double m[3];
  const P3Moments mom{3.0, 0.09, 0.35};
  mp3(ctx, -99.0, 2.7, mom, m, 3);
  const long before = g_allocations.load();
  const int reps = 20000;
  double sink = 0.0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) {
    mp3(ctx, -99.0, 2.7 + 1e-6 * (i % 7), mom, m, 3);
    sink += m[2];
  }
  auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(g_allocations.load(), before);
  for (int i = 0; i < reps; ++i) sink += pearson3_quantile(ctx, 0.01 + 1e-6 * (i % 7), mom);
  auto t2 = std::chrono::steady_clock::now();
  double wm[3];
  const P3Moments near_zero{3.0, 0.09, 0.0008};
  for (int i = 0; i < reps; ++i) {
    mp3(ctx, -99.0, 2.7 + 1e-6 * (i % 7), near_zero, wm, 3);
    sink += wm[2];
  }
  auto t3 = std::chrono::steady_clock::now();
  EXPECT_EQ(g_allocations.load(), before);
  const auto ns = [&](auto a, auto b) { return std::chrono::duration<double, std::nano>(b - a).count() / reps; };
  std::printf("  mp3 (n = 3, censored, G = 0.35): %.0f ns; blended G = 0.0008: %.0f ns; qp3: %.0f ns (%g)\n",
              ns(t0, t1), ns(t2, t3), ns(t1, t2), sink > 0 ? 1.0 : 0.0);
}

}  // namespace
}  // namespace morvelan
