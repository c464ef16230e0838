// In-process timings of whole station fits (emafit: screening, four moment
// fits, fifteen quantiles with confidence limits) and of the multiple
// Grubbs-Beck test, on deterministic synthetic records. Prints one line per
// figure; bench/run builds and runs it.
//
//   morvelan-fit-bench [--quick | --growth | --case historic|groups|mgbt100|mgbt10k [SEED [LOOPS]]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "ema/p3est_ema.h"
#include "fit/fit.h"
#include "support/computation.h"
#include "synthetic_peaks.h"
#include "lowout/lowout.h"

namespace morvelan {
namespace {

// Deterministic log10 peaks (bench/synthetic_peaks.h). Skew 0 (a normal
// sample) is the typical case of the multiple Grubbs-Beck test: it finds no
// or few low outliers. Skew -0.2 is its worst case: every candidate is a low
// outlier, and the report prints the p-value of each, as the full integral.
constexpr double kTypical = 0.0;
constexpr double kWorst = -0.2;
std::vector<double> peaks(int n, unsigned seed = 20240601u, double g = kWorst) {
  return bench::synthetic_log_peaks(n, seed, g);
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

Record systematic(int n, double g = kWorst, unsigned seed = 20240601u) {
  Record r;
  for (double y : peaks(n, seed, g)) r.add(y, y, 0.0, 20.0, "Syst");
  return r;
}

// `hist` historic years censored below a threshold of 10^4 with a historic
// flood above it every 700 years, then `n` systematic peaks.
Record historic(int hist, int n, double g = kWorst, unsigned seed = 20240601u) {
  Record r;
  const double t = 4.0;
  for (int i = 0; i < hist; ++i) {
    if (i % 700 == 350)
      r.add(4.05 + 0.01 * (i % 7), 4.05 + 0.01 * (i % 7), t, 20.0, "Hist");
    else
      r.add(-99.0, t, t, 20.0, "Hist");
  }
  for (double y : peaks(n, seed, g)) r.add(y, y, 0.0, 20.0, "Syst");
  return r;
}

// `groups` distinct perception thresholds of ten years each, a peak above
// the threshold in every third year, then 100 systematic peaks.
Record threshold_groups(int groups, double g = kWorst, unsigned seed = 20240601u) {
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
  for (double v : peaks(100, seed, g)) r.add(v, v, 0.0, 20.0, "Syst");
  return r;
}

// Best of `repeats` whole fits, in seconds.
double fit_seconds(const Record& rec, const char* gbtype, int repeats, FitResults* last = nullptr,
                   int test_threads = 1) {
  double best = 1e30;
  for (int k = 0; k < repeats; ++k) {
    std::ostringstream out;
    Computation ctx{&out};
    FitOptions opt;
    opt.genskew = -0.1;
    opt.skewmse = 0.3025;
    opt.low_outlier_method = std::string(gbtype) == "NONE" ? LowOutlierMethod::none : LowOutlierMethod::multiple_grubbs_beck;
    opt.test_threads = test_threads;
    const auto t0 = std::chrono::steady_clock::now();
    const FitResults res = emafit(ctx, rec, opt);
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count());
    if (last) *last = res;
  }
  return best;
}

// One at-site EMA fit of the whole record (no screening), best of three:
// seconds per iterate and the number of iterates.
std::pair<double, int> ema_iterate_seconds(const Record& rec) {
  double best = 1e30;
  int iterations = 0;
  for (int k = 0; k < 3; ++k) {
    std::ostringstream out;
    Computation ctx{&out};
    P3Moments m;
    const auto t0 = std::chrono::steady_clock::now();
    {
      const EmaFit fit = fit_ema_moments(ctx, rec.n(), rec.ql, rec.qu, 1.0, RegionalSkew{RegionalSkewUse::none, -0.1, 0.0});
      m = fit.moments;
      iterations = fit.iterations;
    }
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count());
  }
  return {best / iterations, iterations};
}

// Mean of a loop of `loops` fits, in seconds per fit.
double loop_seconds(const Record& rec, const char* gbtype, int loops, FitResults* last = nullptr) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < loops; ++k) fit_seconds(rec, gbtype, 1, last);
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  return dt.count() / loops;
}

double mgbtp_seconds(int n) {
  std::ostringstream out;
  Computation ctx{&out};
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

// "(N low outliers, F of C p-values in full)" of a fit with the multiple
// Grubbs-Beck test.
std::string test_summary(const morvelan::FitResults& r) {
  const morvelan::LowOutlierResult& lo = r.low_outliers;
  int computed = 0, full = 0;
  for (std::size_t k = 0; k < lo.pvalues.size(); ++k) {
    if (!lo.pvalues[k]) continue;
    ++computed;
    if (k >= lo.pvalue_estimated.size() || lo.pvalue_estimated[k] == 0) ++full;
  }
  return "(" + std::to_string(lo.nlow) + " low outliers, " + std::to_string(full) + " of " +
         std::to_string(computed) + " p-values in full)";
}

namespace morvelan {
namespace {

// A record of this bench as a station of the program: DIR/NAME.spc and
// DIR/NAME.txt, year k of the record being water year 1001 + k, each
// perception threshold of the record a THRESHOLD line, the peaks 10^y to ten
// digits, and the settings of fit_seconds.
bool write_station(const Record& rec, const std::string& dir, const std::string& name, const char* lomethod) {
  const int n = rec.n();
  const int first = 1001;
  std::string spc = "STATION  bench case " + name + "\nI " + name + ".txt\n";
  spc += "BEGYEAR " + std::to_string(first) + "\nENDYEAR " + std::to_string(first + n - 1) + "\n";
  const auto flow = [](double y) {
    char b[40];
    std::snprintf(b, sizeof b, "%.10g", std::pow(10.0, y));
    return std::string(b);
  };
  for (int i = 0; i < n;) {
    int j = i;
    while (j + 1 < n && rec.tl[j + 1] == rec.tl[i] && rec.tu[j + 1] == rec.tu[i]) ++j;
    spc += "THRESHOLD " + std::to_string(first + i) + " " + std::to_string(first + j) + " " +
           (rec.tl[i] <= 0.0 ? std::string("0") : flow(rec.tl[i])) + " 1e99\n";
    i = j + 1;
  }
  spc += "GENSKEW -0.1\nSKEWSD 0.55\nSKEWOPT WEIGHTED\nLOMETHOD " + std::string(lomethod) + "\n";
  std::string txt = "bench case " + name + "\n";
  for (int i = 0; i < n; ++i)
    if (rec.ql[i] == rec.qu[i]) txt += "Q " + std::to_string(first + i) + " " + flow(rec.ql[i]) + "\n";
  for (const auto& [file, text] : {std::pair{name + ".spc", spc}, std::pair{name + ".txt", txt}}) {
    FILE* f = std::fopen((dir + "/" + file).c_str(), "w");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) return false;
  }
  return true;
}

}  // namespace
}  // namespace morvelan

int main(int argc, char** argv) {
  using namespace morvelan;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // --write-cases DIR: the records of the figures as stations of the
  // program, for whole-process timings and comparisons of two builds.
  if (argc > 2 && std::strcmp(argv[1], "--write-cases") == 0) {
    const std::string dir = argv[2];
    const bool ok = write_station(systematic(100, kWorst), dir, "worst100", "MGBT") &&
                    write_station(systematic(10000, kWorst), dir, "worst10k", "MGBT") &&
                    write_station(threshold_groups(30, kWorst), dir, "groups30", "MGBT") &&
                    write_station(threshold_groups(60, kWorst), dir, "groups60", "MGBT") &&
                    write_station(threshold_groups(90, kWorst), dir, "groups90", "MGBT") &&
                    write_station(historic(1000, 100, kWorst), dir, "historic1000", "MGBT") &&
                    write_station(historic(5000, 100, kWorst), dir, "historic5000", "MGBT") &&
                    write_station(historic(9800, 100, kWorst), dir, "historic9800", "MGBT") &&
                    write_station(systematic(10000, kTypical), dir, "plain10k", "NONE") &&
                    write_station(systematic(10000, kTypical), dir, "typical10k", "MGBT") &&
                    write_station(systematic(100, kTypical, 5), dir, "typical100", "MGBT");
    if (!ok) std::printf("cannot write the cases into %s\n", dir.c_str());
    return ok ? 0 : 1;
  }
  // --growth: the worst-case fits of 30, 60 and 90 threshold groups and of
  // 1,000, 5,000 and 9,800 historic years (best of three each), with the
  // exponent of the time's growth between successive sizes, and the cost
  // per iterate of one at-site EMA fit of the same record.
  if (argc > 1 && std::strcmp(argv[1], "--growth") == 0) {
    const auto table = [](const char* what, std::initializer_list<int> sizes, auto record) {
      double last_t = 0.0, last_n = 0.0;
      for (const int size : sizes) {
        FitResults res;
        const double t = fit_seconds(record(size), "MGBT", 3, &res);
        const auto [per_iterate, iterates] = ema_iterate_seconds(record(size));
        std::printf("growth, %s %5d: fit %8.1f ms", what, size, t * 1e3);
        if (last_n > 0.0)
          std::printf(" (exponent %.2f from %.0f)", std::log(t / last_t) / std::log(size / last_n), last_n);
        std::printf("; at-site EMA alone %6.2f us per iterate, %d iterates\n", per_iterate * 1e6, iterates);
        last_t = t;
        last_n = size;
      }
    };
    table("threshold groups", {30, 60, 90}, [](int g) { return threshold_groups(g, kWorst); });
    table("historic years  ", {1000, 5000, 9800}, [](int h) { return historic(h, 100, kWorst); });
    return 0;
  }
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // --case NAME: one fit only, for a profiler (historic, groups, mgbt100,
  // mgbt10k: the typical samples; worst-... the worst cases).
  if (argc > 2 && std::strcmp(argv[1], "--case") == 0) {
    std::string name = argv[2];
    const double g = name.rfind("worst-", 0) == 0 ? kWorst : kTypical;
    if (g == kWorst) name = name.substr(6);
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 20240601u;
    const Record rec = name == "historic" ? historic(9800, 100, g, seed)
                       : name == "groups" ? threshold_groups(90, g, seed)
                       : name == "mgbt10k" ? systematic(10000, g, seed)
                                           : systematic(100, g, seed);
    const int case_loops = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    FitResults res;
    const double t = case_loops > 1 ? loop_seconds(rec, "MGBT", case_loops, &res) : fit_seconds(rec, "MGBT", 1, &res);
    std::printf("%s: %.2f ms %s\n", argv[2], t * 1e3, test_summary(res).c_str());
    return 0;
  }
  const int loops = quick ? 20 : 200;
  const int repeats = quick ? 1 : 3;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  FitResults res;
  // Typical samples first, then the worst case of the test. The 100-peak
  // station: twenty normal samples (seeds 1-20), whose test finds 0 low
  // outliers in most and many in a few; the mean and median per analysis
  // and the counts.
  std::vector<double> per_sample;
  std::string counts;
  const int per_seed = std::max(1, loops / 20);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    per_sample.push_back(loop_seconds(systematic(100, kTypical, seed), "MGBT", per_seed, &res));
    counts += (counts.empty() ? "" : " ") + std::to_string(res.low_outliers.nlow);
  }
  double mgbt100 = 0.0;
  for (double t : per_sample) mgbt100 += t / static_cast<double>(per_sample.size());
  std::vector<double> sorted = per_sample;
  std::sort(sorted.begin(), sorted.end());
  std::printf("fit, 100 systematic peaks, MGBT          %9.3f ms per analysis, median %.3f ms (20 normal samples, loops of %d; low outliers: %s)\n",
              mgbt100 * 1e3, 0.5 * (sorted[9] + sorted[10]) * 1e3, per_seed, counts.c_str());
  const Record r100 = systematic(100, kTypical, 1);
  const double none100 = loop_seconds(r100, "NONE", loops);
  std::printf("fit, 100 systematic peaks, no screening  %9.3f ms per analysis (loop of %d)\n",
              none100 * 1e3, loops);
  const Record r10k = systematic(10000, kTypical);
  const double mgbt10k = fit_seconds(r10k, "MGBT", repeats, &res);
  std::printf("fit, 10,000 systematic peaks, MGBT       %9.1f ms %s\n", mgbt10k * 1e3, test_summary(res).c_str());
  FitResults threaded;
  const double mgbt10k_mt = fit_seconds(r10k, "MGBT", repeats, &threaded, cores);
  std::printf("fit, 10,000 systematic peaks, MGBT, test candidates on %d threads %7.1f ms\n", cores,
              mgbt10k_mt * 1e3);
  if (threaded.yp != res.yp || threaded.ci_low != res.ci_low || threaded.ci_high != res.ci_high) {
    std::printf("10,000-peak fit: the threaded test changed the results\n");
    return 1;
  }
  // The limits must bracket the quantiles; a broken build shows here.
  for (int i = 0; i < kNumProbabilities; ++i)
    if (!(res.ci_low[i] < res.yp[i] && res.yp[i] < res.ci_high[i])) {
      std::printf("10,000-peak fit: limits do not bracket quantile %d\n", i);
      return 1;
    }
  std::printf("fit, 10,000 systematic peaks, no screening %7.1f ms\n",
              fit_seconds(r10k, "NONE", repeats) * 1e3);
  std::printf("growth 100 -> 10,000 peaks (MGBT): time ratio %.1f for 100 times the peaks\n",
              mgbt10k / mgbt100);
  {
    const double t = fit_seconds(historic(9800, 100, kTypical, 1), "MGBT", repeats, &res);
    std::printf("fit, 9,800 historic years + 100 peaks    %9.1f ms %s\n", t * 1e3, test_summary(res).c_str());
  }
  {
    const double t = fit_seconds(threshold_groups(90, kTypical, 1), "MGBT", repeats, &res);
    std::printf("fit, 90 threshold groups (900 years + 100) %7.1f ms %s\n", t * 1e3, test_summary(res).c_str());
  }

  std::printf("worst case of the test (log skew -0.2: every candidate a low outlier, its p-value printed):\n");
  const Record w100r = systematic(100, kWorst);
  const double w100 = loop_seconds(w100r, "MGBT", quick ? 2 : 20, &res);
  std::printf("fit, 100 systematic peaks, MGBT          %9.3f ms per analysis %s\n", w100 * 1e3,
              test_summary(res).c_str());
  std::printf("fit, 100 systematic peaks, MGBT, test candidates on %d threads %7.3f ms\n", cores,
              fit_seconds(w100r, "MGBT", quick ? 2 : 20, nullptr, cores) * 1e3);
  const Record w10k = systematic(10000, kWorst);
  {
    const double t = fit_seconds(w10k, "MGBT", 1, &res);
    std::printf("fit, 10,000 systematic peaks, MGBT       %9.1f ms %s\n", t * 1e3, test_summary(res).c_str());
  }
  std::printf("fit, 10,000 systematic peaks, MGBT, test candidates on %d threads %7.1f ms\n", cores,
              fit_seconds(w10k, "MGBT", 1, nullptr, cores) * 1e3);
  // Half the systematic peaks recoded below a threshold: the EMA reaches
  // its cycling correction and writes four console lines per iteration.
  {
    const double t = fit_seconds(historic(9800, 100, kWorst), "MGBT", 1, &res);
    std::printf("fit, 9,800 historic years + 100 peaks    %9.1f ms %s\n", t * 1e3, test_summary(res).c_str());
  }
  {
    const double t = fit_seconds(threshold_groups(90, kWorst), "MGBT", 1, &res);
    std::printf("fit, 90 threshold groups (900 years + 100) %7.1f ms %s\n", t * 1e3, test_summary(res).c_str());
  }
  const double t100 = mgbtp_seconds(100), t1000 = mgbtp_seconds(1000);
  std::printf("mgbtp alone, every p-value in full: n = 100 %.2f ms, n = 1000 %.2f ms (ratio %.1f)\n",
              t100 * 1e3, t1000 * 1e3, t1000 / t100);
  return 0;
}
