// Quantile variance: delta-method values of a complete record, the skew
// floor, the quantile gradient, and the per-station basis.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

#include "fit/fit.h"
#include "ema/ema.h"
#include "p3/p3.h"
#include "support/run_stop.h"
#include "test_console.h"

namespace morvelan {
namespace {

using morvelan::test::Console;

// One group of n years whose thresholds lie far outside the data.
struct CompleteRecord {
  int nt = 1;
  std::array<double, 2> nobs;
  std::array<double, 1> tl{-99.0}, tu{99.0};
  explicit CompleteRecord(int n) : nobs{static_cast<double>(n), 0.0} {}
};

struct DeltaCase {
  double v, g;
  int n;
  double p, rmse, var_yp;
};

// Expected Var(yp) from var_ema_reference.py: closed-form covariance of the
// sample raw moments, numerical Jacobians at 40 digits; weighting with the
// Bulletin 17B skew MSE.
constexpr DeltaCase kDelta[] = {
    {0.09, 0.4, 50, 0.9900000095367432, -99.0, 0.021485764007294051},
    {0.09, 0.4, 50, 0.9900000095367432, 0.0, 0.010578065354716216},
    {0.09, 0.4, 50, 0.9900000095367432, 0.3025, 0.018010238315741145},
    {0.09, 0.4, 50, 0.9900000095367432, -98.0, 4.4276300960123058},
    {0.16, -0.6, 80, 0.009999999776482582, -99.0, 0.031414865088364465},
    {0.16, -0.6, 80, 0.009999999776482582, 0.0, 0.014946490529370426},
    {0.16, -0.6, 80, 0.009999999776482582, 0.3025, 0.027019402457092385},
    {0.16, -0.6, 80, 0.009999999776482582, -98.0, 7.4678810838114602},
    {0.04, 1.2, 30, 0.5, -99.0, 0.0019889042494546521},
    {0.04, 1.2, 30, 0.5, 0.0, 0.0010738839752915593},
    {0.04, 1.2, 30, 0.5, 0.3025, 0.0014026082626332424},
    {0.04, 1.2, 30, 0.5, -98.0, 0.093625082438854968},
};

// The regional skew of a row of the tables below: -99 none, a positive MSE
// weighted, 0 and -98 imposed with MSE 0 and 98 (the quantile variance's
// reading of the signed MSE, which var_ema_reference.py follows).
RegionalSkew regional(double rmse) {
  if (rmse == -99.0) return {RegionalSkewUse::none, 0.0, 0.0};
  if (rmse > 0.0) return {RegionalSkewUse::weighted, 0.0, rmse};
  return {RegionalSkewUse::imposed, 0.0, -rmse};
}

TEST(VarEma, CompleteRecordMatchesDeltaMethod) {
  for (const DeltaCase& c : kDelta) {
    Console con;
    const SiteSkewMethod methods = SiteSkewMethod::b17b;
    CompleteRecord rec(c.n);
    const P3Moments mc{2.75, c.v, c.g};
    const auto [yp, s] = var_ema(con.ctx, methods, {rec.nt, rec.nobs, rec.tl, rec.tu}, mc, c.p, regional(c.rmse));
    SCOPED_TRACE(testing::Message() << "V " << c.v << " G " << c.g << " p " << c.p << " rmse "
                                    << c.rmse);
    EXPECT_NEAR(s[0], c.var_yp, 1e-7 * c.var_yp);
    EXPECT_EQ(yp, pearson3_quantile(con.ctx, c.p, mc));
    EXPECT_NEAR(s[1], s[2], 1e-15 * std::fabs(s[2]));
    EXPECT_GT(s[3], 0.0);
  }
}

// An imposed skew of MSE 0 is taken as known: only mean and variance
// contribute, so the quantile variance no longer depends on the skew's own
// sampling variance; imposed with MSE 98, the skew carries variance 98.
TEST(VarEma, RegionalMseRowsOfTheSkewWeight) {
  Console con;
  const SiteSkewMethod methods = SiteSkewMethod::adje;
  CompleteRecord rec(60);
  P3Moments mc{0.0, 0.1, 0.5};
  Mat3 s0, s98, s99, s_plain;
  P3Moments m = mc;
  weighted_moment_covariance(con.ctx, methods, {rec.nt, rec.nobs, rec.tl, rec.tu}, m, regional(0.0), s0);
  m = mc;
  weighted_moment_covariance(con.ctx, methods, {rec.nt, rec.nobs, rec.tl, rec.tu}, m, regional(-98.0), s98);
  m = mc;
  weighted_moment_covariance(con.ctx, methods, {rec.nt, rec.nobs, rec.tl, rec.tu}, m, regional(-99.0), s99);
  for (int k : {2, 5, 6, 7}) {
    EXPECT_EQ(s0[k], 0.0);
    EXPECT_EQ(s98[k], 0.0);
  }
  EXPECT_EQ(s0[8], 0.0);
  EXPECT_DOUBLE_EQ(s98[8], 98.0);
  // Without a regional skew the at-site covariance is used unchanged.
  Mat3 s_mn;
  raw_moment_covariance(con.ctx, {rec.nt, rec.nobs, rec.tl, rec.tu}, mc, s_mn);
  RawMoments mn;
  moments_to_raw(mc, mn);
  P3Moments back;
  raw_to_moments_with_covariance(con.ctx, mn, s_mn, back, s_plain);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(s99[k], s_plain[k]) << k;
  EXPECT_NEAR(back.skew, mc.skew, 1e-14);
}

// Skews of magnitude at most 0.01 are replaced by +-0.01 by their sign bit;
// the quantile itself keeps the given skew.
TEST(VarEma, SkewFloorBySignBit) {
  const struct {
    double g, used;
  } cases[] = {{0.004, 0.01}, {-0.004, -0.01}, {0.0, 0.01}, {-0.0, -0.01}, {0.01, 0.01}};
  for (const auto& c : cases) {
    Console con;
    const SiteSkewMethod methods = SiteSkewMethod::adje;
    CompleteRecord rec(40);
    const auto [yp, s] =
        var_ema(con.ctx, methods, {rec.nt, rec.nobs, rec.tl, rec.tu}, {3.0, 0.05, c.g}, 0.9, regional(-99.0));
    const auto [yp_used, s_used] =
        var_ema(con.ctx, methods, {rec.nt, rec.nobs, rec.tl, rec.tu}, {3.0, 0.05, c.used}, 0.9, regional(-99.0));
    SCOPED_TRACE(c.g);
    EXPECT_EQ(s, s_used);
    EXPECT_EQ(yp, pearson3_quantile(con.ctx, 0.9, P3Moments{3.0, 0.05, c.g}));
  }
}

// Gradient of the quantile against fourth-order central differences of pearson3_quantile
// (steps 1e-3 of the skew, 1e-3 relative of the variance), including skews
// whose derivative interval is one-sided near zero.
TEST(VarEma, QuantileGradientMatchesCentralDifferences) {
  Console con;
  auto q = [&](double p, double v, double g) { return pearson3_quantile(con.ctx, p, P3Moments{1.0, v, g}); };
  auto d5 = [](auto f, double x, double h) {
    return (8.0 * (f(x + h) - f(x - h)) - (f(x + 2 * h) - f(x - 2 * h))) / (12.0 * h);
  };
  for (double g : {0.05, -0.3, -0.05, 0.0105, -0.0105, 1.5}) {
    for (double p : {static_cast<double>(0.002f), 0.5, static_cast<double>(0.995f)}) {
      const double v = 0.07;
      Grad3 gr;
      quantile_gradient(con.ctx, p, P3Moments{1.0, v, g}, gr);
      const double hg = std::min(1e-3, std::fabs(g) / 8.0);
      const double dg = d5([&](double x) { return q(p, v, x); }, g, hg);
      const double dv = d5([&](double x) { return q(p, x, g); }, v, 1e-3 * v);
      SCOPED_TRACE(testing::Message() << "g " << g << " p " << p);
      EXPECT_EQ(gr[0], 1.0);
      EXPECT_NEAR(gr[1], dv, 1e-8 * std::fabs(dv) + 1e-10);
      EXPECT_NEAR(gr[2], dg, 1e-7 * std::fabs(dg) + 1e-9);
    }
  }
}

// The per-station basis gives what the chain of weighted_moment_covariance, quantile_gradient and standard_error_gradient
// gives when evaluated afresh for each probability.
TEST(VarEma, PreparedBasisEqualsFreshEvaluation) {
  Console con;
  const SiteSkewMethod methods = SiteSkewMethod::adje;
  const int nt = 2;
  std::array<double, 3> nobs{60.0, 40.0, 0.0};
  const std::array<double, 2> tl{2.0, 3.9}, tu{20.0, 20.0};
  const P3Moments mc{3.3, 0.08, -0.25};
  QuantileVarianceBasis b;
  var_ema_prepare(con.ctx, methods, {nt, nobs, tl, tu}, mc, regional(0.3025), b);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(b.h[i - 1], standard_error_step(b.work.variance, i, 100.0)) << i;
  std::array<double, 2> tlc{tl[0] - mc.mean, tl[1] - mc.mean}, tuc{tu[0] - mc.mean, tu[1] - mc.mean};
  for (double p : {0.01, 0.5708, 0.998}) {
    const auto [yp, s] = var_ema_at(con.ctx, b, p);
    P3Moments w{0.0, mc.variance, mc.skew};
    Mat3 s_mc;
    weighted_moment_covariance(con.ctx, methods, {nt, nobs, tlc, tuc}, w, regional(0.3025), s_mc);
    Grad3 gq, gs;
    quantile_gradient(con.ctx, p, w, gq);
    standard_error_gradient(con.ctx, methods, {nt, nobs, tlc, tuc}, w, regional(0.3025), p, gs);
    double s11 = 0.0, s12 = 0.0, s22 = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        s11 += gq[i] * s_mc[i + 3 * j] * gq[j];
        s12 += gq[i] * s_mc[i + 3 * j] * gs[j];
        s22 += gs[i] * s_mc[i + 3 * j] * gs[j];
      }
    EXPECT_EQ(yp, pearson3_quantile(con.ctx, p, mc));
    EXPECT_NEAR(s[0], s11, 1e-14 * s11);
    EXPECT_NEAR(s[2], s12, 1e-13 * std::fabs(s12));
    EXPECT_NEAR(s[3], s22, 1e-13 * s22);
  }
  EXPECT_EQ(con.out.str(), "");
}

// A basis at a skew other stations share (a band edge) takes its quantiles
// from a table another station filled: the same doubles as without the
// table, and part of them found there.
TEST(VarEma, SharedQuantileTableGivesTheSameDoubles) {
  Console con;
  const SiteSkewMethod methods = SiteSkewMethod::adje;
  const std::array<double, 2> tl{2.0, 3.9}, tu{20.0, 20.0};
  const double edge = kCiSkewBand;
  PairMemo shared(1 << 14);
  const std::array<double, 4> ps{0.01, 0.5, 0.5708, 0.998};
  for (double skew : {-edge, edge}) {
    std::array<double, 3> nobs{60.0, 40.0, 0.0};
    QuantileVarianceBasis first;
    var_ema_prepare(con.ctx, methods, {2, nobs, tl, tu}, P3Moments{3.1, 0.05, skew}, regional(0.3025), first);
    for (double p : ps) var_ema_at(con.ctx, first, p, &shared);
  }
  const std::size_t filled = shared.size();
  ASSERT_GT(filled, 0u);
  PairMemo own(1 << 14);
  for (double skew : {-edge, edge}) {
    std::array<double, 3> nobs{35.0, 30.0, 0.0};
    QuantileVarianceBasis alone;
    var_ema_prepare(con.ctx, methods, {2, nobs, tl, tu}, P3Moments{3.4, 0.09, skew}, regional(0.3025), alone);
    for (double p : ps) {
      const auto [y1, s1] = var_ema_at(con.ctx, alone, p);
      const auto [y2, s2] = var_ema_at(con.ctx, alone, p, &shared);
      const auto [y3, s3] = var_ema_at(con.ctx, alone, p, &own);
      EXPECT_EQ(y1, y2);
      EXPECT_EQ(s1, s2) << skew << " " << p;
      EXPECT_EQ(s1, s3) << skew << " " << p;
    }
  }
  // Part of the second station's quantiles at the edges were there already.
  EXPECT_LT(shared.size() - filled, own.size());
  EXPECT_EQ(con.out.str(), "");
}

// The total count of the standard-error steps is the integer-truncated
// running sum of the group counts: 10.6 + 10.6 + 10.6 gives 10, 20, 30 (not
// 31.8).
TEST(VarEma, TotalCountTruncatedAtEveryStep) {
  Console con;
  const SiteSkewMethod methods = SiteSkewMethod::adje;
  const std::array<double, 3> nobs{10.6, 10.6, 10.6};
  const std::array<double, 3> tl{-99.0, 2.0, 2.5}, tu{99.0, 99.0, 99.0};
  const ThresholdGroupsView groups{3, nobs, tl, tu};
  EXPECT_EQ(groups.total(), 30);
  QuantileVarianceBasis b;
  var_ema_prepare(con.ctx, methods, groups, {3.0, 0.09, 0.3}, regional(-99.0), b);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(b.h[i - 1], standard_error_step(b.work.variance, i, 30.0)) << i;
    EXPECT_NE(b.h[i - 1], standard_error_step(b.work.variance, i, 31.8)) << i;
  }
}

TEST(VarEma, MoreThan99GroupsRejected) {
  Console con;
  const SiteSkewMethod methods = SiteSkewMethod::adje;
  std::array<double, 101> nobs{}, tl{}, tu{};
  nobs.fill(1.0);
  EXPECT_THROW(var_ema(con.ctx, methods, {100, nobs, tl, tu}, {0.0, 1.0, 0.5}, 0.5, regional(-99.0)), RunStop);
  EXPECT_NE(con.out.str().find("99"), std::string::npos);
}

}  // namespace
}  // namespace morvelan
