// Asymptotic covariance of the EMA moment estimates for perception-threshold
// groups (Cohn, Lane and Stedinger 2001): allocation of the years among the
// regions below, between and above the thresholds, scatter of the exactly
// observed values, and the feedback of the conditional expectations that
// replace censored years on the estimates themselves.
#include "ema/var_mom.h"

#include <cmath>

#include "ema/expmomderiv.h"
#include "p3/mp3_memo.h"
#include "p3/p3.h"

namespace morvelan {

void allocation_covariance(Computation& ctx, const Mat3& mu_x, double nh, double p1, double p2, double p3, Mat3& vb) {
  const double p[3] = {p1, p2, p3};
  Mat3 vn;
  for (int k = 0; k < 3; ++k) {
    for (int l = 0; l < 3; ++l) {
      vn[k + 3 * l] = (k == l) ? nh * p[k] * (1.0 - p[k]) : -nh * p[k] * p[l];
    }
  }
  (void)ctx;
  vb = mul(mul(mu_x, vn), transpose(mu_x));
}

void scatter_covariance(std::span<const double> e_x, double nh, double p2, Mat3& vc) {
  const double mu_n = nh * p2;
  for (int i = 1; i <= 3; ++i) {
    for (int j = i; j <= 3; ++j) {
      const double v = mu_n * (e_x[i + j - 1] - e_x[i - 1] * e_x[j - 1]);
      vc[(i - 1) + 3 * (j - 1)] = v;
      vc[(j - 1) + 3 * (i - 1)] = v;
    }
  }
}

void feedback_jacobian(Computation& ctx, double nh, const P3Moments& mc, double pa, double pb, Mat3& d, Mp3Memo* memo) {
  P3Params parms;
  moments_to_parameters(mc, parms);
  Mat3 jacl{}, jacg{};
  if (pa > kVarMomPmin) {
    // The lower threshold obtained again from its probability.
    const double t1 = pearson3_quantile(ctx, pa, mc);
    expmomderiv(ctx, parms, -kVarMomInf, t1, jacl, memo);
    jacl = scale(pa * nh, jacl);
  }
  const double p3 = 1.0 - pb;
  if (p3 > kVarMomPmin) {
    const double t3 = pearson3_quantile(ctx, pb, mc);
    expmomderiv(ctx, parms, t3, kVarMomInf, jacg, memo);
    jacg = scale(p3 * nh, jacg);
  }
  d = add(jacl, jacg);
}

void raw_moment_covariance(Computation& ctx, const ThresholdGroupsView& groups, const P3Moments& mc, Mat3& s) {
  Mat3 vb_t{}, vc_t{}, d_t{};
  double n_t = 0.0;

  double mnouta[6], mnoutb[6], mnoutc[6];
  Mp3Memo bounds;
  for (int g = 0; g < groups.nt; ++g) {
    const double nh = groups.n[g];
    const double tl = groups.tl[g];
    const double tu = groups.tu[g];
    n_t += nh;
    const double pa = pearson3_cdf(ctx, tl, mc);
    const double pb = pearson3_cdf(ctx, tu, mc);
    const double p1 = pa, p2 = pb - pa, p3 = 1.0 - pb;

    // The regions below, above and between the thresholds share their
    // bounds, and groups their infinite ones (also those of the feedback
    // derivatives' stencils): each bound is evaluated once.
    mp3_about(ctx, -kVarMomXinf, tl, mc, 0.0, std::span<double>(mnouta, 6), Mp3Arithmetic::extended, &bounds);
    mp3_about(ctx, tu, kVarMomXinf, mc, 0.0, std::span<double>(mnoutb, 6), Mp3Arithmetic::extended, &bounds);
    mp3_about(ctx, tl, tu, mc, 0.0, std::span<double>(mnoutc, 6), Mp3Arithmetic::extended, &bounds);

    Mat3 mu_x;
    for (int k = 0; k < 3; ++k) {
      mu_x[k + 0] = mnouta[k];
      mu_x[k + 3] = mnoutc[k];
      mu_x[k + 6] = mnoutb[k];
    }
    Mat3 vb, vc, d;
    allocation_covariance(ctx, mu_x, nh, p1, p2, p3, vb);
    vb_t = add(vb_t, vb);
    scatter_covariance(std::span<const double>(mnoutc, 6), nh, p2, vc);
    vc_t = add(vc_t, vc);
    feedback_jacobian(ctx, nh, mc, pa, pb, d, &bounds);
    d_t = add(d_t, d);
  }

  // A = (I - D/N)^-1 carries the feedback of the censored years.
  Mat3 i_minus_d;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      i_minus_d[i + 3 * j] = (i == j ? 1.0 : 0.0) - d_t[i + 3 * j] / n_t;
    }
  }
  const Inverse3 inverted = inverse(i_minus_d);
  ctx.diagnostics.record(inverted.diagnostics);
  const Mat3& a = inverted.inv;
  s = scale(1.0 / (n_t * n_t), mul(mul(a, add(vb_t, vc_t)), transpose(a)));
}

void raw_to_moments_with_covariance(Computation& ctx, const RawMoments& mn, const Mat3& s_mn, P3Moments& mc, Mat3& s_mc) {
  raw_to_moments(mn, mc);
  const double a = mn.m1, b = mn.m2, c = mn.m3;
  const double v = b - a * a;
  const double mu3 = 2.0 * a * a * a - 3.0 * a * b + c;
  const double v15 = std::pow(v, 1.5);
  const double v25 = std::pow(v, 2.5);
  Mat3 j;
  j[0] = 1.0;
  j[3] = 0.0;
  j[6] = 0.0;
  j[1] = -2.0 * a;
  j[4] = 1.0;
  j[7] = 0.0;
  j[2] = 3.0 * a * mu3 / v25 + (6.0 * a * a - 3.0 * b) / v15;
  j[5] = -3.0 * a / v15 - 3.0 * mu3 / (2.0 * v25);
  j[8] = std::pow(v, -1.5);
  (void)ctx;
  s_mc = mul(mul(j, s_mn), transpose(j));
}

}  // namespace morvelan
