// ZEROIN: outcomes of the search and the accuracy of a converged zero.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "numerics/dzeroin.h"

using namespace morvelan;

TEST(Dzeroin, ConvergesToZerosWithinTolerance) {
  struct Case {
    std::function<double(double)> f;
    double b, c, root;
  };
  const Case cases[] = {
      {[](double x) { return std::cos(x) - x; }, 0.0, 1.0, 0.73908513321516064},
      {[](double x) { return x * x * x - 2.0; }, 3.0, -1.0, std::cbrt(2.0)},
      {[](double x) { return std::exp(x) - 1e-3; }, -20.0, 5.0, std::log(1e-3)},
      // Flat far from a steep zero.
      {[](double x) { return std::tanh(50.0 * (x - 0.3)) + 1e-3; }, -10.0, 10.0,
       0.3 - std::atanh(1e-3) / 50.0},
  };
  for (const auto& k : cases) {
    const ZeroinResult z = dzeroin(k.f, k.b, k.c, 1e-10, 1e-12);
    EXPECT_EQ(z.iflag, 1) << k.root;
    EXPECT_NEAR(z.b, k.root, 2.0 * (1e-10 * std::fabs(k.root) + 1e-12));
    // c is the other end of a bracket around the zero.
    EXPECT_LE(std::min(z.b, z.c), k.root + 1e-12);
    EXPECT_GE(std::max(z.b, z.c), k.root - 1e-12);
  }
}

TEST(Dzeroin, OutcomeFlags) {
  {  // Exact zero hit by the secant step.
    const ZeroinResult z = dzeroin([](double x) { return x; }, -1.0, 1.0, 1e-8, 1e-30);
    EXPECT_EQ(z.iflag, 2);
    EXPECT_EQ(z.b, 0.0);
  }
  {  // Sign change at a pole.
    const ZeroinResult z = dzeroin([](double x) { return 1.0 / (x - 0.5); }, -1.0, 2.0, 1e-8, 1e-10);
    EXPECT_EQ(z.iflag, 3);
    EXPECT_NEAR(z.b, 0.5, 1e-8);
  }
  {  // No sign change: converges on the end nearer to a zero.
    const ZeroinResult z = dzeroin([](double x) { return std::exp(-x) + 0.5; }, -10.0, 10.0, 1e-8, 1e-8);
    EXPECT_EQ(z.iflag, 4);
    EXPECT_NEAR(z.b, 10.0, 1e-6);
  }
  {  // A function without a usable value never converges.
    int calls = 0;
    const ZeroinResult z = dzeroin(
        [&calls](double) {
          ++calls;
          return std::numeric_limits<double>::quiet_NaN();
        },
        0.0, 1.0, 1e-8, 1e-8);
    EXPECT_EQ(z.iflag, 5);
    EXPECT_EQ(calls, 500);
  }
}

TEST(Dzeroin, RelativeToleranceHasAMachineFloor) {
  // re = 0 is raised to 4 machine epsilons; ae = 0 then still converges.
  const ZeroinResult z = dzeroin([](double x) { return x * x - 2.0; }, 1.0, 2.0, 0.0, 0.0);
  EXPECT_TRUE(z.iflag == 1 || z.iflag == 2);
  EXPECT_NEAR(z.b, std::sqrt(2.0), 8.0 * std::numeric_limits<double>::epsilon() * std::sqrt(2.0));
}
