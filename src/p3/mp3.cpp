// Conditional moments E[X^k | a <= X <= b] of a Pearson Type III variate.
//
// Far from zero skew the gamma distribution is integrated exactly. The
// truncated moments are formed about the mean, never by a binomial shift
// from the location tau (|tau|/s grows like 2/|G|, and such a shift
// multiplies every rounding error by (|tau|/s)^k). With Y standard gamma of
// shape alpha and t = (Y - alpha)/sqrt(alpha), integration by parts of the
// gamma density f, using d(y f)/dy = (alpha - y) f, gives the truncated
// central moments D_k = E[t^k; l <= Y <= u] by the recursion
//   D_0 = P(l <= Y <= u),
//   D_k = -[t^(k-1) y f(y) / sqrt(alpha)]_l^u + (k-1) (D_(k-1)/sqrt(alpha) + D_(k-2)),
// whose terms do not cancel; P and f come from Boost.Math at full precision.
//
// Near zero skew the variate is written as the Wilson-Hilferty cubic of a
// standard normal variate truncated to the transformed interval, and the
// moments of the cubic follow from the truncated normal moments. The two
// are blended by wh_weight; at zero skew the result is that of a truncated
// normal distribution.
#include "p3/mp3.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <boost/math/special_functions/gamma.hpp>

#include "support/console.h"
#include "numerics/math_policy.h"
#include "p3/fp_z.h"
#include "p3/gamma_tail.h"
#include "p3/mp3_memo.h"
#include "p3/p3conv.h"
#include "p3/wilson_hilferty.h"
#include "support/stop.h"

namespace morvelan {

namespace {

using QuietPolicy = QuietMathPolicy<>;
// The same in double arithmetic throughout.
using QuietDoublePolicy = QuietMathPolicy<boost::math::policies::promote_double<false>>;

constexpr int kMaxN = kMp3MaxMoments;
constexpr int kMaxPow = 3 * kMaxN;   // highest power of the normal variate
constexpr double kZLimit = 1.0e20;   // normal deviates are limited to +-1e20
constexpr double kHuge = std::numeric_limits<double>::max();

// Binomial coefficients C(k, j), k, j <= 12 (exact integers).
constexpr std::array<std::array<double, kMaxN + 1>, kMaxN + 1> kBinomial = [] {
  std::array<std::array<double, kMaxN + 1>, kMaxN + 1> c{};
  for (int k = 0; k <= kMaxN; ++k) {
    c[k][0] = 1.0;
    for (int j = 1; j <= k; ++j) c[k][j] = c[k - 1][j - 1] + (j < k ? c[k - 1][j] : 0.0);
  }
  return c;
}();

using MomentArray = std::array<double, kMaxN + 1>;

double clamp_deviate(double z) {
  if (std::isnan(z)) return kZLimit;
  return std::clamp(z, -kZLimit, kZLimit);
}

// sum_j C(k, j) mean^(k-j) scale^j c[j] for k = 1..n: moments of
// mean + scale*T from the moments c of T.
void shift_moments(double mean, double scale, const MomentArray& c, int n, MomentArray& out) {
  std::array<double, kMaxN + 1> mpow{}, spow{};
  mpow[0] = 1.0;
  spow[0] = 1.0;
  for (int j = 1; j <= n; ++j) {
    mpow[j] = mpow[j - 1] * mean;
    spow[j] = spow[j - 1] * scale;
  }
  for (int k = 1; k <= n; ++k) {
    double sum = 0.0;
    for (int j = 0; j <= k; ++j) sum += kBinomial[k][j] * mpow[k - j] * spow[j] * c[j];
    out[k] = sum;
  }
}

void powers(double x, int n, MomentArray& out) {
  double v = 1.0;
  for (int k = 1; k <= n; ++k) {
    v *= x;
    out[k] = v;
  }
}

// Regularised incomplete gamma functions with the support and an infinite
// argument handled here (y <= 0: P = 0; y beyond the largest double: P = 1).
template <class Policy>
double lower_p(double alpha, double y) {
  if (y <= 0.0) return 0.0;
  if (!(y <= kHuge)) return 1.0;
  return boost::math::gamma_p(alpha, y, Policy());
}
template <class Policy>
double upper_q(double alpha, double y) {
  if (y <= 0.0) return 1.0;
  if (!(y <= kHuge)) return 0.0;
  return boost::math::gamma_q(alpha, y, Policy());
}

// y f(y) / sqrt(alpha), f the standard gamma density; 0 at the start of
// the support and at an infinite bound (extended evaluation in both
// arithmetics of mp3).
double boundary_density(double alpha, double sqrt_alpha, double y) {
  if (!(y > 0.0) || !(y <= kHuge)) return 0.0;
  return boost::math::gamma_p_derivative(alpha, y, QuietPolicy()) * y / sqrt_alpha;
}

// The tail of the bound y (as lower_p, or upper_q when `upper`) and the
// density there, zero where boundary_density gives zero.
GammaTail bound_tail(double alpha, double y, bool upper, Mp3Memo* memo) {
  if (y <= 0.0) return {upper ? 1.0 : 0.0, 0.0};
  if (!(y <= kHuge)) return {upper ? 0.0 : 1.0, 0.0};
  const auto evaluate = [&] { return gamma_tail_and_density(alpha, y, upper); };
  if (memo == nullptr) return evaluate();
  return memo->tails.get(std::bit_cast<std::uint64_t>(alpha), std::bit_cast<std::uint64_t>(y), upper, evaluate);
}

// Gamma part: moments of X - centre, X = M + beta (Y - alpha), given
// a <= X <= b (the incomplete gamma functions of extended arithmetic from
// the memo when one is given).
template <class Policy>
void gamma_moments(Computation& ctx, double a, double b, const P3Moments& m, double centre, int n,
                   MomentArray& mg, Mp3Memo* memo) {
  P3Params par;
  moments_to_parameters(m, par);
  const double alpha = par.alpha;
  const double beta = par.beta;
  const double mean = m.mean;
  if (beta == 0.0) {
    // A zero variance has no gamma scale: all mass at the mean.
    for (int k = 1; k <= n; ++k) {
      ctx.diagnostics.record(DiagnosticKind::p3_zero_beta);
    }
    powers(std::clamp(mean, a, b) - centre, n, mg);
    return;
  }
  // Bounds of the interval for Y, measured from the gamma mean alpha.
  double yl, yu;
  if (beta > 0.0) {
    yl = alpha + (a - mean) / beta;
    yu = alpha + (b - mean) / beta;
  } else {
    yl = alpha + (b - mean) / beta;
    yu = alpha + (a - mean) / beta;
  }
  // Lower bound moved up to the start of the support, never above yu.
  const double lo = std::max(yl, std::min(yu, 0.0));
  const double sa = std::sqrt(alpha);
  double prob = 0.0;
  double hl = 0.0, hu = 0.0;
  if constexpr (std::is_same_v<Policy, QuietPolicy>) {
    // Each bound's tail and density from one evaluation (the same doubles
    // as lower_p/upper_q and boundary_density).
    if (yu != lo) {
      const bool upper_l = lo >= alpha;
      const bool upper_u = !(yu <= alpha);
      const GammaTail el = bound_tail(alpha, lo, upper_l, memo);
      const GammaTail eu = bound_tail(alpha, yu, upper_u, memo);
      if (upper_l)
        prob = el.tail - eu.tail;
      else if (!upper_u)
        prob = eu.tail - el.tail;
      else
        prob = 1.0 - el.tail - eu.tail;
      hl = el.density * lo / sa;
      hu = eu.density * yu / sa;
    }
  } else {
    if (yu != lo) {
      // Difference of the tail on the side of the interval, so that an
      // interval in the upper tail keeps its digits.
      if (lo >= alpha)
        prob = upper_q<Policy>(alpha, lo) - upper_q<Policy>(alpha, yu);
      else if (yu <= alpha)
        prob = lower_p<Policy>(alpha, yu) - lower_p<Policy>(alpha, lo);
      else
        prob = 1.0 - lower_p<Policy>(alpha, lo) - upper_q<Policy>(alpha, yu);
    }
    if (prob > 0.0) {
      hl = boundary_density(alpha, sa, lo);
      hu = boundary_density(alpha, sa, yu);
    }
  }
  if (!(prob > 0.0)) {
    // No probability numerically: the bound on the side of the gamma mean.
    const double y = lo > alpha ? lo : yu;
    powers((mean - centre) + beta * (y - alpha), n, mg);
    return;
  }
  const double tl = (lo - alpha) / sa;
  const double tu = (yu - alpha) / sa;
  MomentArray d{};
  d[0] = prob;
  double tlp = 1.0, tup = 1.0;  // t^(k-1) at the two bounds
  for (int k = 1; k <= n; ++k) {
    const double bl = hl == 0.0 ? 0.0 : tlp * hl;
    const double bu = hu == 0.0 ? 0.0 : tup * hu;
    double dk = -(bu - bl);
    if (k >= 2) dk += (k - 1) * (d[k - 1] / sa + d[k - 2]);
    d[k] = dk;
    tlp *= tl;
    tup *= tu;
  }
  for (int k = 0; k <= n; ++k) d[k] /= prob;
  // X - M = beta sqrt(alpha) t.
  shift_moments(mean - centre, beta * sa, d, n, mg);
}

// Wilson-Hilferty part: moments of X - centre, X = M + s y(z), y the cubic of
// the Wilson-Hilferty transformation, z standard normal truncated to [za, zb].
void wh_moments(double za, double zb, double fa, double fb, const P3Moments& m, double centre, double s,
                int n, MomentArray& mwh) {
  const double g = m.skew;
  const double pa = fp_z_pdf(za);
  const double pb = fp_z_pdf(zb);
  const double prob = fb - fa;
  std::array<double, kMaxPow + 1> expz;
  const int npow = 3 * n;
  expz[0] = 1.0;
  expz[1] = (pa - pb) / prob;
  // A bound whose probability is saturated acts as an infinite one.
  const double zla = fa > 0.0 ? za : 0.0;
  const double zlb = fb < 1.0 ? zb : 0.0;
  double za_pow = zla, zb_pow = zlb;  // z'^(k-1)
  for (int k = 2; k <= npow; ++k) {
    expz[k] = (k - 1) * expz[k - 2] + (za_pow * pa - zb_pow * pb) / prob;
    za_pow *= zla;
    zb_pow *= zlb;
  }
  // y = c0 + c1 z + c2 z^2 + c3 z^3.
  const double g2 = g * g;
  const double h = 1.0 - g2 / 36.0;
  const std::array<double, 4> c = {-g * (g2 * g2 + 3888.0 - 108.0 * g2) / 23328.0, h * h, h * g / 6.0, g2 / 108.0};
  // coef[k][j]: coefficient of z^j in y^k (only j <= 3k is ever set or read).
  std::array<std::array<double, kMaxPow + 1>, kMaxN + 1> coef;
  coef[0][0] = 1.0;
  MomentArray fwh{};
  fwh[0] = 1.0;
  for (int k = 1; k <= n; ++k) {
    double sum = 0.0;
    for (int j = 0; j <= 3 * k; ++j) {
      double v = 0.0;
      for (int l = std::max(0, j - 3 * (k - 1)); l <= std::min(j, 3); ++l) v += c[l] * coef[k - 1][j - l];
      coef[k][j] = v;
      sum += expz[j] * v;
    }
    fwh[k] = sum;
  }
  shift_moments(m.mean - centre, s, fwh, n, mwh);
}

}  // namespace

void mp3(Computation& ctx, double a, double b, const P3Moments& m, std::span<double> moms, int n,
         Mp3Arithmetic arithmetic) {
  // About 0: the moments of X itself (x - 0 is x, bit for bit).
  mp3_about(ctx, a, b, m, 0.0, moms.first(n > 0 ? static_cast<std::size_t>(n) : 0), arithmetic);
}

void mp3_about(Computation& ctx, double a, double b, const P3Moments& m, double centre, std::span<double> moms,
               Mp3Arithmetic arithmetic, Mp3Memo* memo) {
  const int n = static_cast<int>(moms.size());
  const double s = std::sqrt(m.variance);
  const auto bound = [&](double x) {
    const double standardised = (x - m.mean) / s;
    const auto evaluate = [&] {
      const double z = clamp_deviate(wilson_hilferty_z(standardised, m.skew));
      return NormalBound{z, fp_z_cdf(z)};
    };
    if (memo == nullptr) return evaluate();
    return memo->deviates.get(std::bit_cast<std::uint64_t>(standardised), std::bit_cast<std::uint64_t>(m.skew), 0,
                              evaluate);
  };
  const NormalBound lower = bound(a), upper = bound(b);
  const double za = lower.z, zb = upper.z;
  const double fa = lower.p, fb = upper.p;
  if (fb == fa) {
    // No probability as far as the computation can tell (an exact
    // observation among others): powers of the bound nearer the mean.
    const double x = (std::fabs(b - m.mean) > std::fabs(a - m.mean) ? a : b) - centre;
    double v = 1.0;
    for (int k = 0; k < n; ++k) {
      v *= x;
      moms[k] = v;
    }
    return;
  }
  if (n > kMaxN) {
    const char* text = "mP3: error; n too large: ";
    stop_run(ctx, {ci(text), ci(n)});
  }
  const double w = wh_weight(m.skew);
  MomentArray mg{}, mwh{};
  if (1.0 - w > 0.0) {
    if (arithmetic == Mp3Arithmetic::double_only)
      gamma_moments<QuietDoublePolicy>(ctx, a, b, m, centre, n, mg, nullptr);
    else
      gamma_moments<QuietPolicy>(ctx, a, b, m, centre, n, mg, memo);
  }
  if (w > 0.0) wh_moments(za, zb, fa, fb, m, centre, s, n, mwh);
  for (int k = 1; k <= n; ++k) {
    double v = 0.0;
    if (w > 0.0) v += w * mwh[k];
    if (1.0 - w > 0.0) v += (1.0 - w) * mg[k];
    moms[k - 1] = v;
  }
}

}  // namespace morvelan
