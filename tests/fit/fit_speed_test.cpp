// Time of whole station fits. The fit of a 100-peak station without the
// multiple Grubbs-Beck test must stay well under 50 ms on one core.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit.h"

namespace morvelan {
namespace {

// Deterministic log10 peaks: normal deviates (Box-Muller on mt19937)
// through the Wilson-Hilferty transform (skew -0.2), mean 3.3, sd 0.3.
std::vector<double> peaks(int n) {
  std::mt19937 gen(20240601u);
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) {
    const double u1 = (gen() + 1.0) / 4294967297.0, u2 = gen() / 4294967296.0;
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    const double g = -0.2;
    const double w = (2.0 / g) * (std::pow(1.0 + g * z / 6.0 - g * g / 36.0, 3.0) - 1.0);
    y[i] = std::round((3.3 + 0.3 * w) * 1e4) / 1e4;
  }
  return y;
}

double fit_seconds(int n, const char* gbtype, double gr, double yr, int repeats,
                   FitResults* last = nullptr) {
  ObservationSet obs;
  obs.ql = peaks(n);
  obs.qu = obs.ql;
  obs.tl.assign(n, 0.0);
  obs.tu.assign(n, 20.0);
  obs.wy.assign(n, 0);
  obs.q_type.assign(n, ObservationType::systematic);
  FitOptions opt;
  const std::string code = gbtype;
  opt.low_outlier_method = code == "NONE" ? LowOutlierMethod::none : LowOutlierMethod::multiple_grubbs_beck;
  opt.genskew = gr;
  opt.skewmse = yr;
  double best = 1e9;
  for (int r = 0; r < repeats; ++r) {
    std::ostringstream out;
    std::istringstream in;
    Context ctx{out, in};
    const auto t0 = std::chrono::steady_clock::now();
    const FitResults res = emafit(ctx, obs, opt);
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count());
    if (last) *last = res;
  }
  return best;
}

TEST(FitSpeed, HundredPeakStation) {
  const double plain = fit_seconds(100, "NONE", -0.1, 0.3025, 5);
  const double mgbt = fit_seconds(100, "MGBT", -0.1, 0.3025, 3);
  std::printf("100 peaks, weighted regional skew: %.2f ms without screening, %.2f ms with MGBT\n",
              plain * 1e3, mgbt * 1e3);
  EXPECT_LT(plain, 0.025);
}

TEST(FitSpeed, TenThousandPeakStation) {
  const double plain = fit_seconds(10000, "NONE", -0.1, 0.3025, 1);
  std::printf("10000 peaks, weighted regional skew: %.1f ms without screening\n", plain * 1e3);
  EXPECT_LT(plain, 2.0);
}

// The multiple Grubbs-Beck test of 10,000 peaks integrates 5,000 p-values;
// run with --gtest_also_run_disabled_tests to time it.
TEST(FitSpeed, DISABLED_TenThousandPeakStationWithMultipleGrubbsBeck) {
  FitResults r;
  const double mgbt = fit_seconds(10000, "MGBT", -0.1, 0.3025, 1, &r);
  std::printf("10000 peaks, weighted regional skew: %.1f ms with MGBT\n", mgbt * 1e3);
  for (int i = 0; i < kNumProbabilities; ++i) {
    EXPECT_LT(r.ci_low[i], r.yp[i]);
    EXPECT_GT(r.ci_high[i], r.yp[i]);
  }
}

}  // namespace
}  // namespace morvelan
