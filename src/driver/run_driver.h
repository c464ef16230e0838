// The program's run: the banner, one specification file or a command file
// of up to 999 names, each station from its specification file to its
// report, and the closing lines.
#pragma once

#include <ostream>

#include "support/context.h"

namespace morvelan {

// What the run writes besides the console: standard error (warnings, the
// files written, failures, progress), and whether it is a terminal (the
// progress line is drawn only there).
struct RunEnv {
  std::ostream& err;
  bool err_is_terminal = false;
};

// Runs the program with the command line `argv`. Returns the exit status:
// 0 for a normal end (and for --help, --version), 1 when a stop ends the
// run or, with --keep-going, when a station failed.
int run(Context& ctx, int argc, char** argv, const RunEnv& env);

// The same with standard error as `err`, not a terminal.
int run(Context& ctx, int argc, char** argv);

}  // namespace morvelan
