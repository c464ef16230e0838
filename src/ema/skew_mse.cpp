// Mean square error of the at-site skew: Bulletin 17B (Interagency Advisory
// Committee on Water Data 1982), the EMA estimate from the moment covariance,
// and the adjusted EMA estimate.
#include "ema/skew_mse.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "ema/var_mom.h"
#include "support/console.h"
#include "p3/p3.h"
#include "support/stop.h"

namespace morvelan {

namespace {

constexpr double kSkewBand2 = 0.12649109959602356;  // 2 * kSkewBand

}  // namespace

double mseg(int n, double g) {
  const double ag = std::fabs(g);
  const double a = ag <= static_cast<double>(0.9f)
                       ? static_cast<double>(-0.33f) + static_cast<double>(0.08f) * ag
                       : static_cast<double>(-0.52f) + static_cast<double>(0.30f) * ag;
  const double b = ag <= static_cast<double>(1.5f)
                       ? static_cast<double>(0.94f) - static_cast<double>(0.26f) * ag
                       : static_cast<double>(0.55f);
  const double x = static_cast<double>(n) / 10.0;
  return std::pow(10.0, a - b * (std::log(x) / 2.302585092994046));
}

double ema_moment_variance(Computation& ctx, const ThresholdGroupsView& groups, const P3Moments& mc, int kmom,
               MomentCovarianceMemo* memo) {
  const int nt = groups.nt;
  if (kmom < 1 || kmom > 3) {
    stop_run(ctx, {ci("kmom error "), ci(kmom), ci(" (mse_ema)")}, "kmom error (mse_ema)");
  }
  constexpr int kCap = 100;
  if (nt > kCap) {
    stop_run(ctx, {ci("(mse_ema): more threshold groups than the limit "), ci(kCap), ci(nt)},
             "(mse_ema): too many threshold groups");
  }
  // Centre the problem on the fitted mean.
  std::array<double, kCap> tlc{}, tuc{};
  for (int g = 0; g < nt; ++g) {
    tlc[g] = groups.tl[g] - mc.mean;
    tuc[g] = groups.tu[g] - mc.mean;
  }
  const ThresholdGroupsView centred{nt, groups.n, std::span<const double>(tlc.data(), static_cast<std::size_t>(nt)),
                                    std::span<const double>(tuc.data(), static_cast<std::size_t>(nt))};
  auto v = [&](double skew) {
    const P3Moments w{0.0, mc.variance, skew};
    Mat3 s, s_mc;
    if (memo != nullptr)
      memo->raw_moment_covariance(ctx, centred, w, s);
    else
      raw_moment_covariance(ctx, centred, w, s);
    RawMoments mn;
    moments_to_raw(w, mn);
    P3Moments mc2;
    raw_to_moments_with_covariance(ctx, mn, s, mc2, s_mc);
    return s_mc[(kmom - 1) * 4];
  };
  const double g = mc.skew;
  if (std::fabs(g) > kSkewBand) return v(g);
  // Inside the band around zero skew: linear in the skew between the edges.
  const double vlo = v(-kSkewBand);
  const double vhi = v(kSkewBand);
  return ((kSkewBand - g) * vlo + (g + kSkewBand) * vhi) / kSkewBand2;
}

double at_site_skew_mse(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                const P3Moments& mc, MomentCovarianceMemo* memo) {
  const int n = groups.total();

  switch (method) {
    case SiteSkewMethod::b17b:
      return mseg(n, mc.skew);
    case SiteSkewMethod::ema:
      return ema_moment_variance(ctx, groups, mc, 3, memo);
    case SiteSkewMethod::adje:
      break;
  }
  // Scaled so that a complete record of the same length (at most 150
  // years) gets the Bulletin 17B value.
  const int nref = n < kAdjeMaxYears ? n : kAdjeMaxYears;
  const double ref_n[1] = {static_cast<double>(nref)};
  const double ref_tl[1] = {-99.0};
  const double ref_tu[1] = {99.0};
  const ThresholdGroupsView complete{1, ref_n, ref_tl, ref_tu};
  const double r = mseg(nref, mc.skew) / ema_moment_variance(ctx, complete, mc, 3, memo);
  return ema_moment_variance(ctx, groups, mc, 3, memo) * r;
}

}  // namespace morvelan
