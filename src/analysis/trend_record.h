// The trend and change-point tests of a station's systematic record.
#pragma once

#include <optional>
#include <vector>

#include "morvelan/types.h"
#include "support/task_pool.h"

namespace morvelan {

// Fewest peaks on which the tests are made.
inline constexpr int kMinTrendPeaks = 10;

// The systematic record as the tests see it: the water years (ascending) of
// the observations that are systematic and hold a point peak in the
// records (the last record of a year, as the observations keep it), and
// their recorded flows (a negative flow is read as zero, as for the fit).
struct SystematicPeaks {
  std::vector<int> years;
  std::vector<double> flows;
};
SystematicPeaks systematic_peaks(const StationSpec& spec, const std::vector<DataRecord>& records,
                                 const ObservationSet& observations);

// Mann-Kendall test, Sen's slope and Pettitt's test of the peaks; none for
// fewer than kMinTrendPeaks. Sen's slope of a long record on up to
// `threads` threads (workers of `workers` when given).
std::optional<TrendResult> record_trend(const SystematicPeaks& peaks, TaskPool* workers = nullptr, int threads = 1);

}  // namespace morvelan
