// Beta distribution: quantiles against closed forms of uniform order
// statistics, the complement branch, input validation and its messages,
// the AS 63 incomplete beta ratio, and the density against the library's.
#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "numerics/beta.h"
#include "support/diagnostics.h"
#include "numerics/math_policy.h"
#include "numerics/saturate.h"
#include "test_console.h"

using namespace morvelan;

namespace {


// Tolerance of the quantile search: 1e-10 absolute plus 1e-8 relative.
double contract_tol(double x) { return 1.0e-10 + 1.0e-8 * std::fabs(x); }

// The quantile, which must come without a fault.
double icdf(double p, double a, double b) {
  const FlaggedValue v = fp_b_icdf(p, a, b);
  EXPECT_EQ(v.fault, 0) << p << " " << a << " " << b;
  return v.value;
}
double solved(BetaQuantiles& quantile, double p) {
  const FlaggedValue v = quantile(p);
  EXPECT_EQ(v.fault, 0) << p;
  return v.value;
}

// The console text of diagnostics.
std::string text_of(const std::vector<Diagnostic>& said) {
  XerrorState reporter;
  std::string t;
  for (const Diagnostic& d : said) t += console_text(d, reporter);
  return t;
}

const double kProbs[] = {1e-9, 1e-4, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 0.9999, 1.0 - 1e-9};

}  // namespace

TEST(FpBIcdf, ClosedFormsOfExtremeOrderStatistics) {
  for (double p : kProbs) {
    EXPECT_NEAR(icdf(p, 1.0, 1.0), p, contract_tol(p));
    for (double s : {2.0, 7.0, 100.0, 0.35}) {
      // Minimum of s uniforms, Beta(1, s): F(x) = 1 - (1 - x)^s.
      const double xmin = -std::expm1(std::log1p(-p) / s);
      EXPECT_NEAR(icdf(p, 1.0, s), xmin, contract_tol(xmin)) << p << " " << s;
      // Maximum of s uniforms, Beta(s, 1): F(x) = x^s.
      const double xmax = std::pow(p, 1.0 / s);
      EXPECT_NEAR(icdf(p, s, 1.0), xmax, contract_tol(xmax)) << p << " " << s;
    }
  }
}

TEST(FpBIcdf, SymmetricCases) {
  for (double a : {0.5, 1.0, 2.0, 5.5, 50.0}) {
    EXPECT_NEAR(icdf(0.5, a, a), 0.5, contract_tol(0.5)) << a;
    for (double p : {0.01, 0.2, 0.45}) {
      // Symmetry: x_p(a, a) + x_{1-p}(a, a) = 1.
      EXPECT_NEAR(icdf(p, a, a) + icdf(1.0 - p, a, a), 1.0, 3.0e-10);
    }
  }
  for (double p : kProbs) {
    // Arcsine law, Beta(1/2, 1/2): x = sin^2(pi p / 2).
    const double s = std::sin(std::numbers::pi * p / 2.0);
    EXPECT_NEAR(icdf(p, 0.5, 0.5), s * s, contract_tol(s * s)) << p;
  }
  // Median of three uniforms, Beta(2, 2): 3x^2 - 2x^3 = p has the root
  // x = 1/2 - cos((arccos(1 - 2p) + 2 pi) / 3)... written as the
  // trigonometric solution of the depressed cubic.
  for (double p : {0.05, 0.25, 0.5, 0.8, 0.97}) {
    const double x = 0.5 + std::cos((std::acos(1.0 - 2.0 * p) + 4.0 * std::numbers::pi) / 3.0);
    EXPECT_NEAR(3 * x * x - 2 * x * x * x, p, 1e-14);  // the closed form itself
    EXPECT_NEAR(icdf(p, 2.0, 2.0), x, contract_tol(x)) << p;
  }
}

TEST(FpBIcdf, OrderStatisticQuantilesIncreaseAndInvertTheDistribution) {
  // r-th of n uniforms: Beta(r, n + 1 - r); checked by putting the quantile
  // back into an independent incomplete beta ratio.
  for (int n : {10, 57, 400}) {
    for (int r : {1, 2, n / 3, n / 2, n}) {
      double prev = -1.0;
      for (double p : kProbs) {
        const double x = icdf(p, r, n + 1 - r);
        EXPECT_GT(x, prev) << n << " " << r << " " << p;
        prev = x;
        const double back = boost::math::ibeta(static_cast<double>(r), n + 1.0 - r, x);
        const double dens = boost::math::ibeta_derivative(static_cast<double>(r), n + 1.0 - r, x);
        EXPECT_NEAR(back, p, dens * contract_tol(x) + 1e-14) << n << " " << r << " " << p;
      }
    }
  }
}

TEST(Cdfbet, UpperQuantilesKeepRelativeAccuracyInTheComplement) {
  for (double q : {1e-6, 1e-10, 1e-14}) {
    for (double s : {1.0, 3.0, 25.0}) {
      // Beta(s, 1) with p = 1 - q: y = 1 - (1 - q)^(1/s).
      const double p = 1.0 - q;
      const double qq = 1.0 - p;  // p + q must add to 1 within 3 ulp
      const BetaSolution r = cdfbet(2, {p, qq, 0.0, 0.0, s, 1.0});
      EXPECT_TRUE(r.diagnostics.empty());
      EXPECT_EQ(r.status, 0);
      const double x = r.point.x, y = r.point.y;
      const double y_exact = -std::expm1(std::log1p(-qq) / s);
      EXPECT_NEAR(y, y_exact, 1e-12 * y_exact) << q << " " << s;
      EXPECT_NEAR(x + y, 1.0, 2e-16);
    }
  }
}

TEST(Cdfbet, DistributionBranch) {
  const BetaSolution r = cdfbet(1, {-1, -1, 0.3, 0.7, 2.0, 3.0});
  EXPECT_TRUE(r.diagnostics.empty());
  EXPECT_EQ(r.status, 0);
  // I_0.3(2, 3) = 1 - 0.7^4 - 4 * 0.3 * 0.7^3 (binomial tail).
  const double expected = 1.0 - std::pow(0.7, 4) - 4 * 0.3 * std::pow(0.7, 3);
  EXPECT_NEAR(r.point.p, expected, 1e-15);
  EXPECT_NEAR(r.point.q, 1.0 - expected, 1e-15);
  EXPECT_EQ(r.point.x, 0.3);  // the given values are kept
  const BetaSolution at0 = cdfbet(1, {r.point.p, r.point.q, 0.0, 1.0, 2.0, 3.0});
  EXPECT_TRUE(at0.diagnostics.empty());
  EXPECT_EQ(at0.point.p, 0.0);
  EXPECT_EQ(at0.point.q, 1.0);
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
    const BetaSolution r = cdfbet(2, {k.p, k.q, -5, -5, k.a, k.b});
    EXPECT_EQ(r.status, k.status) << k.message;
    EXPECT_EQ(r.bound, k.bound) << k.message;
    EXPECT_EQ(r.point.x, -5) << k.message;  // nothing solved
    EXPECT_EQ(text_of(r.diagnostics), std::string("\nCDFBET - Fatal error!\n") + k.message + "\n");
  }
  // Within 3 ulp of 1 the sum is accepted.
  const BetaSolution r = cdfbet(2, {0.3, 0.7 + 2e-16, 0, 0, 2, 2});
  EXPECT_TRUE(r.diagnostics.empty());
  EXPECT_EQ(r.status, 0);
}

TEST(FpBIcdf, ReportsStatusAndReturnsX) {
  const FlaggedValue v = fp_b_icdf(0.5, -2.0, 3.0);
  EXPECT_EQ(v.fault, -6);
  EXPECT_EQ(text_of(beta_quantile_diagnostics(v.fault)),
            "\nCDFBET - Fatal error!\n  Input parameter A is out of range.\n"
            "  ERROR IN CDFBET/FP_B_ICDF          -6\n");
  EXPECT_TRUE(beta_quantile_diagnostics(0).empty());
}

TEST(Betain, MatchesIndependentIncompleteBeta) {
  for (double p : {0.5, 1.0, 2.5, 7.0, 15.0})
    for (double q : {0.5, 1.5, 4.0, 11.0})
      for (double x : {0.001, 0.1, 0.3, 0.5, 0.77, 0.95, 0.9999}) {
        const double beta = std::lgamma(p) + std::lgamma(q) - std::lgamma(p + q);
        const FlaggedValue v = betain(x, p, q, beta);
        EXPECT_EQ(v.fault, 0);
        EXPECT_NEAR(v.value, boost::math::ibeta(p, q, x), 2e-14) << x << " " << p << " " << q;
      }
  // Reference sheet sample, I_0.3(0.5, 2.5).
  const double beta = std::lgamma(0.5) + std::lgamma(2.5) - std::lgamma(3.0);
  EXPECT_NEAR(betain(0.3, 0.5, 2.5, beta).value, 0.7968893362799451, 1e-15);
}

TEST(Betain, EndPointsAndFaults) {
  const struct {
    double x, p, q, value;
    int fault;
  } cases[] = {{0.0, 2.0, 3.0, 0.0, 0}, {1.0, 2.0, 3.0, 1.0, 0}, {0.4, 0.0, 3.0, 0.4, 1},
               {0.4, 2.0, -1.0, 0.4, 1}, {1.5, 2.0, 3.0, 1.5, 2}, {-0.1, 2.0, 3.0, -0.1, 2}};
  for (const auto& c : cases) {
    const FlaggedValue v = betain(c.x, c.p, c.q, 0.0);
    EXPECT_EQ(v.value, c.value) << c.x << ' ' << c.p << ' ' << c.q;
    EXPECT_EQ(v.fault, c.fault) << c.x << ' ' << c.p << ' ' << c.q;
  }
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
    const FlaggedValue r = betain(c.x, c.p, c.q, 0.0);
    const double v = r.value;
    EXPECT_EQ(r.fault, c.ifault) << c.x << ' ' << c.p << ' ' << c.q;
    if (c.ifault == 3) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_TRUE(v == c.x || (std::isnan(v) && std::isnan(c.x)));
    }
  }
  // A shape beyond the int range whose series still converges: the
  // Beta(1, q) distribution, I_x(1, q) = 1 - (1 - x)^q, ln B(1, q) = -ln q.
  const double p = 1.0, q = 3.0e9, x = 1.0e-10;
  const double beta = -std::log(q);
  // AS 63 takes log(1 - x) of the rounded 1 - x, which q = 3e9 magnifies to
  // a few 1e-8 relative here.
  const FlaggedValue v = betain(x, p, q, beta);
  EXPECT_NEAR(v.value, -std::expm1(q * std::log1p(-x)), 1e-7);
  EXPECT_EQ(v.fault, 0);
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

TEST(BetaInc, InvalidInputFault) {
  const BetaRatio r = beta_inc(2.0, 3.0, 0.3, 0.6);
  EXPECT_EQ(r.fault, 5);
  EXPECT_EQ(r.w, 0.0);
  EXPECT_EQ(r.w1, 0.0);
}

TEST(BetaInc, BothTailsAndDegenerateShapes) {
  // Against mpmath's betainc (regularised): I_0.3(2, 3) = 0.3483, and past
  // the middle I_0.8(2, 3) = 0.9728, each with its complement; then the end
  // points and the shapes that put all mass at one end.
  const struct {
    double a, b, x, w;
    int fault;
  } cases[] = {{2.0, 3.0, 0.3, 0.3483, 0}, {2.0, 3.0, 0.8, 0.9728, 0}, {2.0, 3.0, 0.0, 0.0, 0},
               {2.0, 3.0, 1.0, 1.0, 0},    {0.0, 3.0, 0.4, 1.0, 0},    {2.0, 0.0, 0.4, 0.0, 0},
               {-1.0, 3.0, 0.4, 0.0, 1},   {0.0, 0.0, 0.4, 0.0, 2},    {2.0, 3.0, 1.5, 0.0, 3}};
  for (const auto& k : cases) {
    const BetaRatio r = beta_inc(k.a, k.b, k.x, 1.0 - k.x);
    EXPECT_EQ(r.fault, k.fault) << k.a << ' ' << k.b << ' ' << k.x;
    EXPECT_NEAR(r.w, k.w, 1e-12) << k.a << ' ' << k.b << ' ' << k.x;
    EXPECT_NEAR(r.w1, k.fault == 0 ? 1.0 - k.w : 0.0, 1e-12) << k.a << ' ' << k.b << ' ' << k.x;
  }
}

namespace {

// Beta quantiles computed independently with mpmath at 40 digits (bisection
// on the regularised incomplete beta; the a = b - 1 = 5000 rows by Newton on
// the exact binomial tail), as x and y = 1 - x, at the level p as the double
// nearest to the decimal written.
struct FarCase {
  double a, b, p, x, y;
};
const FarCase kFarCases[] = {
    {1.0, 30.0, 1e-12, 3.3333333333349443774e-14, 0.99999999999996666667},
    {1.0, 30.0, 0.7, 0.039337786704772865471, 0.96066221329522713453},
    {15.0, 16.0, 1e-8, 0.091046271818734601954, 0.90895372818126539805},
    {15.0, 16.0, 0.3, 0.43627804674993272212, 0.56372195325006727788},
    {15.0, 16.0, 0.999999999, 0.90848706894390967968, 0.091512931056090320316},
    {3.0, 98.0, 1e-20, 3.9545466372151732507e-9, 0.99999999604545336278},
    {3.0, 98.0, 0.99, 0.081411946302808431584, 0.91858805369719156842},
    {50.0, 51.0, 1e-4, 0.31618534678685794093, 0.68381465321314205907},
    {50.0, 51.0, 0.5, 0.49501669938455249391, 0.50498330061544750609},
    {700.0, 801.0, 1e-6, 0.40568949260271753965, 0.59431050739728246035},
    {700.0, 801.0, 0.9999, 0.51433254288645091525, 0.48566745711354908475},
    {2.5, 40.5, 1e-10, 3.9199595467734813192e-6, 0.99999608004045322652},
    {2.5, 40.5, 0.6, 0.060322279984877324731, 0.93967772001512267527},
    {5000.0, 5001.0, 1e-6, 0.47619696793849155958, 0.52380303206150844042},
    {5000.0, 5001.0, 0.5, 0.49995000166669999381, 0.50004999833330000619},
    {5000.0, 5001.0, 0.999999, 0.5237031859158952805, 0.4762968140841047195},
};

}  // namespace

TEST(FpBIcdf, FarTailsAndLargeShapesAgainstHighPrecision) {
  for (const auto& k : kFarCases)
    EXPECT_NEAR(icdf(k.p, k.a, k.b), k.x, contract_tol(k.x))
        << k.a << " " << k.b << " " << k.p;
}

TEST(BetaQuantiles, WarmStartedLevelsAgainstHighPrecision) {
  // Each target level is reached from a first level far away, then from
  // levels closing in on it from both sides, as an adaptive quadrature
  // refines around it; every answer must be the quantile itself.
  for (const auto& k : kFarCases) {
    BetaQuantiles quantile(k.a, k.b);
    const double seed = k.p < 0.5 ? 0.5 * k.p + 0.1 : 0.5 * k.p;
    solved(quantile, seed);
    for (double f : {0.5, 0.2, 0.03, 1e-3})
      for (double side : {-1.0, 1.0}) {
        const double level = k.p < 0.5 ? k.p * (1.0 + side * f) : 1.0 - (1.0 - k.p) * (1.0 + side * f);
        const double x = solved(quantile, level);
        EXPECT_NEAR(x, icdf(level, k.a, k.b), 1e-13 * x + 1e-300)
            << k.a << " " << k.b << " " << level;
      }
    const double x = solved(quantile, k.p);
    EXPECT_NEAR(x, k.x, contract_tol(k.x)) << k.a << " " << k.b << " " << k.p;
    // The complement keeps its relative accuracy above the median.
    if (k.p > 0.5) EXPECT_NEAR(1.0 - x, k.y, 1e-13 * k.y + 1e-16) << k.a << " " << k.b;
    else EXPECT_NEAR(x, k.x, 1e-13 * k.x) << k.a << " " << k.b << " " << k.p;
  }
}

TEST(BetaQuantiles, NestedKronrodNodesMatchTheFullQuantile) {
  // The 31 Gauss-Kronrod abscissae of [0, 1] and of its halves, quarters,
  // ..., down to width 2^-30 next to 0 and 1 and around p = 0.37, in the
  // order an adaptive quadrature visits them: every warm-started quantile
  // agrees with the quantile solved from scratch to 1e-13 relative, on the
  // binomial path (n <= 1500) and where the full quantile is taken (n = 4000).
  const double xgk[] = {0.998002298693397060285172840152271, 0.987992518020485428489565718586613,
                        0.967739075679139134257347978784337, 0.937273392400705904307758947710209,
                        0.897264532344081900882509656454496, 0.848206583410427216200648320774217,
                        0.790418501442465932967649294817947, 0.724417731360170047416186054613938,
                        0.650996741297416970533735895313275, 0.570972172608538847537226737253911,
                        0.485081863640239680693655740232351, 0.394151347077563369897207370981045,
                        0.299180007153168812166780024266389, 0.201194093997434522300628303394596,
                        0.101142066918717499027074231447392, 0.0};
  for (int n : {10, 30, 100, 1000, 4000}) {
    for (int r : {1, 2, n / 4, n / 2}) {
      BetaQuantiles quantile(r, n + 1.0 - r);
      double worst = 0.0;
      for (double centre_of : {0.0, 1.0, 0.37}) {
        for (int depth = 0; depth <= 30; depth += 3) {
          const double h = std::ldexp(0.5, -depth);
          const double mid = centre_of == 0.37 ? 0.37 : (centre_of == 0.0 ? h : 1.0 - h);
          for (double g : xgk)
            for (double s : {-1.0, 1.0}) {
              const double p = mid + s * h * g;
              if (!(p > 0.0 && p < 1.0)) continue;
              const double x = solved(quantile, p);
              const double ref = icdf(p, r, n + 1.0 - r);
              // Relative in x below the median, in 1 - x above it.
              const double scale = p <= 0.5 ? ref : 1.0 - ref;
              worst = std::max(worst, std::fabs(x - ref) / scale);
            }
        }
      }
      EXPECT_LT(worst, 1e-13) << n << " " << r;
    }
  }
}

TEST(BetaQuantiles, InvalidLevelsAndShapesAreThoseOfTheFullQuantile) {
  struct Case {
    double p, a, b;
  };
  for (const Case& k : {Case{0.0, 3, 4}, Case{1.0, 3, 4}, Case{-0.2, 3, 4}, Case{1.5, 3, 4},
                        Case{0.5, -2, 3}, Case{0.5, 2, 0}}) {
    const FlaggedValue want = fp_b_icdf(k.p, k.a, k.b);
    BetaQuantiles quantile(k.a, k.b);
    if (k.a > 0 && k.b > 0) quantile(0.4);  // a solved neighbour must not matter
    const FlaggedValue got = quantile(k.p);
    EXPECT_EQ(got.value, want.value) << k.p << " " << k.a << " " << k.b;
    EXPECT_EQ(got.fault, want.fault) << k.p << " " << k.a << " " << k.b;
  }
}

TEST(BetaDensity, SameDoublesAsTheLibraryDensity) {
  // Shapes below and above 1, whole and fractional, up to the binomial
  // path's limit and beyond; points over both tails (down to 1e-300 and to
  // within 1e-15 of 1) and around the mode, so that every branch of the
  // power terms is taken: both bases near 1 in the same or opposite
  // directions, one base near 1, two plain powers, and powers that would
  // overflow or underflow alone.
  using Policy = morvelan::QuietMathPolicy<boost::math::policies::promote_double<false>>;
  const double shapes[] = {0.3, 1.0, 2.0, 7.5, 30.0, 64.0, 301.0, 1499.0, 6000.0};
  long compared = 0;
  for (double a : shapes)
    for (double b : shapes) {
      const BetaDensity density(a, b);
      std::vector<double> xs;
      for (int e = -300; e <= -1; e += 7) {
        xs.push_back(std::pow(10.0, e));
        xs.push_back(1.0 - std::pow(10.0, std::max(e, -15)));
      }
      const double mode = a / (a + b);
      for (double f : {0.5, 0.8, 0.9, 0.97, 1.0, 1.03, 1.1, 1.25, 1.6}) xs.push_back(mode * f);
      for (double x : xs) {
        if (!(x > 0.0 && x < 1.0)) continue;
        const double want = boost::math::ibeta_derivative(a, b, x, Policy());
        const double got = density(x);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << a << " " << b << " " << x << ": " << got << " " << want;
        ++compared;
      }
    }
  EXPECT_GT(compared, 6000);
  // Closed forms: Beta(1, 1) is uniform, Beta(2, 3) is 12 x (1 - x)^2.
  EXPECT_NEAR(BetaDensity(1.0, 1.0)(0.3), 1.0, 1e-15);
  EXPECT_NEAR(BetaDensity(2.0, 3.0)(0.25), 12.0 * 0.25 * 0.5625, 1e-14);
  // Points outside (0, 1) and invalid shapes are the library's own answers.
  for (double x : {0.0, 1.0, -0.5, 2.0}) {
    const double want = boost::math::ibeta_derivative(3.0, 4.0, x, Policy());
    const double got = BetaDensity(3.0, 4.0)(x);
    EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << x;
  }
  EXPECT_TRUE(std::isnan(BetaDensity(-1.0, 2.0)(0.5)));
}
