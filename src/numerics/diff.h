// Numerical differentiation of a function of one variable by adaptive
// extrapolated finite differences (Ridders' method), with every function
// evaluation kept inside [xmin, xmax].
#pragma once

#include <functional>

namespace morvelan {

// Derivative of order iord (1, 2 or 3) of f at x0.
// eps > 0: absolute accuracy requested; eps < 0: accuracy relative to
// |deriv|; eps = 0: best estimate, no target.
// acc: absolute accuracy of the function values if known; 0: estimated
// internally; < 0: -acc is taken as the minimum relative accuracy.
// ifail: 0 success; 1 the estimate misses a non-zero eps (deriv and error
// are still returned); 2 invalid input (iord outside 1..3, xmax <= xmin, or
// x0 outside [xmin, xmax]) -- f is not evaluated; 3 the interval is too
// small for the step sizes needed.
void diff(int iord, double x0, double xmin, double xmax,
          const std::function<double(double)>& f, double eps, double acc, double& deriv,
          double& error, int& ifail);

}  // namespace morvelan
