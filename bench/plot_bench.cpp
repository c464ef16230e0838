// Benchmark of the frequency plot: time to build the drawing model and to
// render each format, and the file sizes, for synthetic stations of 5, 100,
// 1,000 and 10,000 peaks (log-normal, six decades of range at the largest).
//
//   plot-bench [DIR]   with DIR, also writes bench-N.png there for review
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "plot/model.h"
#include "plot/plot.h"

namespace {

using namespace morvelan::plot;

constexpr double kAeps[kPlotRows] = {0.995, 0.99, 0.95, 0.9,  0.8,  0.6667, 0.5,  0.4292,
                                     0.2,   0.1,  0.04, 0.02, 0.01, 0.005,  0.002};

PlotData station(int n) {
  PlotData d;
  d.station = "Synthetic station, " + std::to_string(n) + " peaks";
  d.mean = 3.0;
  d.sd = n >= 10000 ? 0.8 : 0.3;
  d.skew = 0.0;
  for (std::size_t i = 0; i < kPlotRows; ++i) {
    const double z = axis_normal_quantile(1.0 - kAeps[i]);
    const double w = (0.05 + 0.03 * z * z) * (n < 20 ? 3.0 : 1.0);
    d.rows[i] = {kAeps[i], std::pow(10.0, d.mean + d.sd * z), std::pow(10.0, d.mean + d.sd * z - w),
                 std::pow(10.0, d.mean + d.sd * z + w)};
  }
  for (int k = 1; k <= n; ++k) {
    const double pp = static_cast<double>(k) / (n + 1);
    const double q = std::pow(10.0, d.mean + d.sd * axis_normal_quantile(pp) + 0.05 * std::sin(7.0 * k));
    // Years in a scrambled order, as a record is not sorted by size.
    const int year = 1000 + static_cast<int>((static_cast<long long>(k) * 7919) % n);
    d.sorted.push_back({year, 1.0 - pp, q, q, ObsKind::systematic});
    d.years.push_back({year, q, q, 1e-99, 1e99, ObsKind::systematic});
  }
  return d;
}

template <class F>
double seconds(F&& f, int reps) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "";
  std::printf("%8s %10s %10s %10s %10s %10s %10s %10s\n", "peaks", "model ms", "svg ms", "png ms", "pdf ms",
              "svg KiB", "png KiB", "pdf KiB");
  for (const int n : {5, 100, 1000, 10000}) {
    const PlotData d = station(n);
    const int reps = n >= 10000 ? 3 : 10;
    const double tm = seconds([&] { (void)build_model(d); }, reps);
    double t[3];
    std::size_t size[3];
    const Format fs[3] = {Format::svg, Format::png, Format::pdf};
    for (int i = 0; i < 3; ++i) {
      size[i] = plot_bytes(d, fs[i]).size();
      t[i] = seconds([&] { (void)plot_bytes(d, fs[i]); }, reps);
    }
    std::printf("%8d %10.2f %10.2f %10.2f %10.2f %10.1f %10.1f %10.1f\n", n, 1e3 * tm, 1e3 * t[0], 1e3 * t[1],
                1e3 * t[2], size[0] / 1024.0, size[1] / 1024.0, size[2] / 1024.0);
    if (!dir.empty()) {
      const std::string path = dir + "/bench-" + std::to_string(n) + ".png";
      std::remove(path.c_str());
      if (const std::string err = write_plot(d, Format::png, path); !err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
    }
  }
  return 0;
}
