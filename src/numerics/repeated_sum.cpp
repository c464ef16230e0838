#include "numerics/repeated_sum.h"

#include <algorithm>
#include <cmath>

namespace morvelan {

namespace {

constexpr std::int64_t kLowest = (std::int64_t{1} << 52) + 1;  // 2^52 + 1
constexpr std::int64_t kHighest = (std::int64_t{1} << 53) - 1;  // 2^53 - 1

// Adds v to s for up to `count` steps at once; returns the number of steps
// taken (0 when the next step must be taken by one addition).
std::int64_t add_within_binade(double& s, double v, std::int64_t count) {
  if (!std::isfinite(s) || !std::isfinite(v)) return 0;
  const double a = std::fabs(s);
  // The spacing u and v / u stay normal numbers.
  if (!(a >= 0x1p-960 && a <= 0x1p1000)) return 0;
  int e = 0;
  std::frexp(a, &e);  // a in [2^(e-1), 2^e)
  const double u = std::ldexp(1.0, e - 53);  // spacing of the doubles there
  // Rounding to nearest is symmetric: a negative s is the mirror image of
  // a positive one.
  const double t = (s < 0.0 ? -v : v) / u;  // exact: u is a power of two
  if (!(std::fabs(t) < 0x1p60)) return 0;
  const double low = std::floor(t);
  const double frac = t - low;  // exact (Sterbenz, or t within (-1, 1))
  const auto big = static_cast<std::int64_t>(a / u);  // S = s / u, in [2^52, 2^53)
  // v = (d + r) u with |r| < 1/2: while S and S + d + r stay in
  // [2^52, 2^53), one step turns S into S + d. The bounds 2^52 + 1 and
  // 2^53 - 1 on S + d keep S + d + r inside.
  auto d = static_cast<std::int64_t>(frac < 0.5 ? low : low + 1.0);
  if (frac == 0.5) {
    // A tie, v = (l + 1/2) u: S + l + 1/2 rounds to the even one of S + l
    // and S + l + 1. From an even S that is S + d with d the even one of l
    // and l + 1, and S stays even; an odd S takes one plain step first.
    if (big % 2 != 0) return 0;
    const auto l = static_cast<std::int64_t>(low);
    d = l % 2 == 0 ? l : l + 1;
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
