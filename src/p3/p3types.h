// The three descriptions of a Pearson Type III distribution: moments,
// parameters and non-central moments, each exactly three doubles in order.
#pragma once

#include "morvelan/types.h"

namespace morvelan {

// P3Moments (mean, variance, skew) is one of the value types of the
// analysis (morvelan/types.h).


// Location tau, shape alpha (> 0) and signed scale beta: X = tau + beta*Y,
// Y standard gamma with shape alpha.
struct P3Params {
  double tau = 0.0;
  double alpha = 0.0;
  double beta = 0.0;
};

// Non-central moments E[X], E[X^2], E[X^3].
struct RawMoments {
  double m1 = 0.0;
  double m2 = 0.0;
  double m3 = 0.0;
};

}  // namespace morvelan
