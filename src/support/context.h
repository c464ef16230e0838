// The driver's run context: the console it writes its own lines to and
// reads from, and the computation (diagnostics sink, memo, pool) it hands
// down to the analysis. The layers below the driver take the Computation
// alone.
#pragma once

#include <iosfwd>

#include "morvelan/types.h"
#include "support/computation.h"
#include "support/run_stop.h"  // RunStop, which most users of a context can throw

namespace morvelan {

struct Context : Computation {
  Context(std::ostream& o, std::istream& i) : Computation(&o), out(o), in(i) {}
  std::ostream& out;  // the console (standard output in production)
  std::istream& in;   // console input (standard input in production)
};

}  // namespace morvelan
