// The text report of a station: input summary, low-outlier screening,
// fitted moments, frequency table, perception thresholds, the data as the
// fit saw them and the observations sorted by size with their plotting
// positions and fitted flows. The CSV records are written alongside when the
// station asked for a CSV file.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "driver/peak_data.h"
#include "driver/station.h"
#include "driver/station_spec.h"
#include "ema/ema_types.h"
#include "lowout/lowout_state.h"
#include "numerics/context.h"

namespace morvelan {

// Everything the report reads; nothing of it is changed.
struct ReportInput {
  std::string_view spec_name;  // 80 characters, blank-padded
  const StationSpec& spec;
  const DataCounts& counts;
  const ObservationSet& obs;  // wy and q_type of the compacted observations
  const FitResults& fit;
  const LowOutlierState& lowout;
  const SkewMseMethods& methods;
};

// Writes the report (after the input-check notices already in the file) to
// `report` and, when `csv` is not null, the CSV records to `csv`.
void write_report(Context& ctx, const ReportInput& in, std::ostream& report, std::ostream* csv);

// The station's report and CSV records, to the streams of `station`.
void write_report(Context& ctx, RunState& state, StationRun& station, const FitResults& fit);

// The row flags of the data representation: lprint[i] (row shown) and
// lprnt2[i] (listed among the sorted observations) for the n screened
// observations ql, qu, tl, tu (log10) of the years wy.
void report_row_flags(int n, std::span<const double> ql, std::span<const double> qu,
                      std::span<const double> tl, std::span<const double> tu,
                      std::span<const int> wy, std::span<int> lprint, std::span<int> lprnt2);

}  // namespace morvelan
