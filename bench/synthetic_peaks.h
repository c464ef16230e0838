// Deterministic log10 peaks of the benchmarks: normal deviates (Box-Muller
// on mt19937 from `seed`) through the Wilson-Hilferty transform of skew g,
// mean 3.3, sd 0.3, rounded to 1e-4.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace morvelan::bench {

inline std::vector<double> synthetic_log_peaks(int n, unsigned seed, double g) {
  std::mt19937 gen(seed);
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) {
    const double u1 = (gen() + 1.0) / 4294967297.0, u2 = gen() / 4294967296.0;
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    const double w = g == 0.0 ? z : (2.0 / g) * (std::pow(1.0 + g * z / 6.0 - g * g / 36.0, 3.0) - 1.0);
    y[i] = std::round((3.3 + 0.3 * w) * 1e4) / 1e4;
  }
  return y;
}

}  // namespace morvelan::bench
