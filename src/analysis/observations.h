// The EMA observations of a station: every year of the period as an
// interval holding the year's peak with its perception threshold, base-10
// logarithms, built from the peak records and the thresholds.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "morvelan/types.h"
#include "support/computation.h"

namespace morvelan {

// endyear - begyear + 1, clamped to the int range.
int period_length(const StationSpec& spec);

// The settings as the computation takes them: a year that is not given is
// -99 (kUnsetYear), a gage base or low-outlier threshold that is not given
// the flow floor 1e-99, a regional value that is not given 1e-99 and its
// standard error the root of that.
int begyear_value(const StationSpec& spec);
int endyear_value(const StationSpec& spec);
double gagebase_value(const StationSpec& spec);
double lothresh_value(const StationSpec& spec);
double genskew_value(const StationSpec& spec);
double skewmse_value(const StationSpec& spec);
double skewsd_value(const StationSpec& spec);

// Lays the records into the years begyear..endyear with their thresholds,
// applies the CLT censoring, writes the input-check notices to the console
// (and returns them in `notices` for the report), censors years whose peak
// lies below the threshold and compacts the years that carry information
// into `obs`. Ends the run when the threshold list is empty or the period
// exceeds 20,000 years.
void build_observations(Computation& ctx, const StationSpec& spec, const std::vector<DataRecord>& records,
                        ObservationSet& obs, DataCounts& counts, std::vector<InputNotice>& notices);

// Where the peak records fall, for the warnings on the input: the water
// years (ascending, each once) of the peaks outside begyear..endyear, of
// the peaks inside the period in years that no perception threshold covers
// (they are dropped), and of the historic peaks below their year's
// perception threshold (they become censored years); of a year with several
// records the last one counts, as for the observations.
struct PeakPlacement {
  std::vector<int> outside_period;
  std::vector<int> uncovered;
  std::vector<int> below_threshold;
};
PeakPlacement place_peaks(const StationSpec& spec, const std::vector<DataRecord>& records);

// The warnings of a placement, naming `file` (the specification file, where
// BEGYEAR, ENDYEAR and THRESHOLD are mended).
std::vector<Warning> placement_warnings(std::string_view file, const StationSpec& spec, const PeakPlacement& p);

// The years (ascending, distinct) as runs: "1950-1960, 1965, 1970, 1971";
// at most `shown` runs, then ", ...".
std::string year_list(const std::vector<int>& years, std::size_t shown = 5);

// The input-check notice block of a systematic year with a zero or missing
// peak.
void write_input_notice(std::ostream& out, const InputNotice& notice);

}  // namespace morvelan
