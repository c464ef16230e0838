#include "numerics/repeated_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace morvelan {

namespace {

constexpr std::int64_t kLowest = (std::int64_t{1} << 52) + 1;  // 2^52 + 1
constexpr std::int64_t kHighest = (std::int64_t{1} << 53) - 1;  // 2^53 - 1
constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
constexpr std::uint64_t kMantissa = kHidden - 1;

// Adds v to s for up to `count` steps at once; returns the number of steps
// taken (0 when the next step must be taken by one addition).
std::int64_t add_within_binade(double& s, double v, std::int64_t count) {
  if (!std::isfinite(s) || !std::isfinite(v)) return 0;
  const double a = std::fabs(s);
  // The spacing u and v / u stay normal numbers.
  if (!(a >= 0x1p-960 && a <= 0x1p1000)) return 0;
  // a = S u with S in [2^52, 2^53) and u = 2^(E - 1075) the spacing of
  // the doubles in the binade of a (E its biased exponent); scaling by the
  // powers of two u and 1 / u is exact.
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const auto biased = bits >> 52;
  const double u = std::bit_cast<double>((biased - 52) << 52);
  const double inv_u = std::bit_cast<double>((2098 - biased) << 52);
  const auto big = static_cast<std::int64_t>((bits & kMantissa) | kHidden);  // S
  // Rounding to nearest is symmetric: a negative s is the mirror image of
  // a positive one.
  const double t = (s < 0.0 ? -v : v) * inv_u;
  if (!(std::fabs(t) < 0x1p60)) return 0;
  // floor(t) by truncation: exact, |t| < 2^60.
  auto li = static_cast<std::int64_t>(t);
  if (static_cast<double>(li) > t) --li;
  const double low = static_cast<double>(li);
  const double frac = t - low;  // exact (Sterbenz, or t within (-1, 1))
  // v = (d + r) u with |r| < 1/2: while S and S + d + r stay in
  // [2^52, 2^53), one step turns S into S + d. The bounds 2^52 + 1 and
  // 2^53 - 1 on S + d keep S + d + r inside.
  auto d = frac < 0.5 ? li : li + 1;
  if (frac == 0.5) {
    // A tie, v = (l + 1/2) u: S + l + 1/2 rounds to the even one of S + l
    // and S + l + 1. From an even S that is S + d with d the even one of l
    // and l + 1, and S stays even; an odd S takes one plain step first.
    if (big % 2 != 0) return 0;
    d = li % 2 == 0 ? li : li + 1;
  }
  std::int64_t steps = count;
  if (d > 0) {
    steps = std::min(steps, (kHighest - big) / d);
  } else if (d < 0) {
    steps = big >= kLowest ? std::min(steps, (big - kLowest) / -d) : 0;
  } else if (big < kLowest) {
    steps = 0;
  }
  if (steps <= 0) return 0;
  const double moved = static_cast<double>(big + steps * d) * u;  // exact
  s = s < 0.0 ? -moved : moved;
  return steps;
}

}  // namespace

double add_repeated(double s, double v, std::int64_t count) {
  while (count > 0) {
    const std::int64_t done = add_within_binade(s, v, count);
    if (done > 0) {
      count -= done;
    } else {
      s += v;
      --count;
    }
  }
  return s;
}

}  // namespace morvelan
