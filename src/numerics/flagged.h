// The result of a routine that reports its faults by number, as the
// published algorithm it follows numbers them: the value and the fault.
#pragma once

#include <string_view>

namespace morvelan {

struct FlaggedValue {
  double value = 0.0;
  int fault = 0;  // 0: none; else the routine's own code, which its header lists
};

// The message and level with which a SLATEC-style routine reports a fault
// through the error reporter (xerror, called by the routine's caller with
// the fault as the error number).
struct SlatecMessage {
  std::string_view text;
  int level = 0;
};

}  // namespace morvelan
