// Cost of the input warnings: reading a data file of 20,000 Q lines with and
// without a warnings sink, and the peak placement behind the analysis
// warnings for a 20,000-year period with 100 threshold lines. Prints the
// mean time per file over 20 repetitions (after one warm-up pass).
#include <chrono>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/observations.h"
#include "input/data_file.h"
#include "support/computation.h"

using namespace morvelan;

int main() {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> flow(100, 90000);
  std::string text;
  for (int y = 1; y <= 20000; ++y) text += "Q " + std::to_string(y) + " " + std::to_string(flow(rng)) + "\n";
  StationSpec spec;
  spec.begyear = 1;
  spec.endyear = 20000;
  for (int t = 0; t < 100; ++t) spec.thresholds.push_back({1 + t * 200, 200 + t * 200, 0.0, 1e20});

  std::ostringstream console;
  Computation ctx(&console);
  constexpr int kReps = 20;
  for (int pass = 0; pass < 2; ++pass) {
    for (const bool sink : {false, true}) {
      const auto t0 = std::chrono::steady_clock::now();
      std::vector<DataRecord> records;
      std::size_t nwarn = 0;
      for (int k = 0; k < kReps; ++k) {
        std::vector<Warning> w;
        std::istringstream d(text);
        read_data_file(ctx, d, "bench.txt", records, sink ? &w : nullptr);
        nwarn += w.size();
      }
      const auto t1 = std::chrono::steady_clock::now();
      std::size_t placed = 0;
      if (sink)
        for (int k = 0; k < kReps; ++k) placed += place_peaks(spec, records).uncovered.size();
      const auto t2 = std::chrono::steady_clock::now();
      if (pass == 0) continue;
      const double read_ms = std::chrono::duration<double, std::milli>(t1 - t0).count() / kReps;
      std::cout << "data file of 20000 Q lines, " << (sink ? "with" : "without") << " warnings: " << read_ms
                << " ms per file (" << nwarn / kReps << " warnings)\n";
      if (sink) {
        const double place_ms = std::chrono::duration<double, std::milli>(t2 - t1).count() / kReps;
        std::cout << "peak placement, 20000 years, 100 thresholds: " << place_ms << " ms (" << placed / kReps
                  << " uncovered)\n";
      }
    }
  }
}
