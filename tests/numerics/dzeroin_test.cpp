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
    double b = k.b, c = k.c;
    int iflag = 0;
    dzeroin(k.f, b, c, 1e-10, 1e-12, iflag);
    EXPECT_EQ(iflag, 1) << k.root;
    EXPECT_NEAR(b, k.root, 2.0 * (1e-10 * std::fabs(k.root) + 1e-12));
    // c is the other end of a bracket around the zero.
    EXPECT_LE(std::min(b, c), k.root + 1e-12);
    EXPECT_GE(std::max(b, c), k.root - 1e-12);
  }
}

TEST(Dzeroin, OutcomeFlags) {
  int iflag = 0;
  {  // Exact zero hit by the secant step.
    double b = -1.0, c = 1.0;
    dzeroin([](double x) { return x; }, b, c, 1e-8, 1e-30, iflag);
    EXPECT_EQ(iflag, 2);
    EXPECT_EQ(b, 0.0);
  }
  {  // Sign change at a pole.
    double b = -1.0, c = 2.0;
    dzeroin([](double x) { return 1.0 / (x - 0.5); }, b, c, 1e-8, 1e-10, iflag);
    EXPECT_EQ(iflag, 3);
    EXPECT_NEAR(b, 0.5, 1e-8);
  }
  {  // No sign change: converges on the end nearer to a zero.
    double b = -10.0, c = 10.0;
    dzeroin([](double x) { return std::exp(-x) + 0.5; }, b, c, 1e-8, 1e-8, iflag);
    EXPECT_EQ(iflag, 4);
    EXPECT_NEAR(b, 10.0, 1e-6);
  }
  {  // A function without a usable value never converges.
    double b = 0.0, c = 1.0;
    int calls = 0;
    dzeroin(
        [&calls](double) {
          ++calls;
          return std::numeric_limits<double>::quiet_NaN();
        },
        b, c, 1e-8, 1e-8, iflag);
    EXPECT_EQ(iflag, 5);
    EXPECT_EQ(calls, 500);
  }
}

TEST(Dzeroin, RelativeToleranceHasAMachineFloor) {
  // re = 0 is raised to 4 machine epsilons; ae = 0 then still converges.
  double b = 1.0, c = 2.0;
  int iflag = 0;
  dzeroin([](double x) { return x * x - 2.0; }, b, c, 0.0, 0.0, iflag);
  EXPECT_TRUE(iflag == 1 || iflag == 2);
  EXPECT_NEAR(b, std::sqrt(2.0), 8.0 * std::numeric_limits<double>::epsilon() * std::sqrt(2.0));
}
