// What one station's processing hands from the readers to the fit and the
// report, and the records that live for the whole run.
#pragma once

#include <string>
#include <vector>

#include "driver/out_file.h"
#include "driver/peak_data.h"
#include "driver/station_spec.h"
#include "ema/ema_types.h"
#include "lowout/lowout_state.h"
#include "numerics/context.h"

namespace morvelan {

// Records that live for the whole run.
struct RunState {
  LowOutlierState lowout;
  SkewMseMethods skew_methods;
  CsvOutput csv;  // the latest CSV file; stays open until replaced or the run ends
};

// One station, from its specification file to its report.
struct StationRun {
  std::string spec_name;    // specification-file name, 80 characters, blank-padded
  StationSpec spec;         // with the derived values
  std::vector<DataRecord> records;
  ObservationSet obs;       // compacted observations, log10
  DataCounts counts;
  OutFile report;           // the station's text report
  std::string report_name;  // trimmed
  std::ostream* csv = nullptr;  // the CSV stream when the station asked for one
  std::string csv_name;         // trimmed; empty without CSV
  FitResults fit;
};

// The fit and the report of a station whose observations are built.
void fit_and_report(Context& ctx, RunState& state, StationRun& station);

}  // namespace morvelan
