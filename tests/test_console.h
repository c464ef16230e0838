// Console for tests: the computation's console text captured in a string
// stream.
#pragma once

#include <sstream>

#include "support/computation.h"

namespace morvelan::test {

struct Console {
  std::ostringstream out;
  Computation ctx{&out};
};

}  // namespace morvelan::test
