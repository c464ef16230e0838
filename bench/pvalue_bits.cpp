// The p-value integral of the multiple Grubbs-Beck test, bit for bit:
// the library's ggbcritp against the same integral whose Beta quantiles
// come from ReferenceQuantiles below, the quantile solver as it stood before
// its density and its search of the solved levels were made cheaper (kept
// here, and only here, for this comparison). For every (n, r, eta) of the
// table the two integrals must be the same double, and so must every
// quantile at every level the quadrature asks for; BetaDensity is compared
// with Boost.Math's ibeta_derivative on random points of many shapes. Prints
// the counts compared, the differences (none expected) and the time of
// both integrals.
//
//   pvalue-bits [--quick]
#include <boost/math/special_functions/beta.hpp>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "lowout/mgbt.h"
#include "numerics/beta.h"
#include "numerics/dqag.h"
#include "numerics/math_policy.h"
#include "support/computation.h"

namespace {

using namespace morvelan;
using BetaPolicy = QuietMathPolicy<boost::math::policies::promote_double<false>>;

// The quantile solver of the earlier build: Boost.Math's density at every
// Halley step and a scan of the kept levels with a branch per slot.
class ReferenceQuantiles {
 public:
  // Sets up a solver for one pair of shapes. The series and warm starts below apply only when both
  // shapes are finite, positive and whole with a sum up to 1500; any other pair leaves factors_
  // empty and sends every call to fp_b_icdf.
  ReferenceQuantiles(double a, double b)
      : a_(a), b_(b), valid_(a > 0.0 && b > 0.0 && std::isfinite(a) && std::isfinite(b)),
        integral_(valid_ && a == std::floor(a) && b == std::floor(b) && a + b <= kMaxBinomial) {
    if (!integral_) return;
    const double n = a + b - 1.0;
    factors_.resize(static_cast<std::size_t>(n) + 1);
    for (std::size_t j = 0; j < factors_.size(); ++j) {
      const double jj = static_cast<double>(j);
      // Ratio of the binomial coefficients C(n, j+2) and C(n, j+1). For a = 2, b = 3, n is 4 and
      // the table starts 3/2, 2/3, 1/4, 0. It depends on a + b alone, so it also serves the
      // swapped shapes.
      factors_[j] = (n - jj - 1.0) / (jj + 2.0);
    }
  }

  // Solves for the Beta quantile at p by Halley steps from the nearest kept root, falling back on
  // cdfbet. The starting point depends on earlier calls, so the same levels in another order may
  // give other last bits.
  double operator()(Computation& ctx, double p) {
    if (!integral_ || !(p > 0.0 && p < 1.0)) {
      const FlaggedValue v = fp_b_icdf(p, a_, b_);
      ctx.diagnostics.record(beta_quantile_diagnostics(v.fault));
      return v.value;
    }
    // Work in the smaller tail: p = 0.9 becomes level 0.1 with the shapes swapped, whose root is
    // one minus the wanted quantile.
    const double q = 1.0 - p;
    const bool upper = p > q;
    const double level = upper ? q : p;
    const double sa = upper ? b_ : a_;
    const double sb = upper ? a_ : b_;
    const auto density = [&](double u, double& dlog) {
      // Slope of the log density, which the Halley step and the starting series both need.
      dlog = (sa - 1.0) / u - (sb - 1.0) / (1.0 - u);
      return boost::math::ibeta_derivative(sa, sb, u, BetaPolicy());
    };
    const auto answer = [upper](double u) { return upper ? 1.0 - u : u; };
    const Solved* near = nullptr;
    // Larger than any distance between two levels in (0, 1), so the first kept slot always
    // replaces it. On a tie the lower slot stays.
    double nearest = 2.0;
    for (int i = 0; i < count_; ++i) {
      const double dist = std::fabs(keys_[i] - p);
      if (dist < nearest) {
        nearest = dist;
        near = &kept_[i];
      }
    }
    // A root from the other tail belongs to the swapped shapes and cannot start this solve, even
    // if a farther root of the right tail is kept.
    if (near != nullptr && near->upper != upper) near = nullptr;
    if (near != nullptr) {
      const double d0 = (level - near->level) / near->density;
      const double u0 = near->root;
      const double l0 = near->dlog;
      const double dl0 = -(sa - 1.0) / (u0 * u0) - (sb - 1.0) / ((1.0 - u0) * (1.0 - u0));
      // Inverse of the distribution expanded to third order around the kept root; d0 is the
      // first-order step.
      double u = u0 + d0 * (1.0 - 0.5 * l0 * d0 + (l0 * l0 / 3.0 - dl0 / 6.0) * d0 * d0);
      constexpr int kMaxSteps = 8;
      constexpr double kSettled = 1.0e-13;
      // Every break in this loop, like running out of steps, leads to cdfbet below.
      for (int it = 0; it < kMaxSteps; ++it) {
        if (!(u > 0.0 && u < 1.0)) break;
        double dlog = 0.0;
        const double f = density(u, dlog);
        if (!(f > 0.0) || !std::isfinite(f) || !std::isfinite(dlog)) break;
        const double g = ratio(sa, sb, u, f) - level;
        const double d = -g / f;
        const double den = 1.0 + 0.5 * d * dlog;
        // Halley's correction of the Newton step d, dropped when its denominator gets too small to
        // trust.
        const double step = den > 0.5 ? d / den : d;
        if (!std::isfinite(step)) break;
        const double next = u + step;
        const double dl2 = -(sa - 1.0) / (u * u) - (sb - 1.0) / ((1.0 - u) * (1.0 - u));
        // Constant of Halley's cubic error, so k3 * as^3 predicts the error left after this step.
        // With u = 0.5, k3 = 1 and a step of 1e-6 that is 1e-18, below the limit of 5e-18, and the
        // solve ends without another density.
        const double k3 = std::fabs(dlog * dlog / 12.0 - dl2 / 6.0);
        const double as = std::fabs(step);
        if (as <= kSettled * u || (as <= 1.0e-4 * u && k3 * as * as * as <= 1.0e-17 * u)) {
          if (!(next > 0.0 && next < 1.0)) break;
          // The density and slope kept are those at u, one small step before the root; they only
          // shape later starting points.
          keep({level, next, f, dlog, upper});
          return answer(next);
        }
        u = next;
      }
    }
    const BetaSolution s = cdfbet(2, {p, q, 0.0, 0.0, a_, b_});
    ctx.diagnostics.record(s.diagnostics);
    const double x = s.point.x, y = s.point.y;
    // A failed solve is returned as it stands but never kept as a starting point.
    if (s.status != 0) return x;
    const double u = upper ? y : x;
    if (u > 0.0 && u < 1.0) {
      double dlog = 0.0;
      const double f = density(u, dlog);
      if (f > 0.0 && std::isfinite(f) && std::isfinite(dlog)) keep({level, u, f, dlog, upper});
    }
    return x;
  }

 private:
  // Level and root are in terms of the tail solved, so for an upper entry both are complements.
  struct Solved {
    double level = 0.0, root = 0.0, density = 0.0, dlog = 0.0;
    bool upper = false;
  };
  static constexpr int kKept = 32;
  // Just admits the largest n of the table in main: n = 1499 gives a + b = 1500.
  static constexpr double kMaxBinomial = 1500.0;
  double a_, b_;
  bool valid_, integral_;
  std::vector<double> factors_;
  std::array<Solved, kKept> kept_{};
  std::array<double, kKept> keys_{};
  int count_ = 0, next_ = 0;

  // Distribution function at u, given the density f there. For whole shapes it is the binomial
  // tail sum from sa to n.
  double ratio(double sa, double sb, double u, double f) const {
    if (integral_) {
      const double n = sa + sb - 1.0;
      const double z = u / (1.0 - u);
      // True when the second term is smaller than the first; the ratios keep falling, so the sum
      // then converges from its start. Otherwise Boost.Math evaluates it.
      if ((sb - 1.0) * z < sa + 1.0) {
        const std::size_t first = static_cast<std::size_t>(sa);
        const std::size_t last = static_cast<std::size_t>(n);
        // Equals C(n, sa) u^sa (1-u)^(n-sa), obtained from the density without computing a
        // binomial coefficient.
        double term = u * f / sa;
        double sum = term;
        double rho = factors_[first - 1] * z;
        for (std::size_t j = first; j < last; ++j) {
          term *= rho;
          sum += term;
          const double rnext = factors_[j] * z;
          // A geometric series bounds the remaining terms; stop once they cannot matter to the
          // sum.
          if (term * rnext <= 1.0e-17 * sum * (1.0 - rnext)) break;
          rho = rnext;
        }
        return sum;
      }
    }
    return boost::math::ibeta(sa, sb, u, BetaPolicy());
  }
  // Ring buffer: after 32 entries the oldest is overwritten. Keys are stored as p, so both tails
  // can be searched together.
  void keep(const Solved& s) {
    kept_[next_] = s;
    keys_[next_] = s.upper ? 1.0 - s.level : s.level;
    next_ = (next_ + 1) % kKept;
    if (count_ < kKept) ++count_;
  }
};

// Stricter than ==: 0.0 and -0.0 differ, while a NaN equals its own bit pattern.
bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::ostringstream out;
  Computation ctx(&out);

  // The density at random points: shapes whole and fractional, points
  // uniform, near the mode and in both far tails.
  std::mt19937_64 gen(29);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  long density_cases = 0, density_diff = 0;
  const int shapes = quick ? 400 : 4000;
  for (int s = 0; s < shapes; ++s) {
    // The cube favours small shapes while still reaching into the hundreds.
    double a = std::floor(1.0 + 1499.0 * std::pow(unit(gen), 3.0));
    double b = std::floor(1.0 + 1499.0 * std::pow(unit(gen), 3.0));
    if (s % 4 == 3) {
      a = 0.05 + 50.0 * unit(gen);
      b = 0.05 + 3000.0 * std::pow(unit(gen), 2.0);
    }
    const BetaDensity density(a, b);
    const double mode = a / (a + b);
    for (int i = 0; i < 250; ++i) {
      double x = unit(gen);
      if (i % 5 == 1) x = mode * (1.0 + 0.3 * (unit(gen) - 0.5));
      if (i % 5 == 2) x = std::pow(10.0, -300.0 * unit(gen));
      if (i % 5 == 3) x = 1.0 - std::pow(10.0, -16.0 * unit(gen));
      // Some draws can land on or beyond an end, as when a = 1499, b = 1 is scaled by up to 1.15.
      if (!(x > 0.0 && x < 1.0)) continue;
      ++density_cases;
      if (!same_bits(density(x), boost::math::ibeta_derivative(a, b, x, BetaPolicy()))) {
        if (++density_diff <= 5) std::printf("density differs: a %.17g b %.17g x %.17g\n", a, b, x);
      }
    }
  }
  std::printf("Beta density against ibeta_derivative: %ld points, %ld differ\n", density_cases, density_diff);

  // The integrals and every quantile they ask for.
  const std::vector<int> sizes = quick ? std::vector<int>{10, 17, 50, 100, 400}
                                       : std::vector<int>{10, 11, 12, 13, 15, 17, 20, 25, 30, 36, 40, 50, 64,
                                                          75, 90, 100, 128, 150, 200, 300, 500, 800, 1000, 1499};
  const double etas[] = {-4.5, -3.2, -2.4, -1.7, -1.0, -0.3};
  long integrals = 0, integral_diff = 0, levels = 0, level_diff = 0;
  double old_seconds = 0.0, new_seconds = 0.0;
  GgbWorkspace ws;
  for (int n : sizes) {
    std::vector<int> rs;
    const int half = n / 2;
    const int step = std::max(1, half / (quick ? 6 : 30));
    for (int r = 1; r <= half; r += step) rs.push_back(r);
    // The stride can miss the last rank: n = 400 with --quick goes 1, 34, ..., 199, and 200 is
    // added here.
    if (rs.back() != half) rs.push_back(half);
    for (int r : rs) {
      for (std::size_t e = 0; e < std::size(etas); e += (n > 300 ? 2 : 1)) {
        const double eta = etas[e];
        const GgbParams prm{eta, n, r};
        // Shapes of the r-th smallest of n uniform values.
        const double a = r, b = n + 1.0 - r;
        // Reference integral, with the new solver fed the same levels.
        ReferenceQuantiles reference(a, b);
        BetaQuantiles shadow(a, b);
        const std::function<double(double)> both = [&](double p) {
          const double x = reference(ctx, p);
          ++levels;
          // The integrand continues with the reference's quantile, so a difference here does not
          // change the levels asked for next.
          if (!same_bits(x, shadow(p).value)) ++level_diff;
          return fggb_at_level(ctx, prm, x);
        };
        // Bit equality needs the same quadrature settings as ggbcritp, since others would sample
        // other levels.
        const QagRequest request{0.0, 1.0, 1.0e-5, 1.0e-5, 3, GgbWorkspace::kLimit};
        const double res = dqag(both, request, ws.iwork, ws.work).value;
        // Timed: the reference integral alone, then ggbcritp.
        ReferenceQuantiles timed(a, b);
        const std::function<double(double)> old_integrand = [&](double p) {
          return fggb_at_level(ctx, prm, timed(ctx, p));
        };
        const auto t0 = std::chrono::steady_clock::now();
        const double old_res = dqag(old_integrand, request, ws.iwork, ws.work).value;
        const auto t1 = std::chrono::steady_clock::now();
        const double new_res = ggbcritp(ctx, n, r, eta, ws).value();
        const auto t2 = std::chrono::steady_clock::now();
        old_seconds += std::chrono::duration<double>(t1 - t0).count();
        new_seconds += std::chrono::duration<double>(t2 - t1).count();
        ++integrals;
        // The first test checks that the reference repeats itself, the second compares it with the
        // library.
        if (!same_bits(res, old_res) || !same_bits(old_res, new_res)) {
          if (++integral_diff <= 5)
            std::printf("integral differs: n %d r %d eta %g: %.17g %.17g\n", n, r, eta, old_res, new_res);
        }
      }
    }
  }
  std::printf("p-value integrals: %ld (n, r, eta), %ld differ; quantiles at their levels: %ld, %ld differ\n",
              integrals, integral_diff, levels, level_diff);
  std::printf("time of the integrals: reference %.1f ms, ggbcritp %.1f ms (%.2f times as fast)\n",
              old_seconds * 1e3, new_seconds * 1e3, old_seconds / new_seconds);
  std::printf("console of the computations: %zu bytes\n", out.str().size());
  return density_diff == 0 && integral_diff == 0 && level_diff == 0 ? 0 : 1;
}
