// The multiple Grubbs-Beck test with the full integral only where it is
// printed or decides (mgbtp_decisive) against every p-value in full
// (mgbtp), on random samples of six shapes: normal, heavy-tailed, tied,
// with planted low outliers, skewed, and with a block of equal low values
// and zero flows. Prints the samples compared, any whose count, console or
// printed p-values differ, the estimates made and their largest distance
// from the full integral.
//
//   morvelan-mgbt-check [SEED [SAMPLES]]     (defaults 1 and 600)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "lowout/mgbt.h"
#include "support/computation.h"

int main(int argc, char** argv) {
  using namespace morvelan;
  const unsigned seed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1u;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 600;
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> size(10, 160);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  long differ = 0, estimates = 0, all_low = 0;
  double largest = 0.0;
  for (int s = 0; s < samples; ++s) {
    const int n = size(gen);
    const int shape = s % 6;
    std::vector<double> q(static_cast<std::size_t>(n));
    for (double& v : q) {
      double z = normal(gen);
      if (shape == 1) z /= std::max(0.05, std::fabs(normal(gen)));
      if (shape == 2) z = std::round(2.0 * z) / 2.0;
      if (shape == 3 && uniform(gen) < 0.1) z = -4.0 - 3.0 * uniform(gen);
      if (shape == 4) z = std::log(-std::log(uniform(gen) + 1e-300));
      if (shape == 5 && uniform(gen) < 0.3) z = -1.0;
      v = std::pow(10.0, 3.0 + 0.3 * z);
      if (shape == 5 && uniform(gen) < 0.05) v = 0.0;
    }
    std::ostringstream out_full, out_decisive;
    Computation full(&out_full), decisive(&out_decisive);
    std::vector<double> pf(q.size()), pd(q.size());
    std::vector<char> estimated(q.size());
    const int kf = mgbtp(full, q, n, pf, 1);
    const int kd = mgbtp_decisive(decisive, q, n, pd, 1, [](int k) { return k + 1; }, estimated);
    bool same = kf == kd && out_full.str() == out_decisive.str();
    for (std::size_t k = 0; k < q.size(); ++k) {
      if (estimated[k] == 0) {
        same = same && std::memcmp(&pf[k], &pd[k], sizeof(double)) == 0;
      } else {
        ++estimates;
        largest = std::max(largest, std::fabs(pf[k] - pd[k]));
        same = same && static_cast<int>(k) >= kf + 1;
      }
    }
    if (kf >= n / 2 - 1) ++all_low;
    if (!same) {
      ++differ;
      std::printf("differs: sample %d, %d peaks, shape %d, counts %d and %d\n", s, n, shape, kf, kd);
    }
  }
  std::printf("seed %u: %d samples (%ld with nearly every candidate a low outlier), %ld differ; "
              "%ld estimates, largest distance from the full integral %.3g\n",
              seed, samples, all_low, differ, estimates, largest);
  return differ == 0 ? 0 : 1;
}
