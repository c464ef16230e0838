// The Wilson-Hilferty transformation between a standardised Pearson Type III
// variate and a standard normal deviate, and the weight with which every
// Pearson Type III function blends it with the exact gamma computation near
// zero skew.
#pragma once

namespace morvelan {

// 1 for |g| <= 0.0007 (single precision), 0 from just above 0.001, a cosine
// taper between. A skew that is not a number gives 1.
double wh_weight(double g);

// Standardised P3 variate x = (X - M)/sqrt(V) to the normal deviate z by the
// Wilson-Hilferty (1931) cube-root transformation (formerly whlp2z).
// Within 1e-5 of zero skew it is evaluated in a form without cancellation,
// to a few units of the last place, and equals x at g = 0 and in the limit.
double wilson_hilferty_z(double x, double g);

// Normal deviate z to the standardised P3 variate, the frequency factor K
// of the Wilson-Hilferty approximation (formerly whz2lp; the inverse of
// wilson_hilferty_z while 1 + g*x/2 > 0). Within 1e-5 of zero skew it is the
// cubic expanded in powers of g, accurate to a few units of the last place
// and equal to z at g = 0 and in the limit.
double wilson_hilferty_k(double z, double g);

}  // namespace morvelan
