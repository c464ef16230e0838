// Beta distribution: quantiles against closed forms of uniform order
// statistics, the complement branch, input validation and its messages,
// and the AS 63 incomplete beta ratio.
#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

#include "numerics/beta.h"
#include "numerics/saturate.h"
#include "test_console.h"

using namespace morvelan;

namespace {

using morvelan::test::Console;

// Tolerance of the quantile search: 1e-10 absolute plus 1e-8 relative.
double contract_tol(double x) { return 1.0e-10 + 1.0e-8 * std::fabs(x); }

const double kProbs[] = {1e-9, 1e-4, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 0.9999, 1.0 - 1e-9};

}  // namespace

TEST(FpBIcdf, ClosedFormsOfExtremeOrderStatistics) {
  Console c;
  for (double p : kProbs) {
    EXPECT_NEAR(fp_b_icdf(c.ctx, p, 1.0, 1.0), p, contract_tol(p));
    for (double s : {2.0, 7.0, 100.0, 0.35}) {
      // Minimum of s uniforms, Beta(1, s): F(x) = 1 - (1 - x)^s.
      const double xmin = -std::expm1(std::log1p(-p) / s);
      EXPECT_NEAR(fp_b_icdf(c.ctx, p, 1.0, s), xmin, contract_tol(xmin)) << p << " " << s;
      // Maximum of s uniforms, Beta(s, 1): F(x) = x^s.
      const double xmax = std::pow(p, 1.0 / s);
      EXPECT_NEAR(fp_b_icdf(c.ctx, p, s, 1.0), xmax, contract_tol(xmax)) << p << " " << s;
    }
  }
  EXPECT_EQ(c.out.str(), "");
}

TEST(FpBIcdf, SymmetricCases) {
  Console c;
  for (double a : {0.5, 1.0, 2.0, 5.5, 50.0}) {
    EXPECT_NEAR(fp_b_icdf(c.ctx, 0.5, a, a), 0.5, contract_tol(0.5)) << a;
    for (double p : {0.01, 0.2, 0.45}) {
      // Symmetry: x_p(a, a) + x_{1-p}(a, a) = 1.
      EXPECT_NEAR(fp_b_icdf(c.ctx, p, a, a) + fp_b_icdf(c.ctx, 1.0 - p, a, a), 1.0, 3.0e-10);
    }
  }
  for (double p : kProbs) {
    // Arcsine law, Beta(1/2, 1/2): x = sin^2(pi p / 2).
    const double s = std::sin(std::numbers::pi * p / 2.0);
    EXPECT_NEAR(fp_b_icdf(c.ctx, p, 0.5, 0.5), s * s, contract_tol(s * s)) << p;
  }
  // Median of three uniforms, Beta(2, 2): 3x^2 - 2x^3 = p has the root
  // x = 1/2 - cos((arccos(1 - 2p) + 2 pi) / 3)... written as the
  // trigonometric solution of the depressed cubic.
  for (double p : {0.05, 0.25, 0.5, 0.8, 0.97}) {
    const double x = 0.5 + std::cos((std::acos(1.0 - 2.0 * p) + 4.0 * std::numbers::pi) / 3.0);
    EXPECT_NEAR(3 * x * x - 2 * x * x * x, p, 1e-14);  // the closed form itself
    EXPECT_NEAR(fp_b_icdf(c.ctx, p, 2.0, 2.0), x, contract_tol(x)) << p;
  }
  EXPECT_EQ(c.out.str(), "");
}

TEST(FpBIcdf, OrderStatisticQuantilesIncreaseAndInvertTheDistribution) {
  // r-th of n uniforms: Beta(r, n + 1 - r); checked by putting the quantile
  // back into an independent incomplete beta ratio.
  Console c;
  for (int n : {10, 57, 400}) {
    for (int r : {1, 2, n / 3, n / 2, n}) {
      double prev = -1.0;
      for (double p : kProbs) {
        const double x = fp_b_icdf(c.ctx, p, r, n + 1 - r);
        EXPECT_GT(x, prev) << n << " " << r << " " << p;
        prev = x;
        const double back = boost::math::ibeta(static_cast<double>(r), n + 1.0 - r, x);
        const double dens = boost::math::ibeta_derivative(static_cast<double>(r), n + 1.0 - r, x);
        EXPECT_NEAR(back, p, dens * contract_tol(x) + 1e-14) << n << " " << r << " " << p;
      }
    }
  }
  EXPECT_EQ(c.out.str(), "");
}

TEST(Cdfbet, UpperQuantilesKeepRelativeAccuracyInTheComplement) {
  Console c;
  for (double q : {1e-6, 1e-10, 1e-14}) {
    for (double s : {1.0, 3.0, 25.0}) {
      // Beta(s, 1) with p = 1 - q: y = 1 - (1 - q)^(1/s).
      double p = 1.0 - q, qq = q, x = 0.0, y = 0.0, a = s, b = 1.0, bound = 0.0;
      qq = 1.0 - p;  // p + q must add to 1 within 3 ulp
      int status = -1;
      cdfbet(c.ctx, 2, p, qq, x, y, a, b, status, bound);
      EXPECT_EQ(status, 0);
      const double y_exact = -std::expm1(std::log1p(-qq) / s);
      EXPECT_NEAR(y, y_exact, 1e-12 * y_exact) << q << " " << s;
      EXPECT_NEAR(x + y, 1.0, 2e-16);
    }
  }
  EXPECT_EQ(c.out.str(), "");
}

TEST(Cdfbet, DistributionBranch) {
  Console c;
  double p = -1, q = -1, x = 0.3, y = 0.7, a = 2.0, b = 3.0, bound = 0;
  int status = -1;
  cdfbet(c.ctx, 1, p, q, x, y, a, b, status, bound);
  EXPECT_EQ(status, 0);
  // I_0.3(2, 3) = 1 - 0.7^4 - 4 * 0.3 * 0.7^3 (binomial tail).
  const double expected = 1.0 - std::pow(0.7, 4) - 4 * 0.3 * std::pow(0.7, 3);
  EXPECT_NEAR(p, expected, 1e-15);
  EXPECT_NEAR(q, 1.0 - expected, 1e-15);
  x = 0.0;
  y = 1.0;
  cdfbet(c.ctx, 1, p, q, x, y, a, b, status, bound);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(q, 1.0);
}

TEST(Cdfbet, ValidationStatusesAndMessages) {
  struct Case {
    double p, q, a, b;
    int status;
    double bound;
    const char* message;
  };
  const Case cases[] = {
      {-0.1, 1.1, 2, 3, -2, 0.0, "  Input parameter P is out of range."},
      {1.2, -0.2, 2, 3, -2, 1.0, "  Input parameter P is out of range."},
      {0.5, 1.5, 2, 3, -3, 1.0, "  Input parameter Q is out of range."},
      {0.5, 0.5, 0, 3, -6, 0.0, "  Input parameter A is out of range."},
      {0.5, 0.5, 2, -1, -7, 0.0, "  Input parameter B is out of range."},
      {0.5, 0.6, 2, 3, 3, 1.0, "  P + Q /= 1."},
      {0.5, 0.5 - 1e-15, 2, 3, 3, 1.0, "  P + Q /= 1."},
  };
  for (const auto& k : cases) {
    Console c;
    double p = k.p, q = k.q, x = -5, y = -5, a = k.a, b = k.b, bound = -9;
    int status = 0;
    cdfbet(c.ctx, 2, p, q, x, y, a, b, status, bound);
    EXPECT_EQ(status, k.status) << k.message;
    EXPECT_EQ(bound, k.bound) << k.message;
    EXPECT_EQ(c.out.str(), std::string("\nCDFBET - Fatal error!\n") + k.message + "\n");
  }
  // Within 3 ulp of 1 the sum is accepted.
  Console c;
  double p = 0.3, q = 0.7 + 2e-16, x = 0, y = 0, a = 2, b = 2, bound = 0;
  int status = -1;
  cdfbet(c.ctx, 2, p, q, x, y, a, b, status, bound);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(c.out.str(), "");
}

TEST(FpBIcdf, ReportsStatusAndReturnsX) {
  Console c;
  fp_b_icdf(c.ctx, 0.5, -2.0, 3.0);
  EXPECT_EQ(c.out.str(),
            "\nCDFBET - Fatal error!\n  Input parameter A is out of range.\n"
            "  ERROR IN CDFBET/FP_B_ICDF          -6\n");
}

TEST(Betain, MatchesIndependentIncompleteBeta) {
  for (double p : {0.5, 1.0, 2.5, 7.0, 15.0})
    for (double q : {0.5, 1.5, 4.0, 11.0})
      for (double x : {0.001, 0.1, 0.3, 0.5, 0.77, 0.95, 0.9999}) {
        const double beta = std::lgamma(p) + std::lgamma(q) - std::lgamma(p + q);
        int ifault = -1;
        const double v = betain(x, p, q, beta, ifault);
        EXPECT_EQ(ifault, 0);
        EXPECT_NEAR(v, boost::math::ibeta(p, q, x), 2e-14) << x << " " << p << " " << q;
      }
  // Reference sheet sample, I_0.3(0.5, 2.5).
  int ifault = -1;
  const double beta = std::lgamma(0.5) + std::lgamma(2.5) - std::lgamma(3.0);
  EXPECT_NEAR(betain(0.3, 0.5, 2.5, beta, ifault), 0.7968893362799451, 1e-15);
}

TEST(Betain, EndPointsAndFaults) {
  int ifault = -1;
  EXPECT_EQ(betain(0.0, 2.0, 3.0, 0.0, ifault), 0.0);
  EXPECT_EQ(ifault, 0);
  EXPECT_EQ(betain(1.0, 2.0, 3.0, 0.0, ifault), 1.0);
  EXPECT_EQ(ifault, 0);
  EXPECT_EQ(betain(0.4, 0.0, 3.0, 0.0, ifault), 0.4);
  EXPECT_EQ(ifault, 1);
  EXPECT_EQ(betain(0.4, 2.0, -1.0, 0.0, ifault), 0.4);
  EXPECT_EQ(ifault, 1);
  EXPECT_EQ(betain(1.5, 2.0, 3.0, 0.0, ifault), 1.5);
  EXPECT_EQ(ifault, 2);
  EXPECT_EQ(betain(-0.1, 2.0, 3.0, 0.0, ifault), -0.1);
  EXPECT_EQ(ifault, 2);
}

// Non-finite and huge arguments: a fault code and a finished call, never a
// series that runs for ever or an int conversion out of range.
TEST(Betain, NonFiniteAndHugeArguments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x, p, q;
    int ifault;
  } cases[] = {
      {0.5, nan, 3.0, 1}, {0.5, 2.0, nan, 1}, {0.5, inf, 3.0, 1}, {0.5, 2.0, inf, 1},
      {0.5, inf, inf, 1}, {nan, 2.0, 3.0, 2}, {inf, 2.0, 3.0, 2}, {-inf, 2.0, 3.0, 2},
      {0.5, 1e300, 1e300, 3},  // the terms stay near 1: no convergence
  };
  for (const auto& c : cases) {
    int ifault = -1;
    const double v = betain(c.x, c.p, c.q, 0.0, ifault);
    EXPECT_EQ(ifault, c.ifault) << c.x << ' ' << c.p << ' ' << c.q;
    if (c.ifault == 3) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_TRUE(v == c.x || (std::isnan(v) && std::isnan(c.x)));
    }
  }
  // A shape beyond the int range whose series still converges: the
  // Beta(1, q) distribution, I_x(1, q) = 1 - (1 - x)^q, ln B(1, q) = -ln q.
  int ifault = -1;
  const double p = 1.0, q = 3.0e9, x = 1.0e-10;
  const double beta = -std::log(q);
  // AS 63 takes log(1 - x) of the rounded 1 - x, which q = 3e9 magnifies to
  // a few 1e-8 relative here.
  EXPECT_NEAR(betain(x, p, q, beta, ifault), -std::expm1(q * std::log1p(-x)), 1e-7);
  EXPECT_EQ(ifault, 0);
}

TEST(SaturateToInt, EveryDoubleHasADefinedResult) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const struct {
    double v;
    int want;
  } cases[] = {
      {0.0, 0},          {-0.0, 0},         {3.9, 3},          {-3.9, -3},       {2147483646.9, 2147483646},
      {2147483647.0, kMax}, {2147483647.5, kMax}, {1e300, kMax}, {inf, kMax},  {-2147483648.0, kMin},
      {-2147483648.9, kMin}, {-1e300, kMin}, {-inf, kMin},      {5e-324, 0},     {nan, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(saturate_to_int(c.v), c.want) << c.v;
  EXPECT_EQ(saturate_to_int(nan, -1), -1);
}

TEST(BetaInc, InvalidInputMessage) {
  Console c;
  double w = -1, w1 = -1;
  int ierr = 0;
  beta_inc(c.ctx, 2.0, 3.0, 0.3, 0.6, w, w1, ierr);
  EXPECT_EQ(ierr, 5);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(w1, 0.0);
  EXPECT_EQ(c.out.str(), "\nBETA_INC - Fatal error!\n  IERR =        5\n");
}
