// Conversion of a double to int that is defined for every double: the
// value truncated toward zero, saturated at the ends of the int range;
// NaN gives `nan_value`. (A plain static_cast is undefined behaviour for a
// value outside the int range, NaN and infinities included.)
#pragma once

#include <cmath>
#include <limits>

namespace morvelan {

constexpr int saturate_to_int(double v, int nan_value = 0) {
  if (v != v) return nan_value;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace morvelan
