// Scalar special functions: logarithms of the gamma function, digamma,
// factorials and the machine constants of IEEE double precision.
#pragma once

#include "numerics/flagged.h"

namespace morvelan {

// Two logarithms of the gamma function, one per accuracy contract (the
// computations that carry published single-precision results use the
// first, the others the second):
//
// ln Gamma(x) by Numerical Recipes (first edition, 1986) gammln: six-term
// Lanczos series, gamma = 5, with that edition's coefficients. x > 0;
// absolute error about 2e-10; no checks. (Formerly two copies, dlngam and
// gammln.)
double log_gamma_lanczos(double x);

// ln Gamma(x) in full precision (the C library's lgamma) with the faults of
// AS 245 (Macleod 1989): 1 for x <= 0 and 2 for x >= 1e305, value 0 in both
// cases. (Formerly alngam, and dgamln with SLATEC DGAMLN's fault 1 for
// x <= 0: the same value where both are defined; dgamln had no caller
// beyond the probe.)
FlaggedValue log_gamma(double x);

// Digamma psi(x) (SLATEC DPSI contract, full precision from Boost.Math),
// with DPSI's error number as the fault: 2 x is 0 and 3 x is a negative
// integer (value NaN); 1 x is so near a negative integer that the value
// keeps less than half the digits. Infinite and NaN arguments give infinite
// and NaN values without a fault.
FlaggedValue dpsi(double x);

// The error reporter's message and level of a DPSI fault (for xerror, which
// ends the run for each of them).
SlatecMessage dpsi_message(int fault);

// n! as a double from a table of 0! .. 170!. Outside 0..170: NaN for n < 0,
// +infinity for n > 170 (the factorial overflows).
double dfac(int n);

// Machine constants (netlib/SLATEC IEEE branches).
// d1mach: 1 smallest normal, 2 largest finite, 3 2^-53, 4 2^-52, 5 log10(2).
// i1mach: 1..16 = units, integer and floating-point characteristics.
// They throw std::out_of_range for a bad index (a programming error).
double d1mach(int i);
int i1mach(int i);

}  // namespace morvelan
