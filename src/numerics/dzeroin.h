// ZEROIN bracketing zero finder (Dekker's method with the safeguards of
// Shampine and Watts, as in SLATEC DFZERO, without a starting guess).
#pragma once

#include <functional>

namespace morvelan {

// On entry b and c bracket a zero of f.  On return b is the estimate of the
// zero and c the other end of the final bracket.  Convergence when
// |c - b| / 2 <= max(re, 4 * machine epsilon) * |b| + ae.
// iflag: 1 converged (sign change, |f(b)| not larger than at the ends);
// 2 f(b) is exactly 0; 3 converged on a sign change where |f(b)| grew
// beyond max(|f(b0)|, |f(c0)|) (probably a pole); 4 converged without a
// sign change (no zero bracketed); 5 more than 500 evaluations needed.
void dzeroin(const std::function<double(double)>& f, double& b, double& c, double re,
             double ae, int& iflag);

}  // namespace morvelan
