// Error reporter of the SLATEC error-handling package (XERROR, XERRWV,
// XERSAV, XERPRT, XERABT) with its default control values: messages are
// counted in a ten-entry table; level -1 warnings print once, level 0
// warnings at most `max_print` times; level 1 (recoverable, made fatal by
// control flag 2) and level 2 (fatal) errors print, write the job-abort
// line and the message summary, and end the run (RunStop, status 1). Each
// message is recorded as a diagnostic of the computation; the table is the
// sink's `reporter` state.
#pragma once

#include <string_view>

#include "support/computation.h"
#include "support/run_stop.h"  // RunStop, which ends the run

namespace morvelan {

void xerror(Computation& ctx, std::string_view msg, int nerr, int level);

}  // namespace morvelan
