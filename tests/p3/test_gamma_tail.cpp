// The tail and density of one evaluation against Boost.Math's separate
// functions: the same doubles (bit for bit) over shapes and points that
// reach every method of the incomplete gamma function (finite sums for whole
// and half-whole shapes, series, continued fraction, Temme's expansion, the
// large-argument expansion, small shapes).
#include <boost/math/special_functions/gamma.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "numerics/math_policy.h"
#include "p3/gamma_tail.h"
#include "p3/mp3_memo.h"

namespace morvelan {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(GammaTail, SameDoublesAsTheSeparateBoostFunctions) {
  const std::vector<double> shapes = {0.03, 0.4, 0.5, 0.9, 1.0, 1.5, 2.0, 2.5, 3.7, 7.0, 12.5, 19.9, 20.5,
                                      29.0, 31.3, 44.4, 120.0, 199.0, 250.0, 1000.0, 4.0e4, 2.5e6};
  int shared_range = 0;
  for (double a : shapes) {
    std::vector<double> ys = {1.0, 1.05, 1.1, 1.7, 2.0, 9.5, 1001.0, 5000.0, 1e6};
    // Around the mean, where Temme's expansion applies, and out in both
    // tails; densely, since a density computed another way differs from
    // Boost's only now and then once rounded to double.
    for (double f : {0.02, 0.3, 0.7, 0.95, 1.0, 1.02, 1.3, 2.0, 5.0, 40.0}) ys.push_back(a * f);
    for (int i = 0; i <= 400; ++i) ys.push_back(std::exp(std::log(60.0 * a + 60.0) * i / 400.0));
    for (double y : ys) {
      if (!(y >= 1.0)) continue;
      for (bool upper : {false, true}) {
        const GammaTail t = gamma_tail_and_density(a, y, upper);
        const double tail = upper ? boost::math::gamma_q(a, y, QuietMathPolicy<>())
                                  : boost::math::gamma_p(a, y, QuietMathPolicy<>());
        const double density = boost::math::gamma_p_derivative(a, y, QuietMathPolicy<>());
        EXPECT_TRUE(same_bits(t.tail, tail)) << a << " " << y << " " << upper << ": " << t.tail << " " << tail;
        EXPECT_TRUE(same_bits(t.density, density)) << a << " " << y << " " << upper << ": " << t.density << " " << density;
        ++shared_range;
      }
    }
  }
  // Below y = 1, and where the density underflows, it is evaluated apart.
  for (double a : {0.5, 3.0, 400.0}) {
    for (double y : {1e-300, 1e-9, 0.3, 0.99}) {
      const GammaTail t = gamma_tail_and_density(a, y, false);
      EXPECT_TRUE(same_bits(t.tail, boost::math::gamma_p(a, y, QuietMathPolicy<>()))) << a << " " << y;
      EXPECT_TRUE(same_bits(t.density, boost::math::gamma_p_derivative(a, y, QuietMathPolicy<>()))) << a << " " << y;
    }
  }
  EXPECT_GT(shared_range, 15000);
}

// The memo of mp3 gives the function's doubles for every argument,
// repeated or new, through its growth (hundreds of arguments) and after
// clear(); equal points of other shapes or tails are other entries.
TEST(GammaTail, MemoGivesTheSameDoublesThroughGrowthAndClear) {
  Mp3Memo memo;
  const auto check = [&](double a, double y, bool upper) {
    const GammaTail want = gamma_tail_and_density(a, y, upper);
    const GammaTail got = memo.tails.get(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(y), upper,
                                         [&] { return gamma_tail_and_density(a, y, upper); });
    EXPECT_TRUE(same_bits(got.tail, want.tail)) << a << " " << y << " " << upper;
    EXPECT_TRUE(same_bits(got.density, want.density)) << a << " " << y << " " << upper;
  };
  for (int round = 0; round < 3; ++round) {
    for (int pass = 0; pass < 2; ++pass)
      for (double a : {2.5, 37.0, 100.0 + round})
        for (int i = 0; i < 150; ++i)
          for (bool upper : {false, true}) check(a, 1.0 + 0.37 * i, upper);
    memo.clear();
  }
  // Neighbouring doubles are different arguments.
  check(37.0, 10.0, true);
  check(37.0, std::nextafter(10.0, 11.0), true);
  check(std::nextafter(37.0, 38.0), 10.0, true);
}

}  // namespace
}  // namespace morvelan
