// The single Grubbs-Beck test of Bulletin 17B (LOMETHOD GBT): a critical
// value K_N standard deviations below the mean of the at-site moments of the
// whole record, K_N = 3.345 sqrt(log10 N) - 0.9043 - 0.4046 log10 N for N
// systematic peaks (the guideline's approximation of the 10 % one-sided
// Grubbs-Beck critical values).
#include <algorithm>
#include <cmath>

#include "ema/ema.h"
#include "lowout/low_outlier_rule.h"

namespace morvelan {

namespace {

// Bulletin 17B Grubbs-Beck coefficients, single-precision values widened.
const double kGb1 = static_cast<double>(3.345f);
const double kGb2 = static_cast<double>(0.9043f);
const double kGb3 = static_cast<double>(0.4046f);

}  // namespace

ScreeningThreshold grubbs_beck_threshold(Computation& ctx, const ScreeningData& d, LowOutlierResult&) {
  const P3Moments mom = fit_ema_moments(ctx, d.n, d.ql, d.qu, 1.0, RegionalSkew{RegionalSkewUse::none, d.genskew, 0.0},
                                        {d.constants, d.convergence})
                            .moments;
  const double el = std::log10(static_cast<double>(d.x.size()));
  const double k = kGb1 * std::sqrt(el) - kGb2 - kGb3 * el;
  ScreeningThreshold t;
  t.critical = mom.mean - std::sqrt(mom.variance) * k;
  t.bound = 1.0e10;
  for (double v : d.x) {
    if (v >= t.critical) t.bound = std::min(t.bound, v);
  }
  // With every systematic peak below the critical value there is no
  // retained peak to bound the recoded interval; the critical value itself
  // bounds it instead of an unbounded 1e10.
  if (t.bound == 1.0e10) t.bound = t.critical;
  return t;
}

}  // namespace morvelan
