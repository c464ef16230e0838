// The program's run: the banner, one specification file or a command file
// of up to 999 names, each station from its specification file to its
// report, and the closing lines.
#pragma once

#include "support/context.h"

namespace morvelan {


// Runs the program with the command line `argv` (only argv[1] is used).
// Returns the exit status: 0 for a normal end (and for -h/--help,
// --version), 1 when a stop ends the run.
int run(Context& ctx, int argc, char** argv);

}  // namespace morvelan
