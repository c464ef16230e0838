// Conversions between the three descriptions of a Pearson Type III
// distribution: central moments (mean, variance, skew), parameters
// (tau, alpha, beta) and non-central moments (E[X], E[X^2], E[X^3]).
#pragma once

#include "p3/p3types.h"

namespace morvelan {

// Central moments to parameters (formerly m2p): alpha = 4/G^2,
// beta = sqrt(V/alpha) (negative when G < 0; a skew of -0.0 gives +beta),
// tau = M - alpha*beta. At G = 0 the parameters are not finite.
void moments_to_parameters(const P3Moments& m, P3Params& p);

// Parameters to central moments (formerly p2m): M = alpha*beta + tau,
// V = alpha*beta^2, G = 2/sqrt(alpha) (negative for beta < 0).
void parameters_to_moments(const P3Params& p, P3Moments& m);

// Central to non-central moments (formerly m2mn).
void moments_to_raw(const P3Moments& m, RawMoments& mn);

// Non-central to central moments (formerly mn2m).
void raw_to_moments(const RawMoments& mn, P3Moments& m);

// Parameters to non-central moments (formerly p2mn).
void parameters_to_raw(const P3Params& p, RawMoments& mn);

// Non-central moments to parameters (formerly mn2p).
void raw_to_parameters(const RawMoments& mn, P3Params& p);

}  // namespace morvelan
