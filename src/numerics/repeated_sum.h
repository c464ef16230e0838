// Repeated addition of one value with the rounding of each step.
#pragma once

#include <cstdint>

namespace morvelan {

// The double that `for (k = 0; k < count; ++k) s += v;` leaves in s (IEEE
// double, round to nearest even), in a few operations per binade of s
// instead of one addition per step: while s stays within one binade
// [2^e, 2^(e+1)) each addition adds v rounded to a multiple of the spacing
// there, the same amount every time; when v lies exactly half-way between
// two multiples each step rounds to the even neighbour, again the same
// amount once s / spacing is even. Steps leaving the binade, and sums near
// zero or not finite, are taken one addition at a time. count <= 0 returns s.
double add_repeated(double s, double v, std::int64_t count);

}  // namespace morvelan
