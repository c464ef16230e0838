// The three descriptions of a Pearson Type III distribution: moments,
// parameters and non-central moments, each exactly three doubles in order.
#pragma once

namespace morvelan {

// Mean, variance (not the standard deviation) and skew coefficient.
struct P3Moments {
  double mean = 0.0;
  double variance = 0.0;
  double skew = 0.0;
};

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
