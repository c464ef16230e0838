// Checked end of an output file: a file whose write, flush or close failed
// (full disk, quota, I/O error) ends the station with a message naming the
// file and the system's reason, and the incomplete file is removed.
#pragma once

#include <string_view>

#include "driver/out_file.h"
#include "support/context.h"

namespace morvelan {

// Ends the run (RunStop, status 1) when `file` has failed: writes
// " Error writing <what> <name>: <reason>" to the console, then closes the
// file and removes it if this run created it. Does nothing otherwise.
void stop_if_output_failed(Context& ctx, OutFile& file, std::string_view what);

// Flushes and closes `file` (when open), then checks it as
// stop_if_output_failed.
void finish_output(Context& ctx, OutFile& file, std::string_view what);

// The end of a station's files: flushes the CSV file (which stays open for
// later stations) when there is one, closes the report, then writes one
// message for each file that failed, removes it, and ends the run when any
// did.
void finish_station_outputs(Context& ctx, OutFile& report, OutFile* csv);

}  // namespace morvelan
