// Numerical differentiation: accuracy for orders 1 to 3 with central and
// one-sided differences, the interval constraint, and the failure codes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "numerics/diff.h"

using namespace morvelan;

namespace {

struct DiffRun {
  double deriv = 0, error = 0;
  int ifail = -1;
  int calls = 0;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
};

DiffRun run(int iord, double x0, double xmin, double xmax, const std::function<double(double)>& f,
        double eps = 0.0, double acc = 0.0) {
  DiffRun r;
  diff(
      iord, x0, xmin, xmax,
      [&](double x) {
        ++r.calls;
        r.lo = std::min(r.lo, x);
        r.hi = std::max(r.hi, x);
        return f(x);
      },
      eps, acc, r.deriv, r.error, r.ifail);
  return r;
}

}  // namespace

TEST(Diff, QuadraticFirstDerivative) {
  const auto f = [](double x) { return 3.0 * x * x - 2.0 * x + 5.0; };
  const DiffRun r = run(1, 0.4, -1.0, 2.0, f);
  EXPECT_EQ(r.ifail, 0);
  EXPECT_NEAR(r.deriv, 0.4, 1e-12);
  EXPECT_LE(r.error, 1e-9);
}

TEST(Diff, OrdersOneToThreeInsideAndAtTheEnds) {
  // exp: every derivative equals the function; the error estimate must
  // cover the true error.  Points at the ends force one-sided differences.
  struct Case {
    int iord;
    double x0, xmin, xmax, tol;
  };
  const Case cases[] = {
      {1, 0.3, -1.0, 1.0, 1e-11}, {2, 0.3, -1.0, 1.0, 1e-8},  {3, 0.3, -1.0, 1.0, 1e-5},
      {1, -1.0, -1.0, 1.0, 1e-9}, {2, -1.0, -1.0, 1.0, 1e-6}, {3, -1.0, -1.0, 1.0, 1e-3},
      {1, 1.0, -1.0, 1.0, 1e-9},  {2, 1.0, -1.0, 1.0, 1e-6},  {3, 1.0, -1.0, 1.0, 1e-3},
      {1, 20.0, 19.0, 25.0, 1e-9 * std::exp(20.0)},
      // Room of 5e-4 on the left only (skew close to zero).
      {1, 0.0, -5e-4, 0.1, 1e-9},
  };
  for (const auto& k : cases) {
    const DiffRun r = run(k.iord, k.x0, k.xmin, k.xmax, [](double x) { return std::exp(x); });
    const double exact = std::exp(k.x0);
    EXPECT_EQ(r.ifail, 0);
    EXPECT_NEAR(r.deriv, exact, k.tol) << k.iord << " at " << k.x0;
    EXPECT_GE(r.error, 0.3 * std::fabs(r.deriv - exact)) << k.iord << " at " << k.x0;
    EXPECT_GE(r.lo, k.xmin);
    EXPECT_LE(r.hi, k.xmax);
  }
}

TEST(Diff, FunctionWithShortLengthScale) {
  // The first step (a tenth of the scale) is far too large for sin(200 x);
  // the refinement must continue until the table settles.
  const DiffRun r = run(1, 0.01, -1.0, 1.0, [](double x) { return std::sin(200.0 * x); });
  EXPECT_EQ(r.ifail, 0);
  EXPECT_NEAR(r.deriv, 200.0 * std::cos(2.0), 1e-6);
}

TEST(Diff, AccuracyRequests) {
  const auto f = [](double x) { return std::log1p(x); };
  const double exact = 1.0 / 1.5;
  DiffRun r = run(1, 0.5, 0.0, 1.0, f, 1e-8);
  EXPECT_EQ(r.ifail, 0);
  EXPECT_NEAR(r.deriv, exact, 1e-8);
  r = run(1, 0.5, 0.0, 1.0, f, -1e-8);
  EXPECT_EQ(r.ifail, 0);
  EXPECT_NEAR(r.deriv, exact, 1e-8 * exact);
  // Function values known only to 1e-6: an absolute 1e-12 cannot be met,
  // but the estimate and its error are still returned.
  const auto noisy = [](double x) {
    return std::log1p(x) + 1e-6 * std::sin(1e7 * x);
  };
  r = run(1, 0.5, 0.0, 1.0, noisy, 1e-12, 1e-6);
  EXPECT_EQ(r.ifail, 1);
  EXPECT_NEAR(r.deriv, exact, 1e-3);
  EXPECT_GT(r.error, 1e-12);
  // The same with the function accuracy estimated internally.
  r = run(1, 0.5, 0.0, 1.0, noisy, 1e-12, 0.0);
  EXPECT_EQ(r.ifail, 1);
  EXPECT_NEAR(r.deriv, exact, 1e-3);
}

TEST(Diff, InvalidInputEvaluatesNothing) {
  const auto f = [](double x) { return x; };
  struct Case {
    int iord;
    double x0, xmin, xmax;
  };
  const Case cases[] = {{4, 0.5, 0.0, 1.0}, {0, 0.5, 0.0, 1.0}, {1, 0.5, 1.0, 1.0},
                        {1, 0.5, 1.0, 0.0}, {1, 1.5, 0.0, 1.0}, {2, -0.1, 0.0, 1.0}};
  for (const auto& k : cases) {
    const DiffRun r = run(k.iord, k.x0, k.xmin, k.xmax, f);
    EXPECT_EQ(r.ifail, 2) << k.iord << " " << k.x0 << " " << k.xmin << " " << k.xmax;
    EXPECT_EQ(r.calls, 0);
  }
}

TEST(Diff, IntervalTooSmallForAnyStep) {
  const double x0 = 1000.0;
  const DiffRun r = run(1, x0, x0 - 1e-12, x0 + 1e-12, [](double x) { return x * x; });
  EXPECT_EQ(r.ifail, 3);
}
