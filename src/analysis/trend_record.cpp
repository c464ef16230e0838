/*
 * Picks the exactly known systematic peaks and runs the trend and change-point tests on them.
 * Years and types come from the observations, but flows come from the records, so they are plain
 * flows that the censoring has not altered. record_trend relies on years and flows being parallel
 * and in time order.
 */
#include "analysis/trend_record.h"

#include <algorithm>
#include <vector>

#include "analysis/observations.h"
#include "numerics/trend.h"
#include "support/limits.h"

namespace morvelan {

SystematicPeaks systematic_peaks(const StationSpec& spec, const std::vector<DataRecord>& records,
                                 const ObservationSet& observations) {
  SystematicPeaks peaks;
  const int nyrs = std::clamp(period_length(spec), 0, kMaxYears);
  // Filled in record order, so the last record of a year wins, as in build_observations.
  std::vector<const DataRecord*> last(static_cast<std::size_t>(nyrs), nullptr);
  for (const DataRecord& r : records) {
    const long long offset = static_cast<long long>(r.wy_in) - begyear_value(spec);
    if (offset >= 0 && offset < nyrs) last[static_cast<std::size_t>(offset)] = &r;
  }
  for (int i = 0; i < observations.n(); ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    if (observations.q_type[u] != ObservationType::systematic) continue;
    const long long offset = static_cast<long long>(observations.wy[u]) - begyear_value(spec);
    if (offset < 0 || offset >= nyrs) continue;
    const DataRecord* rec = last[static_cast<std::size_t>(offset)];
    // A peak known only as an interval has no single flow to rank, so its year is left out.
    if (rec == nullptr || rec->ql_in != rec->qu_in) continue;
    peaks.years.push_back(observations.wy[u]);
    peaks.flows.push_back(std::max(rec->ql_in, 0.0));
  }
  return peaks;
}

std::optional<TrendResult> record_trend(const SystematicPeaks& peaks, TaskPool* workers, int threads) {
  const int n = static_cast<int>(peaks.flows.size());
  // Leaving here also spares front(), back() and the medians an empty series, as long as
  // kMinTrendPeaks is positive.
  if (n < kMinTrendPeaks) return std::nullopt;
  TrendResult t;
  t.n = n;
  t.first_year = peaks.years.front();
  t.last_year = peaks.years.back();
  // The flows in ascending order, shared by both rank tests and the median.
  const std::vector<std::size_t> order = value_order(peaks.flows);
  const MannKendallStatistics mk = mann_kendall(peaks.flows, order);
  t.mann_kendall = {mk.s, mk.variance, mk.z, mk.p_value, mk.tau};
  t.sen_slope = sen_slope(peaks.years, peaks.flows, workers, threads);
  // Takes a copy because nth_element reorders it. Afterwards nothing before position m exceeds
  // v[m], so the largest of that part is the lower middle value: 1, 3, 5, 9 gives 0.5 * (3 + 5) =
  // 4.
  const auto median = [](std::vector<double> v) {
    const std::size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
    const double upper = v[m];
    if (v.size() % 2 == 1) return upper;
    return 0.5 * (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m)) + upper);
  };
  // The middle flows read from the order; where a middle flow is zero the
  // selection above decides which of 0 and -0 it is, as it always has.
  const auto median_flow = [&] {
    const std::vector<double>& x = peaks.flows;
    const std::size_t m = x.size() / 2;
    const double upper = x[order[m]];
    const double lower = x.size() % 2 == 1 ? upper : x[order[m - 1]];
    if (upper == 0.0 || lower == 0.0) return median(x);
    return x.size() % 2 == 1 ? upper : 0.5 * (lower + upper);
  };
  const std::vector<double> years(peaks.years.begin(), peaks.years.end());
  // Puts the line through the point of median year and median flow.
  t.sen_intercept = median_flow() - t.sen_slope * median(years);
  const PettittStatistics pt = pettitt(peaks.flows, order);
  // The index counts from 1, hence the subtraction.
  t.pettitt = {pt.k, peaks.years[static_cast<std::size_t>(pt.index - 1)], pt.p_value};
  return t;
}

}  // namespace morvelan
