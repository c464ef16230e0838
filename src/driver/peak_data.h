// The peak data file (Q and QINT lines) and its conversion into the EMA
// observations: every year of the period as an interval holding the year's
// peak with its perception threshold, base-10 logarithms.
#pragma once

#include <istream>
#include <ostream>
#include <string_view>
#include <vector>

#include "driver/station_spec.h"
#include "ema/ema_types.h"
#include "numerics/context.h"

namespace morvelan {

inline constexpr int kMaxDataRecords = 20000;
inline constexpr int kMaxYears = 20000;

// One Q or QINT line: water year and the bounds of its peak (flow units).
struct DataRecord {
  int wy_in = 0;
  double ql_in = 0.0;
  double qu_in = 0.0;
};

// The counts the report prints, all zero at the start of a station.
struct DataCounts {
  int data_lines = 0;      // every line of the data file
  int nyrs = 0;            // length of the period
  int n = 0;               // observations kept
  int peaks = 0;           // records inside the period (duplicates counted)
  int peaks_not_used = 0;  // records outside the period
  int systematic = 0;
  int historic = 0;
  int uncensored = 0;      // kept observations with ql == qu
  int interval = 0;        // kept observations with ql != qu
  int left_censored = 0;   // ql < tl
  int right_censored = 0;  // qu > tu
  double cltq = -99.0;     // censoring threshold of the CLT option, log10
};

// Reads the Q and QINT records of a data file. Every line counts in the
// returned line count. A value that cannot be read, a line with too few
// values or more than 20,000 records end the run with a message naming the
// file and line.
int read_data_file(Context& ctx, std::istream& in, std::string_view file_name, std::vector<DataRecord>& records);

// Lays the records into the years begyear..endyear with their thresholds,
// applies the CLT censoring, writes the input-check notices (console first,
// then `report`), censors years whose peak lies below the threshold and
// compacts the years that carry information into `obs`. Ends the run when
// the threshold list is empty or the period exceeds 20,000 years.
void build_observations(Context& ctx, const StationSpec& spec, const std::vector<DataRecord>& records,
                        std::ostream& report, ObservationSet& obs, DataCounts& counts);

}  // namespace morvelan
