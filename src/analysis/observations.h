// The EMA observations of a station: every year of the period as an
// interval holding the year's peak with its perception threshold, base-10
// logarithms, built from the peak records and the thresholds.
#pragma once

#include <ostream>
#include <vector>

#include "morvelan/types.h"
#include "support/context.h"

namespace morvelan {

// endyear - begyear + 1, clamped to the int range.
int period_length(const StationSpec& spec);

// Lays the records into the years begyear..endyear with their thresholds,
// applies the CLT censoring, writes the input-check notices to the console
// (and returns them in `notices` for the report), censors years whose peak
// lies below the threshold and compacts the years that carry information
// into `obs`. Ends the run when the threshold list is empty or the period
// exceeds 20,000 years.
void build_observations(Context& ctx, const StationSpec& spec, const std::vector<DataRecord>& records,
                        ObservationSet& obs, DataCounts& counts, std::vector<InputNotice>& notices);

// The input-check notice block of a systematic year with a zero or missing
// peak.
void write_input_notice(std::ostream& out, const InputNotice& notice);

}  // namespace morvelan
