// ZEROIN bracketing zero finder (Dekker's method with the safeguards of
// Shampine and Watts, as in SLATEC DFZERO, without a starting guess).
#pragma once

#include <functional>

namespace morvelan {

// The outcome of a search: b the estimate of the zero, c the other end of
// the final bracket, and iflag how the search ended:
// 1 converged (sign change, |f(b)| not larger than at the ends);
// 2 f(b) is exactly 0; 3 converged on a sign change where |f(b)| grew
// beyond max(|f(b0)|, |f(c0)|) (probably a pole); 4 converged without a
// sign change (no zero bracketed); 5 more than 500 evaluations needed.
struct ZeroinResult {
  double b = 0.0;
  double c = 0.0;
  int iflag = 0;
};

// b and c bracket a zero of f (f is evaluated at c first, then at b).
// Convergence when |c - b| / 2 <= max(re, 4 * machine epsilon) * |b| + ae.
ZeroinResult dzeroin(const std::function<double(double)>& f, double b, double c, double re, double ae);

}  // namespace morvelan
