// The summary table of a run: one tab-separated line per station, the
// table a regional study loads.
#pragma once

#include <string>

#include "morvelan/types.h"

namespace morvelan {

// The header line (column names), without the newline.
std::string summary_header();

// The line of an analysed station (status "ok"), without the newline.
std::string summary_line(const std::string& spec_file, const StationResult& result, int warnings);

// The line of a station that stopped: its status is the stop message.
std::string summary_failed_line(const std::string& spec_file, const std::string& message, int warnings);

// A number at full precision: the shortest text that reads back as the same
// double; "nan", "inf", "-inf" for the others.
std::string full_precision(double v);

}  // namespace morvelan
