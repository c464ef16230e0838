// Quantile variance of the EMA fit: Var(yp), Var(sigma_yp) and their
// covariance by the delta method from the moment covariance (Cohn, Lane and
// Stedinger 2001), with the regional-skew weighting of Bulletin 17B.
#include "fit/var_ema.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "ema/ema.h"
#include "support/console.h"
#include "numerics/diff.h"
#include "numerics/matrix.h"
#include "p3/p3.h"
#include "support/stop.h"

namespace morvelan {

namespace {

double& moment(P3Moments& m, int i) {
  return i == 1 ? m.mean : (i == 2 ? m.variance : m.skew);
}

void check_groups(Computation& ctx, const ThresholdGroupsView& groups) {
  const int nt = groups.nt;
  const auto held = static_cast<std::size_t>(nt < 0 ? 0 : nt);
  if (nt < 1 || nt > kVarEmaMaxGroups || groups.n.size() < held || groups.tl.size() < held ||
      groups.tu.size() < held) {
    stop_run(ctx, {ci("var_ema: number of threshold groups outside 1 .."), ci(kVarEmaMaxGroups), ci(nt)},
             "var_ema: number of threshold groups outside the limit");
  }
}

// Quantile standard error from the weighted_moment_covariance covariance s_mc at the moments mc
// (already replaced by weighted_moment_covariance); tl and tu are the first two thresholds
// shown by the diagnostic block.
double standard_error_from_covariance(Computation& ctx, const Mat3& s_mc, const P3Moments& mc,
                                      const RegionalSkew& regional, double p, double tl1,
                                      double tl2, double tu1, double tu2) {
  Grad3 g;
  quantile_gradient(ctx, p, mc, g);
  std::array<double, 3> t{};
  dmrrrr({s_mc, 3, 3, 3}, {g, 3, 1, 3}, {t, 3, 1, 3});
  std::array<double, 1> v1{};
  dmxtyf({g, 3, 1, 3}, {t, 3, 1, 3}, {v1, 1, 1, 1});
  const double v = v1[0];
  const double se = std::sqrt(v);
  if (v <= 0.0) {
    ctx.diagnostics.record(DiagnosticKind::quantile_variance, {v, se, mc.mean, mc.variance, mc.skew, tl1, tl2, tu1, tu2,
                                        signed_regional_mse(regional), p, g[0], g[1], g[2], s_mc[0], s_mc[1],
                                        s_mc[2], s_mc[3], s_mc[4], s_mc[5], s_mc[6], s_mc[7], s_mc[8]});
  }
  return se;
}

double first_or_zero(std::span<const double> a, int nt, int k) {
  return k < nt ? a[k] : 0.0;
}

// S = J^T S_mc J for J = [gq gs].
void propagate(const Mat3& s_mc, const Grad3& gq, const Grad3& gs, Mat2& s) {
  const std::array<double, 6> j = {gq[0], gq[1], gq[2], gs[0], gs[1], gs[2]};
  std::array<double, 6> jts{};  // 2x3
  dmxtyf({j, 3, 2, 3}, {s_mc, 3, 3, 3}, {jts, 2, 3, 2});
  dmrrrr({jts, 2, 3, 2}, {j, 3, 2, 3}, {s, 2, 2, 2});
}

}  // namespace

double displaced_quantile(Computation& ctx, const QuantileJacobianContext& q, double x) {
  P3Moments m = q.mc;
  moment(m, q.index) += x;
  return pearson3_quantile(ctx, q.p, m);
}

void quantile_gradient(Computation& ctx, double p, const P3Moments& mc, Grad3& g) {
  g[0] = 1.0;
  const P3Moments standard{0.0, 1.0, mc.skew};
  g[1] = pearson3_quantile(ctx, p, standard) / (2.0 * std::sqrt(mc.variance));
  const QuantileJacobianContext q{mc, p, 3};
  // The skew interval never crosses zero, where the gamma parameters
  // degenerate.
  double lo, hi;
  if (mc.skew > 0.0) {
    lo = std::max(-mc.skew / 2.0, -kVarEmaSkewStepMax);
    hi = kVarEmaSkewStepMax;
  } else {
    lo = -kVarEmaSkewStepMax;
    hi = std::min(-mc.skew / 2.0, kVarEmaSkewStepMax);
  }
  const std::function<double(double)> f = [&ctx, &q](double x) { return displaced_quantile(ctx, q, x); };
  double deriv = 0.0, error = 0.0;
  int ifail = 0;
  diff(1, 0.0, lo, hi, f, 0.0, 0.0, deriv, error, ifail);
  g[2] = deriv;
}

void weighted_moment_covariance(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups, P3Moments& mc,
             const RegionalSkew& regional, Mat3& s_mc, MomentCovarianceMemo* memo) {
  // The covariance at mc; the skew MSE below asks for it again (and, near
  // zero skew, for those at the band edges, which the other moment sets of
  // one basis ask for too): each is computed once when its computation
  // records no diagnostic.
  MomentCovarianceMemo own;
  MomentCovarianceMemo& covariances = memo != nullptr ? *memo : own;
  Mat3 s_mn;
  covariances.raw_moment_covariance(ctx, groups, mc, s_mn);
  RawMoments mn;
  moments_to_raw(mc, mn);
  raw_to_moments_with_covariance(ctx, mn, s_mn, mc, s_mc);
  // Weight of the at-site skew, and the variance of the regional skew.
  const double rmse = regional.use == RegionalSkewUse::none ? 0.0 : regional.mse;
  double w = 1.0;
  switch (regional.use) {
    case RegionalSkewUse::weighted:
      w = rmse / (at_site_skew_mse(ctx, method, groups, mc, &covariances) + rmse);
      break;
    case RegionalSkewUse::imposed: w = 0.0; break;
    case RegionalSkewUse::none: break;
  }
  // Elements (1,3), (3,1), (2,3), (3,2), (3,3) in column-major order.
  s_mc[6] *= w;
  s_mc[2] *= w;
  s_mc[7] *= w;
  s_mc[5] *= w;
  s_mc[8] = (1.0 - w) * (1.0 - w) * rmse + w * w * s_mc[8];
}

double quantile_standard_error(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                               const P3Moments& mc, const RegionalSkew& regional, double p) {
  P3Moments m = mc;
  Mat3 s_mc;
  weighted_moment_covariance(ctx, method, groups, m, regional, s_mc);
  const int nt = groups.nt;
  return standard_error_from_covariance(ctx, s_mc, m, regional, p, first_or_zero(groups.tl, nt, 0),
                                        first_or_zero(groups.tl, nt, 1), first_or_zero(groups.tu, nt, 0),
                                        first_or_zero(groups.tu, nt, 1));
}

double standard_error_step(double variance, int i, double n_total) {
  const double h = kVarEmaStep * std::sqrt(variance * kVarEmaDgv[i - 1] / n_total);
  // The step 0.05 sqrt(2 V / N) exceeds the variance itself when the
  // standard deviation is below 0.05 sqrt(2 / N): the lowered variance would
  // be negative and the standard error there not a number. It is held to a
  // fraction of the variance, which leaves every other station's step as it
  // is and keeps the limits continuous in the spread.
  if (i == 2) return std::min(h, kVarEmaVarianceStepMax * variance);
  return h;
}

void displaced_moments(const P3Moments& m, int i, double h, P3Moments& mcl, P3Moments& mcu) {
  mcl = m;
  mcu = m;
  moment(mcl, i) -= h;
  moment(mcu, i) += h;
}

void standard_error_gradient(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                             const P3Moments& mc, const RegionalSkew& regional, double p, Grad3& gs) {
  const double n_total = groups.total();
  for (int i = 1; i <= 3; ++i) {
    const double h = standard_error_step(mc.variance, i, n_total);
    P3Moments mcl, mcu;
    displaced_moments(mc, i, h, mcl, mcu);
    const double su = quantile_standard_error(ctx, method, groups, mcu, regional, p);
    const double sl = quantile_standard_error(ctx, method, groups, mcl, regional, p);
    gs[i - 1] = (su - sl) / (2.0 * h);
  }
}

void var_ema_prepare(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                     const P3Moments& mc, const RegionalSkew& regional, QuantileVarianceBasis& b,
                     MomentCovarianceMemo* memo) {
  const int nt = groups.nt;
  check_groups(ctx, groups);
  b.mc = mc;
  b.regional = regional;
  // Work about the fitted mean, with the skew kept away from zero (the sign
  // bit decides, so -0 becomes -0.01).
  const double g = std::fabs(mc.skew) > kVarEmaSkewMin ? mc.skew
                                                       : std::copysign(kVarEmaSkewMin, mc.skew);
  b.work = P3Moments{0.0, mc.variance, g};
  const int n_total = groups.total();
  std::array<double, kVarEmaMaxGroups + 1> tlc{}, tuc{};
  for (int k = 0; k < nt; ++k) {
    tlc[k] = groups.tl[k] - mc.mean;
    tuc[k] = groups.tu[k] - mc.mean;
  }
  const ThresholdGroupsView centred{nt, groups.n, std::span<const double>(tlc.data(), static_cast<std::size_t>(nt)),
                                    std::span<const double>(tuc.data(), static_cast<std::size_t>(nt))};
  b.tl = {tlc[0], tlc[1]};
  b.tu = {tuc[0], tuc[1]};

  MomentCovarianceMemo own;
  MomentCovarianceMemo* covariances = memo != nullptr ? memo : &own;
  weighted_moment_covariance(ctx, method, centred, b.work, regional, b.s_mc, covariances);
  // The displaced moment sets of the standard-error derivative
  // (standard_error_gradient), raised set first.
  for (int i = 1; i <= 3; ++i) {
    const double h = standard_error_step(b.work.variance, i, static_cast<double>(n_total));
    b.h[i - 1] = h;
    displaced_moments(b.work, i, h, b.mc_low[i - 1], b.mc_up[i - 1]);
    weighted_moment_covariance(ctx, method, centred, b.mc_up[i - 1], regional, b.s_up[i - 1], covariances);
    weighted_moment_covariance(ctx, method, centred, b.mc_low[i - 1], regional, b.s_low[i - 1], covariances);
  }
}

QuantileVariance var_ema_at(Computation& ctx, const QuantileVarianceBasis& b, double p, PairMemo* shared) {
  // The quantile derivatives of the seven moment sets below evaluate the
  // same standard gamma quantiles where the sets share their skew (those
  // displaced in mean or variance): each is computed once. Those at the
  // basis' skew are also looked up in, and kept in, the caller's longer-lived
  // table when it gives one; the sets displaced in the skew have skews of
  // their own.
  PairMemo memo;
  const GammaQuantileMemoScope scope(ctx, memo);
  memo.set_next(shared);
  QuantileVariance out;
  out.yp = pearson3_quantile(ctx, p, b.mc);
  Grad3 gq, gs;
  quantile_gradient(ctx, p, b.work, gq);
  for (int i = 0; i < 3; ++i) {
    if (i == 2) memo.set_next(nullptr);
    const double su = standard_error_from_covariance(ctx, b.s_up[i], b.mc_up[i], b.regional, p,
                                                     b.tl[0], b.tl[1], b.tu[0], b.tu[1]);
    const double sl = standard_error_from_covariance(ctx, b.s_low[i], b.mc_low[i], b.regional, p,
                                                     b.tl[0], b.tl[1], b.tu[0], b.tu[1]);
    gs[i] = (su - sl) / (2.0 * b.h[i]);
  }
  propagate(b.s_mc, gq, gs, out.s);
  return out;
}

QuantileVariance var_ema(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                         const P3Moments& mc, double p, const RegionalSkew& regional) {
  QuantileVarianceBasis b;
  var_ema_prepare(ctx, method, groups, mc, regional, b);
  return var_ema_at(ctx, b, p);
}

}  // namespace morvelan
