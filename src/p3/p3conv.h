// Conversions between the three descriptions of a Pearson Type III
// distribution: central moments (mean, variance, skew), parameters
// (tau, alpha, beta) and non-central moments (E[X], E[X^2], E[X^3]).
#pragma once

#include "p3/p3types.h"

namespace morvelan {

// alpha = 4/G^2, beta = sqrt(V/alpha) (negative when G < 0; a skew of -0.0
// gives +beta), tau = M - alpha*beta. At G = 0 the parameters are not finite.
void m2p(const P3Moments& m, P3Params& p);

// M = alpha*beta + tau, V = alpha*beta^2, G = 2/sqrt(alpha) (negative for beta < 0).
void p2m(const P3Params& p, P3Moments& m);

// Central to non-central moments.
void m2mn(const P3Moments& m, RawMoments& mn);

// Non-central to central moments.
void mn2m(const RawMoments& mn, P3Moments& m);

// Parameters to non-central moments.
void p2mn(const P3Params& p, RawMoments& mn);

// Non-central moments to parameters.
void mn2p(const RawMoments& mn, P3Params& p);

}  // namespace morvelan
