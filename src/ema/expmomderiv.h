// Derivatives of the conditional moments of a truncated Pearson Type III
// distribution with respect to its non-central moments.
#pragma once

#include "support/computation.h"
#include "numerics/matrix.h"
#include "p3/p3types.h"

namespace morvelan {

struct Mp3Memo;

// jac(k, j) = d E[X^k | lower < X < upper] / d m_j, k, j = 1..3 (column-major,
// element (k-1) + 3*(j-1)), at the distribution with parameters parms; the
// limits may be +-1e19 standing for infinity. Computed from the truncated
// moments about the mean by 5-point central differences in (mean, variance,
// skew) and the exact chain rule to the non-central moments.
// With a memo the truncated moments take the values of bounds they share
// from it (the same doubles): the derivatives at many thresholds of one
// distribution share the stencil's infinite bound.
void expmomderiv(Computation& ctx, const P3Params& parms, double lower, double upper, Mat3& jac,
                 Mp3Memo* memo = nullptr);

// jac(i, j) = d parameter i (tau, alpha, beta) / d m_j at the non-central
// moments of parms (closed form).
void dpdm(const P3Params& parms, Mat3& jac);

}  // namespace morvelan
