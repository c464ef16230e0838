// The one way a routine ends the run of a station: its line is recorded as
// a diagnostic (the console shows it), then RunStop carries it (or a shorter
// description) up to the driver, which catches it once per station.
#pragma once

#include <initializer_list>
#include <string>

#include "support/console.h"
#include "support/computation.h"
#include "support/run_stop.h"

namespace morvelan {

// Writes the console line of `items` and throws RunStop with that text.
[[noreturn]] void stop_run(Computation& ctx, std::initializer_list<ConsoleItem> items);

// Writes the console line of `items` and throws RunStop with `what`.
[[noreturn]] void stop_run(Computation& ctx, std::initializer_list<ConsoleItem> items, std::string what);

// Same, the stop carrying `hint`: what to change in the specification file,
// which the program prints on a line of its own after the message.
[[noreturn]] void stop_run(Computation& ctx, std::initializer_list<ConsoleItem> items, std::string what,
                           std::string hint);

}  // namespace morvelan
