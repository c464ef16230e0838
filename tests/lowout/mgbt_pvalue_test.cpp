// Multiple Grubbs-Beck p-values against independent high-precision integrals
// (ggbcritp_reference.py: mpmath tanh-sinh quadrature of the same integrand,
// integration error below 3e-9), in the far lower tail and on both sides of
// the 0.01 and 0.10 decision levels; and the decisions of the whole test on
// samples whose deciding candidate lies a hair from a level.
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "lowout/lowout.h"
#include "test_console.h"

namespace morvelan {
namespace {

using morvelan::test::Console;

struct PValueCase {
  int n, r;
  double eta, p;
};

// Absolute tolerance 1e-6: a quadrature loosened to 1e-3 moves these values
// in the fourth decimal.
TEST(GgbcritpReference, FarTailAndDecisionLevels) {
  const PValueCase cases[] = {
      {30, 1, -5.3629, 0.00026300623637},  // far lower tail
      {30, 2, -3.1247, 0.00990030218568},  // just below 0.01
      {30, 2, -3.1193, 0.0101008365716},   // just above 0.01
      {100, 4, -2.672, 0.0101988079956},
      {30, 3, -2.2778, 0.0990125966998},   // just below 0.10
      {30, 3, -2.273, 0.100980820117},     // just above 0.10
      {30, 2, -2.4928, 0.0989915000502},
      {30, 2, -2.487, 0.100995115632},
      {30, 1, -2.9786, 0.0995016553744},
  };
  Console con;
  for (const PValueCase& c : cases) {
    const double p = ggbcritp(con.ctx, c.n, c.r, c.eta).value();
    EXPECT_NEAR(p, c.p, 1e-6) << "n " << c.n << " r " << c.r << " eta " << c.eta;
    // The side of the nearer decision level is the reference's side.
    const double level = c.p < 0.05 ? 0.01 : 0.10;
    if (c.p > 1e-3) {
      EXPECT_EQ(p < level, c.p < level) << "n " << c.n << " r " << c.r;
    }
  }
  EXPECT_TRUE(con.out.str().empty()) << con.out.str();
}

// 27 peaks at rounded normal scores (log10 mean 3, sd 0.25) and three equal
// smallest peaks placed eta3 standard deviations of those 27 below their
// mean. Candidates 1 and 2 then lie near 0.55 and 0.125 and candidate 4
// (the smallest of the 27, eta -2.30706) at 0.047, away from the levels;
// candidate 3 decides the count.
std::vector<double> three_tied_low_peaks(double log_low) {
  const std::vector<double> base = {2.4968, 2.6088, 2.6732, 2.7212, 2.7606, 2.7948, 2.8255,
                                    2.8539, 2.8804, 2.9057, 2.93,   2.9537, 2.9769, 3.0,
                                    3.0231, 3.0463, 3.07,   3.0943, 3.1196, 3.1461, 3.1745,
                                    3.2052, 3.2394, 3.2788, 3.3268, 3.3912, 3.5032};
  std::vector<double> q(3, std::pow(10.0, log_low));
  for (double b : base) q.push_back(std::pow(10.0, b));
  return q;
}

TEST(MgbtpReference, ACandidateAHairFromTheOnePercentLevelDecidesTheCount) {
  struct Sample {
    double log_low;      // log10 of the three smallest peaks
    double p1, p2, p3;   // reference p-values of candidates 1-3
    int expected_count;  // of the reference p-values by the two-level rule
  };
  const Sample samples[] = {
      // eta3 = -2.8042: p3 just below 0.01, so the three are low outliers,
      // and the next candidate (p4 = 0.047 < 0.10) joins them.
      {2.316307528779971, 0.545355685804, 0.124988320755, 0.00989956596065, 4},
      // eta3 = -2.7997: p3 just above 0.01; candidate 3 is not printed
      // (only candidate 1 is), yet decides that there are none.
      {2.3174046745329453, 0.547315330805, 0.126266247242, 0.0101017139242, 0},
  };
  for (int s = 0; s < 2; ++s) {
    const Sample& c = samples[s];
    Console con;
    const std::vector<double> q = three_tied_low_peaks(c.log_low);
    std::vector<double> pv(q.size());
    const int count = mgbtp(con.ctx, q, static_cast<int>(q.size()), pv);
    EXPECT_EQ(count, c.expected_count) << "sample " << s;
    EXPECT_NEAR(pv[0], c.p1, 1e-6) << "sample " << s;
    EXPECT_NEAR(pv[1], c.p2, 1e-6) << "sample " << s;
    EXPECT_NEAR(pv[2], c.p3, 1e-6) << "sample " << s;
    EXPECT_EQ(pv[2] < 0.01, c.p3 < 0.01) << "sample " << s;
    EXPECT_NEAR(pv[3], 0.0470848513893, 1e-6) << "sample " << s;
    for (int k = 5; k <= 15; ++k) EXPECT_GT(pv[k - 1], 0.01) << "sample " << s << " k " << k;
    EXPECT_TRUE(con.out.str().empty()) << con.out.str();
  }
}

}  // namespace
}  // namespace morvelan
