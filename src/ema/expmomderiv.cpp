// Jacobian of the conditional moments of a Pearson Type III tail with respect
// to the distribution's non-central moments.
//
// The conditional moments are taken from the truncated-moment routine mp3,
// which works about the fitted mean. They are differentiated with respect to
// (mean, variance, skew) by 5-point central differences and carried to the
// non-central moments by the exact Jacobian of (mean, variance, skew) with
// respect to (E[X], E[X^2], E[X^3]). The differences are taken of the moments
// of D = X - M0 about the fixed base mean M0, whose values are of the order
// of the standard deviation, so that the rounding of large powers of M0 does
// not enter the quotients; the shift back to moments of X is linear and
// exact.
#include "ema/expmomderiv.h"

#include <array>
#include <cmath>

#include "p3/p3.h"

namespace morvelan {

namespace {

// Steps 2e-3 s, 2e-3 V and 2.5e-4 in the skew: large enough that the noise
// of the moments stays far below the derivatives, small enough for the
// fourth-order truncation error, and keeping the stencil of a skew of 0.002
// (alpha = 1e6) clear of the Wilson-Hilferty band below 0.001.
constexpr double kStepMean = 2e-3;
constexpr double kStepVar = 2e-3;
constexpr double kStepSkew = 2.5e-4;

}  // namespace

void dpdm(const P3Params& parms, Mat3& jac) {
  RawMoments mn;
  parameters_to_raw(parms, mn);
  const double a = mn.m1, b = mn.m2, c = mn.m3;
  const double v = b - a * a;
  const double mu3 = c - 3.0 * a * b + 2.0 * a * a * a;
  const std::array<double, 3> dv{-2.0 * a, 1.0, 0.0};
  const std::array<double, 3> dmu3{6.0 * a * a - 3.0 * b, -3.0 * a, 1.0};
  const double alpha = 4.0 * v * v * v / (mu3 * mu3);
  const double b2 = v / alpha;
  const double beta = (std::signbit(mu3) ? -1.0 : 1.0) * std::sqrt(b2);
  for (int j = 0; j < 3; ++j) {
    const double dalpha =
        4.0 * (mu3 * mu3 * 3.0 * v * v * dv[j] - v * v * v * 2.0 * mu3 * dmu3[j]) /
        (mu3 * mu3 * mu3 * mu3);
    const double db2 = (dv[j] * alpha - dalpha * v) / (alpha * alpha);
    const double dbeta = 0.5 * db2 / beta;
    const double dtau = (j == 0 ? 1.0 : 0.0) - (alpha * dbeta + dalpha * beta);
    jac[0 + 3 * j] = dtau;
    jac[1 + 3 * j] = dalpha;
    jac[2 + 3 * j] = dbeta;
  }
}

void expmomderiv(Computation& ctx, const P3Params& parms, double lower, double upper, Mat3& jac, Mp3Memo* memo) {
  jac.fill(0.0);
  // An empty interval, or a degenerate distribution (zero scale, or the
  // non-finite parameters of a zero skew), has no derivative to offer.
  if (!(upper > lower) || parms.beta == 0.0 || !std::isfinite(parms.tau) ||
      !std::isfinite(parms.alpha) || !std::isfinite(parms.beta)) {
    return;
  }
  P3Moments m;
  parameters_to_moments(parms, m);
  const double m0 = m.mean;
  const double v = m.variance;
  const double g = m.skew;
  const double s = std::sqrt(v);
  const double lo = lower - m0;
  const double hi = upper - m0;

  // dd(k, p): derivative of E[D^k | interval] with respect to parameter p of
  // (mean, variance, skew), k = 1..3.
  const std::array<double, 3> h{kStepMean * s, kStepVar * v, kStepSkew};
  constexpr std::array<double, 4> offs{-2.0, -1.0, 1.0, 2.0};
  constexpr std::array<double, 4> wts{1.0, -8.0, 8.0, -1.0};
  double dd[3][3] = {};
  for (int p = 0; p < 3; ++p) {
    for (int o = 0; o < 4; ++o) {
      P3Moments mm{0.0, v, g};
      const double step = offs[o] * h[p];
      if (p == 0) mm.mean += step;
      if (p == 1) mm.variance += step;
      if (p == 2) mm.skew += step;
      double f[3];
      mp3_about(ctx, lo, hi, mm, 0.0, std::span<double>(f, 3), Mp3Arithmetic::extended, memo);
      for (int k = 0; k < 3; ++k) dd[k][p] += wts[o] * f[k];
    }
    for (int k = 0; k < 3; ++k) dd[k][p] /= 12.0 * h[p];
  }

  // Moments of X = M0 + D: E[X^k] = sum_j C(k, j) M0^(k-j) E[D^j].
  double dx[3][3];
  for (int p = 0; p < 3; ++p) {
    dx[0][p] = dd[0][p];
    dx[1][p] = dd[1][p] + 2.0 * m0 * dd[0][p];
    dx[2][p] = dd[2][p] + 3.0 * m0 * dd[1][p] + 3.0 * m0 * m0 * dd[0][p];
  }

  // Jacobian of (mean, variance, skew) with respect to (E[X], E[X^2],
  // E[X^3]) at a = M0, written with v and mu3 = G v^1.5 directly.
  const double a = m0;
  const double v15 = v * s;
  const double mu3 = g * v15;
  double jm[3][3];
  jm[0][0] = 1.0;
  jm[0][1] = 0.0;
  jm[0][2] = 0.0;
  jm[1][0] = -2.0 * a;
  jm[1][1] = 1.0;
  jm[1][2] = 0.0;
  jm[2][0] = 3.0 * a * mu3 / (v * v15) + 3.0 * (a * a - v) / v15;
  jm[2][1] = -3.0 * a / v15 - 1.5 * mu3 / (v * v15);
  jm[2][2] = 1.0 / v15;

  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int p = 0; p < 3; ++p) sum += dx[k][p] * jm[p][j];
      jac[k + 3 * j] = sum;
    }
  }
}

}  // namespace morvelan
