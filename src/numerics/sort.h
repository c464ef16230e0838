// Ascending sort of values.
#pragma once

#include <span>

namespace morvelan {

// Sorts ascending (IMSL DSVRGN): rb(0..n-1) = ra(0..n-1) in ascending order,
// by the Numerical Recipes heapsort (hpsort). ra and rb may be the same
// storage. n <= 1 only copies.
void sort_ascending(int n, std::span<const double> ra, std::span<double> rb);

}  // namespace morvelan
