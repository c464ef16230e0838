// Reference tables for the Pearson Type III tests, computed with mpmath by
// make_reference.py (quadrature and incomplete gamma function at 40-100
// digits); see that script for the methods.
#pragma once

namespace morvelan::p3test {

struct CentralCase {
  double skew, a, b;
  double moments[6];
};
struct RawCase {
  double skew, a, b;
  double moments[6];
};
struct QuantileCase {
  double p, alpha, x;
};
struct P3QuantileCase {
  double p, skew, x, cdf;
};

#include "p3/p3_reference.inc"

}  // namespace morvelan::p3test
