// One fuzz input run through a whole station in-process: the input is split
// into a specification file and a data file, read, screened, fitted and
// reported into string streams. No file is opened or created.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "morvelan/types.h"

namespace morvelan::fuzz {

// The line that separates the specification file (before it) from the data
// file (after it) in one input; without it the whole input is the
// specification file and the data file is empty.
inline constexpr std::string_view kDataSeparator = "%%DATA\n";

struct StationOutcome {
  bool stopped = false;  // a stop (RunStop) ended the station
  std::string console, report, csv;
  std::optional<StationResult> result;  // when the station was analysed
};

// Runs the station of `input`. A station with more than
// `max_fit_observations` observations stops after building them (the
// fuzzer's time budget: a fit of thousands of censored years takes seconds
// under the sanitizers; long records are the benchmarks' business).
StationOutcome run_station_text(std::string_view input, int max_fit_observations = 1 << 30);

}  // namespace morvelan::fuzz
