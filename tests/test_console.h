// Console for tests: output captured in a string stream, input from a
// string stream (empty unless a test fills it).
#pragma once

#include <sstream>

#include "support/context.h"

namespace morvelan::test {

struct Console {
  std::ostringstream out;
  std::istringstream in;
  Context ctx{out, in};
};

}  // namespace morvelan::test
