// Repeated addition: the result must be the very double of the plain loop
// of additions (compared bit for bit), whatever the binades, ties, signs
// and special values on the way.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "numerics/repeated_sum.h"

using namespace morvelan;

namespace {

double loop_sum(double s, double v, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) s += v;
  return s;
}

void expect_same(double s, double v, std::int64_t count) {
  const double want = loop_sum(s, v, count);
  const double got = add_repeated(s, v, count);
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << s << " " << v << " " << count;
    return;
  }
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
      << std::hexfloat << "s " << s << " v " << v << " count " << count << ": " << got
      << " instead of " << want;
}

}  // namespace

TEST(AddRepeated, SpecialStartsAndCounts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double huge = std::numeric_limits<double>::max();
  struct Case {
    double s, v;
    std::int64_t count;
  } cases[] = {
      {1.5, 0.25, 0},      {1.5, 0.25, -3},   {0.0, 0.1, 1000},   {-0.0, 0.0, 5},
      {-0.0, -0.0, 5},     {0.0, -0.0, 5},    {1.0, 0.0, 100},    {1.0, -0.0, 100},
      {inf, 1.0, 10},      {1.0, inf, 10},    {inf, -inf, 3},     {nan, 1.0, 4},
      {1.0, nan, 4},       {tiny, tiny, 500}, {0.0, tiny, 1000},  {huge, huge, 2},
      {huge / 4, huge / 8, 10}, {1e300, 1e299, 40}, {-1e300, -1e299, 40},
      {1.0, 1e-17, 100000}, {1.0, -1e-17, 100000}, {0x1p52, 0.5, 1000},
      {0x1p52, 1.5, 1000}, {0x1p53, 1.0, 1000},   {0x1p53, 3.0, 1000},
      {1.0, 0x1p-53, 50},  {1.0, -0x1p-53, 50},   {1.0, 0x1p-54, 50},
      {1.0, -0x1p-54, 50}, {1.0, 3 * 0x1p-53, 50}, {2.0, -0x1p-52, 50},
  };
  for (const Case& c : cases) expect_same(c.s, c.v, c.count);
}

TEST(AddRepeated, CrossesBinadesAndZero) {
  // Runs that climb and fall through many binades, and pass through zero.
  struct Case {
    double s, v;
    std::int64_t count;
  } cases[] = {
      {0.0, 0.1, 20000},     {0.0, -0.1, 20000},     {1.0, -0.1, 30},
      {-1.0, 0.1, 30},       {3.3, 4.05, 9800},      {-2.2, 0.3333333333333333, 25000},
      {1e-300, 1e-301, 5000}, {0.1, 0.1, 25000},     {100.0, -0.7, 400},
  };
  for (const Case& c : cases) expect_same(c.s, c.v, c.count);
}

TEST(AddRepeated, TiesRoundToEvenOnTheLastBitOfTheSum) {
  // v exactly half-way between two multiples of the spacing of s: each
  // step rounds to even, which alternates with the last bit of s.
  for (double s : {1.0, 1.0 + 0x1p-52, 1.5, 3.0 + 0x1p-51, -1.0 - 0x1p-52, 1024.0 + 0x1p-42})
    for (double half : {0.5, 1.5, 2.5, -0.5, -1.5, 7.5}) {
      int e = 0;
      std::frexp(std::fabs(s), &e);
      const double v = half * std::ldexp(1.0, e - 53);
      expect_same(s, v, 1);
      expect_same(s, v, 2);
      expect_same(s, v, 777);
    }
}

TEST(AddRepeated, RandomStartsValuesAndCounts) {
  std::mt19937_64 gen(16);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-60, 60);
  std::uniform_int_distribution<std::int64_t> cnt(1, 30000);
  for (int k = 0; k < 3000; ++k) {
    const double s = k % 10 == 0 ? 0.0 : std::ldexp(mant(gen), expo(gen));
    // Values from far below the spacing of s to far above s.
    const double v = std::ldexp(mant(gen), (k % 3 == 0 ? std::ilogb(s == 0.0 ? 1.0 : s) : 0) +
                                               expo(gen) / 2);
    expect_same(s, v, k % 7 == 0 ? cnt(gen) : cnt(gen) % 50 + 1);
  }
}

TEST(AddRepeated, ValuesWithShortMantissas) {
  // Values whose low bits are zero (as after a cancellation) fall exactly
  // half-way between multiples of the spacing of a larger sum, in binade
  // after binade.
  std::mt19937_64 gen(17);
  std::uniform_real_distribution<double> mant(0.5, 1.0);
  std::uniform_int_distribution<int> bits(1, 52);
  std::uniform_int_distribution<std::int64_t> cnt(1, 12000);
  for (int k = 0; k < 2000; ++k) {
    const int keep = bits(gen);
    const double v = (k % 2 ? -1.0 : 1.0) * std::ldexp(std::round(std::ldexp(mant(gen), keep)), -keep - (k % 5));
    const double s = k % 4 == 0 ? 0.0 : (k % 3 ? 1.0 : -1.0) * std::ldexp(mant(gen), k % 13 - 3);
    expect_same(s, v, cnt(gen));
  }
}
