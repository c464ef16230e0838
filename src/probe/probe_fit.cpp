// Probe entries of the frequency-curve fit: quantile variance, confidence
// limits and a whole station fit of an inline systematic sample.
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "probe/probe.h"

namespace morvelan::probe {

namespace {
using Args = std::vector<double>;
using Out = std::vector<double>;

int to_int(double v) { return int_arg(v); }

// Codes 0 and 1 are matched after rounding, and every other integer, negative ones included,
// selects ADJE. Only a value that to_int cannot convert is rejected.
SiteSkewMethod method_code(double v) {
  switch (to_int(v)) {
    case 0: return SiteSkewMethod::b17b;
    case 1: return SiteSkewMethod::ema;
    default: return SiteSkewMethod::adje;
  }
}

// As with method_code, the last method is the default: 3 selects it, and so does 7 or -1.
LowOutlierMethod screening_code(double v) {
  switch (to_int(v)) {
    case 0: return LowOutlierMethod::none;
    case 1: return LowOutlierMethod::fixed;
    case 2: return LowOutlierMethod::grubbs_beck;
    default: return LowOutlierMethod::multiple_grubbs_beck;
  }
}

// Turns a failed condition into std::invalid_argument; main prints the text in parentheses behind
// the entry's usage and goes on to the next line.
void need(Context& ctx, bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
  (void)ctx;
}
}  // namespace

void register_fit_probes(ProbeRegistry& reg) {
  reg.push_back(
      {"var_ema", -1,
       "METHOD(0 B17B,1 EMA,2 ADJE) P M V G RMSE NT {N TL TU}*NT -> yp S11 S12 S22",
       [](Context& ctx, const Args& a) {
         // Guards the read of a[6] on the next line.
         need(ctx, a.size() >= 7, "var_ema needs at least 7 values");
         const int nt = to_int(a[6]);
         // The tests run left to right: nt is known to be positive before it is cast to an
         // unsigned size. Seven leading values plus three per group means NT = 2 needs exactly 13.
         need(ctx, nt >= 1 && nt <= kVarEmaMaxGroups && a.size() == 7 + 3 * size_t(nt),
              "var_ema: NT and the group triples do not match");
         const SiteSkewMethod method = method_code(a[0]);
         // nobs gets one element more than there are groups; the loop leaves that last one at 0.
         std::vector<double> nobs(nt + 1), tl(nt), tu(nt);
         for (int g = 0; g < nt; ++g) {
           // Group 0 occupies a[7] to a[9], group 1 a[10] to a[12].
           nobs[g] = a[7 + 3 * g];
           tl[g] = a[8 + 3 * g];
           tu[g] = a[9 + 3 * g];
         }
         // The MSE signed as the published routine reads it (which, unlike the
         // moment iteration, imposes the regional skew at exactly -98).
         const RegionalSkew rs = a[5] == -98.0 ? RegionalSkew{RegionalSkewUse::imposed, 0.0, 98.0}
                                               : regional_skew_from_signed_mse(0.0, a[5]);
         // The typed order differs from the call's: P stands at a[1], before the moments in a[2]
         // to a[4], but is passed after them.
         const QuantileVariance v = var_ema(ctx, method, {nt, nobs, tl, tu}, P3Moments{a[2], a[3], a[4]}, a[1], rs);
         // Prints one off-diagonal element only. The four results can be typed straight into
         // ci_ema_m3, which expects the same YP S11 S12 S22 order.
         return Out{v.yp, v.s[0], v.s[2], v.s[3]};
       }});
  reg.push_back({"ci_ema_m3", 5, "YP S11 S12 S22 EPS -> ci_low ci_high",
                 [](Context& ctx, const Args& a) {
                   // S12 fills both off-diagonal places, so the matrix is symmetric and row or
                   // column order makes no difference.
                   const Mat2 s{a[1], a[2], a[2], a[3]};
                   // The routine works on arrays of levels; the count of 1 in the call matches
                   // these one-element arrays.
                   const std::array<double, 1> eps{a[4]};
                   std::array<double, 1> lo{}, hi{};
                   ci_ema_m3(ctx, a[0], s, 1, eps, lo, hi);
                   return Out{lo[0], hi[0]};
                 }});
  reg.push_back(
      {"emafit", -1,
       "LOMETHOD(0 NONE,1 FIXE,2 GBT,3 MGBT) METHOD(0 B17B,1 EMA,2 ADJE) GR YR LOTHRESH_LOG "
       "Y1..Yn (systematic log10 peaks, thresholds 0 and 20) -> moments(9) site_mse nlow "
       "yp(15) ci_low(15) ci_high(15)",
       [](Context& ctx, const Args& a) {
         // Five settings and one peak are the least. The test also ensures that n below is at
         // least 1.
         need(ctx, a.size() >= 6, "emafit needs the settings and at least one peak");
         const int n = static_cast<int>(a.size()) - 5;
         ObservationSet obs;
         obs.ql.assign(a.begin() + 5, a.end());
         // Equal lower and upper bounds make each peak an exact value rather than an interval. All
         // the vectors of the set must have n entries, since they describe the same peaks side by
         // side.
         obs.qu = obs.ql;
         obs.tl.assign(n, 0.0);
         obs.tu.assign(n, 20.0);
         obs.wy.assign(n, 0);
         obs.q_type.assign(n, ObservationType::systematic);
         FitOptions opt;
         opt.low_outlier_method = screening_code(a[0]);
         opt.site_skew_method = method_code(a[1]);
         // The regional MSE signed as the published routines read it.
         const RegionalSkew rs = regional_skew_from_signed_mse(a[2], a[3]);
         opt.genskew = a[2];
         opt.skew_use = rs.use;
         opt.skewmse = rs.mse;
         opt.lothresh_log = a[4];
         const FitResults r = emafit(ctx, obs, opt);
         Out out;
         // This order fixes the meaning of the nine leading numbers: final fit, at-site, then
         // B17B-weighted, each as mean, variance and skew.
         for (const P3Moments& m : {r.final_fit, r.at_site, r.b17b_weighted}) out.insert(out.end(), {m.mean, m.variance, m.skew});
         out.push_back(r.site_skew_mse);
         out.push_back(r.low_outliers.nlow);
         out.insert(out.end(), r.yp.begin(), r.yp.end());
         out.insert(out.end(), r.ci_low.begin(), r.ci_low.end());
         out.insert(out.end(), r.ci_high.begin(), r.ci_high.end());
         return out;
       }});
}

}  // namespace morvelan::probe
