// ZEROIN: zero of a function in a bracketing interval by a combination of
// bisection and the secant rule (Dekker 1969; Shampine and Watts 1970, as in
// SLATEC DFZERO), without a separate starting guess.
#include "numerics/dzeroin.h"

#include <algorithm>
#include <cmath>

#include "numerics/special.h"

namespace morvelan {

namespace {

bool same_sign(double u, double v) { return std::signbit(u) == std::signbit(v); }

// Smallest relative tolerance allowed: four units of the machine epsilon.
double relative_floor() {
  static const double er = 4.0 * d1mach(4);
  return er;
}

}  // namespace

ZeroinResult dzeroin(const std::function<double(double)>& f, double b, double c, double re, double ae) {
  const double rw = std::max(re, relative_floor());
  const double aw = ae;

  double a = c;
  double fa = f(a);
  double fb = f(b);
  double fc = fa;
  int kount = 2;
  double fx = std::max(std::fabs(fb), std::fabs(fc));
  double acbs = std::fabs(b - c);  // reference width for the bisection test
  int ic = 0;                      // steps since the width was last halved enough

  for (;;) {
    // Keep b as the best estimate: |f(b)| <= |f(c)|.
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      fa = fb;
      b = c;
      fb = fc;
      c = a;
      fc = fa;
    }

    const double cmb = 0.5 * (c - b);
    const double acmb = std::fabs(cmb);
    const double tol = rw * std::fabs(b) + aw;

    if (acmb <= tol) {
      if (same_sign(fb, fc)) return {b, c, 4};  // converged on an end without a sign change
      if (std::fabs(fb) > fx) return {b, c, 3};  // sign change, but |f| grew: probably a pole
      return {b, c, 1};
    }
    if (fb == 0.0) return {b, c, 2};
    if (kount >= 500) return {b, c, 5};

    // Secant step from a to b, written p/q with p >= 0 to avoid overflow.
    double p = (b - a) * fb;
    double q = fa - fb;
    if (p < 0.0) {
      p = -p;
      q = -q;
    }
    a = b;
    fa = fb;

    bool bisect = false;
    ++ic;
    if (ic >= 4) {
      // Every fourth step the bracket must have shrunk by a factor 8.
      if (8.0 * acmb >= acbs) {
        bisect = true;
      } else {
        ic = 0;
        acbs = acmb;
      }
    }

    if (bisect) {
      b += cmb;
    } else if (p <= std::fabs(q) * tol) {
      b += std::copysign(tol, cmb);  // too small a change: step by tol
    } else if (p >= cmb * q) {
      b += cmb;  // secant point outside (b, (b + c)/2): bisect
    } else {
      b += p / q;
    }

    fb = f(b);
    ++kount;
    if (same_sign(fb, fc)) {
      c = a;
      fc = fa;
    }
  }
}

}  // namespace morvelan
