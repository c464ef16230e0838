// Threshold groups of the EMA moment covariance and the skew MSE.
#pragma once

#include <array>

#include "morvelan/types.h"
#include "p3/p3types.h"
#include "support/limits.h"

namespace morvelan {

// Distinct (lower, upper) perception-threshold pairs, log10, in order of
// first occurrence; n2[g] counts the observations of group g and n2[nt]
// holds the total. At most 99 groups.
struct ThresholdGroups {
  static constexpr int kCapacity = 100;
  int nt = 0;
  std::array<double, kCapacity> n2{};
  std::array<double, kCapacity> tl2{};
  std::array<double, kCapacity> tu2{};
};

}  // namespace morvelan
