// In-process timings of whole station fits (emafit: screening, four moment
// fits, fifteen quantiles with confidence limits) and of the multiple
// Grubbs-Beck test, on deterministic synthetic records. Prints one line per
// figure; bench/run builds and runs it.
//
//   morvelan-fit-bench [--quick]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "lowout/lowout.h"

namespace morvelan {
namespace {

// Deterministic log10 peaks: normal deviates (Box-Muller on mt19937)
// through the Wilson-Hilferty transform (skew -0.2), mean 3.3, sd 0.3.
std::vector<double> peaks(int n, unsigned seed = 20240601u) {
  std::mt19937 gen(seed);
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

struct Record : ObservationSet {
  void add(double lo, double hi, double tlo, double thi, const char* type) {
    ql.push_back(lo);
    qu.push_back(hi);
    tl.push_back(tlo);
    tu.push_back(thi);
    wy.push_back(n());
    q_type.push_back(std::string(type) == "Syst" ? ObservationType::systematic : ObservationType::historic);
  }
};

Record systematic(int n) {
  Record r;
  for (double y : peaks(n)) r.add(y, y, 0.0, 20.0, "Syst");
  return r;
}

// `hist` historic years censored below a threshold of 10^4 with a historic
// flood above it every 700 years, then `n` systematic peaks.
Record historic(int hist, int n) {
  Record r;
  const double t = 4.0;
  for (int i = 0; i < hist; ++i) {
    if (i % 700 == 350)
      r.add(4.05 + 0.01 * (i % 7), 4.05 + 0.01 * (i % 7), t, 20.0, "Hist");
    else
      r.add(-99.0, t, t, 20.0, "Hist");
  }
  for (double y : peaks(n)) r.add(y, y, 0.0, 20.0, "Syst");
  return r;
}

// `groups` distinct perception thresholds of ten years each, a peak above
// the threshold in every third year, then 100 systematic peaks.
Record threshold_groups(int groups) {
  Record r;
  const std::vector<double> y = peaks(groups * 10, 7u);
  for (int g = 0; g < groups; ++g) {
    const double t = 3.4 + 0.01 * g;
    for (int j = 0; j < 10; ++j) {
      const double v = y[10 * g + j] + 0.4;
      if (v >= t)
        r.add(v, v, t, 20.0, "Hist");
      else
        r.add(-99.0, t, t, 20.0, "Hist");
    }
  }
  for (double v : peaks(100)) r.add(v, v, 0.0, 20.0, "Syst");
  return r;
}

// Best of `repeats` whole fits, in seconds.
double fit_seconds(const Record& rec, const char* gbtype, int repeats, FitResults* last = nullptr) {
  double best = 1e30;
  for (int k = 0; k < repeats; ++k) {
    std::ostringstream out;
    std::istringstream in;
    Context ctx{out, in};
    FitOptions opt;
    opt.genskew = -0.1;
    opt.skewmse = 0.3025;
    opt.low_outlier_method = std::string(gbtype) == "NONE" ? LowOutlierMethod::none : LowOutlierMethod::multiple_grubbs_beck;
    const auto t0 = std::chrono::steady_clock::now();
    const FitResults res = emafit(ctx, rec, opt);
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count());
    if (last) *last = res;
  }
  return best;
}

// Mean of a loop of `loops` fits, in seconds per fit.
double loop_seconds(const Record& rec, const char* gbtype, int loops) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < loops; ++k) fit_seconds(rec, gbtype, 1);
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  return dt.count() / loops;
}

double mgbtp_seconds(int n) {
  std::ostringstream out;
  std::istringstream in;
  Context ctx{out, in};
  std::vector<double> q;
  for (double y : peaks(n, 11u)) q.push_back(std::pow(10.0, y));
  std::vector<double> pv(n);
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    mgbtp(ctx, q, n, pv);
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count());
  }
  return best;
}

}  // namespace
}  // namespace morvelan

int main(int argc, char** argv) {
  using namespace morvelan;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int loops = quick ? 20 : 200;
  const Record r100 = systematic(100);
  const Record r10k = systematic(10000);
  const double mgbt100 = loop_seconds(r100, "MGBT", quick ? 2 : loops);
  const double none100 = loop_seconds(r100, "NONE", loops);
  std::printf("fit, 100 systematic peaks, MGBT          %9.3f ms per analysis (loop of %d)\n",
              mgbt100 * 1e3, loops);
  std::printf("fit, 100 systematic peaks, no screening  %9.3f ms per analysis (loop of %d)\n",
              none100 * 1e3, loops);
  FitResults res;
  const double mgbt10k = fit_seconds(r10k, "MGBT", quick ? 1 : 3, &res);
  std::printf("fit, 10,000 systematic peaks, MGBT       %9.1f ms\n", mgbt10k * 1e3);
  std::printf("fit, 10,000 systematic peaks, no screening %7.1f ms\n",
              fit_seconds(r10k, "NONE", quick ? 1 : 3) * 1e3);
  std::printf("growth 100 -> 10,000 peaks (MGBT): time ratio %.1f for 100 times the peaks\n",
              mgbt10k / mgbt100);
  std::printf("fit, 9,800 historic years + 100 peaks    %9.1f ms\n",
              fit_seconds(historic(9800, 100), "MGBT", quick ? 1 : 3) * 1e3);
  std::printf("fit, 90 threshold groups (900 years + 100) %7.1f ms\n",
              fit_seconds(threshold_groups(90), "MGBT", quick ? 1 : 3) * 1e3);
  const double t100 = mgbtp_seconds(100), t1000 = mgbtp_seconds(1000);
  std::printf("mgbtp alone: n = 100 %.2f ms, n = 1000 %.2f ms (ratio %.1f)\n", t100 * 1e3,
              t1000 * 1e3, t1000 / t100);
  // The limits must bracket the quantiles; a broken build shows here.
  for (int i = 0; i < kNumProbabilities; ++i)
    if (!(res.ci_low[i] < res.yp[i] && res.yp[i] < res.ci_high[i])) {
      std::printf("10,000-peak fit: limits do not bracket quantile %d\n", i);
      return 1;
    }
  return 0;
}
