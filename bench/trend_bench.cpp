// Benchmark of the trend tests of a systematic record: time of the
// Mann-Kendall test, Sen's slope and Pettitt's test for records of 50 to
// 20,000 peaks (the largest period a station may have) and of 100,000 (the
// growth beyond), with the peak memory that Sen's slope holds (every slope
// up to 256 peaks, the slopes in the last bracket of the median above).
//
//   trend-bench          the table
//   trend-bench ties N   Sen's slope of N peaks of which nine in ten are zero
//                        (for the peak memory: /usr/bin/time -v)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "numerics/trend.h"

int main(int argc, char** argv) {
  using clock = std::chrono::steady_clock;
  if (argc == 3 && std::string(argv[1]) == "ties") {
    const std::size_t n = std::stoul(argv[2]);
    std::vector<int> t(n);
    std::vector<double> x(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      t[i] = 1000 + static_cast<int>(i);
      if (i % 10 == 0) x[i] = 100.0 + static_cast<double>((i * 7919) % 1000);
    }
    const auto a = clock::now();
    const double s = morvelan::sen_slope(t, x);
    std::printf("%zu peaks, 90 %% zero: slope %g in %.1f ms\n", n, s,
                std::chrono::duration<double, std::milli>(clock::now() - a).count());
    return 0;
  }
  std::printf("%8s %14s %14s %14s\n", "peaks", "mann_kendall", "sen_slope", "pettitt");
  for (const std::size_t n : {50, 100, 200, 1000, 1449, 1500, 5000, 10000, 20000, 100000}) {
    std::vector<int> t(n);
    std::vector<double> x(n);
    unsigned s = 12345u;
    for (std::size_t i = 0; i < n; ++i) {
      s = s * 1103515245u + 12345u;
      t[i] = 1000 + static_cast<int>(i);
      x[i] = std::round(1000.0 * std::exp(0.5 * ((s >> 8) % 10000) / 2500.0)) + 0.1 * static_cast<double>(i);
    }
    const int reps = n <= 1000 ? 200 : n <= 10000 ? 5 : 1;
    double sink = 0.0;
    auto time = [&](auto&& f) {
      const auto a = clock::now();
      for (int r = 0; r < reps; ++r) sink += f();
      return std::chrono::duration<double, std::milli>(clock::now() - a).count() / reps;
    };
    const double mk = time([&] { return static_cast<double>(morvelan::mann_kendall(x).s); });
    const double sen = time([&] { return morvelan::sen_slope(t, x); });
    const double pt = time([&] { return static_cast<double>(morvelan::pettitt(x).k); });
    std::printf("%8zu %11.3f ms %11.3f ms %11.3f ms%s\n", n, mk, sen, pt, sink == 0.123 ? "*" : "");
  }
  return 0;
}
