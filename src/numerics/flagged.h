// The result of a routine that reports its faults by number, as the
// published algorithm it follows numbers them: the value and the fault.
#pragma once

namespace morvelan {

struct FlaggedValue {
  double value = 0.0;
  int fault = 0;  // 0: none; else the routine's own code, which its header lists
};

}  // namespace morvelan
