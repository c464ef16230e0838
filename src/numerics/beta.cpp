// Beta distribution routines.
//
// betain: Applied Statistics algorithm AS 63 (Majumder and Bhattacharjee
// 1973), the incomplete beta ratio by Soper's reduction formula, used by the
// noncentral t series of AS 243.
//
// cdfbet / cumbet / beta_inc follow the calling conventions of DCDFLIB
// (Brown, Lovato and Russell).  The incomplete beta ratio and its inverse
// are taken from Boost.Math (ibeta, ibetac, ibeta_inv, ibetac_inv), which
// are accurate to full double precision -- well inside the tolerances of
// DCDFLIB's bracketing search (1e-10 absolute, 1e-8 relative on x).  As in
// DCDFLIB, the quantile is solved on the complement when p > q, so that
// quantiles near 1 keep their relative accuracy in y = 1 - x.
#include "numerics/beta.h"

#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

#include "support/console.h"
#include "numerics/math_policy.h"
#include "numerics/saturate.h"

namespace morvelan {

namespace {

// Errors are handled by the validation below; the library must never throw
// or print, and double arithmetic is kept for speed in the quadrature
// integrands that call the quantile.
using BetaPolicy = QuietMathPolicy<boost::math::policies::promote_double<false>>;

// Consistency tolerance for p + q = 1 and x + y = 1: three units of the
// machine epsilon 2^-52.
constexpr double kSumTol = 3.0 * std::numeric_limits<double>::epsilon();

// AS 63 series guards: a term beyond this size, or this many terms, means
// the series is not converging.
constexpr double kBetainHuge = 1.0e300;
constexpr double kBetainMaxTerms = 1.0e8;

void fatal_message(Context& ctx, const char* what) {
  ctx.out << "\n" << "CDFBET - Fatal error!" << "\n" << what << "\n";
}

}  // namespace

double betain(double x, double p, double q, double beta, int& ifault) {
  constexpr double acu = 1.0e-15;
  double value = x;

  // Domain checks, NaN and infinite shape parameters included (the series
  // would not terminate for them).
  ifault = 1;
  if (!(p > 0.0 && q > 0.0 && std::isfinite(p) && std::isfinite(q))) return value;
  ifault = 2;
  if (!(x >= 0.0 && x <= 1.0)) return value;
  ifault = 0;
  if (x == 0.0 || x == 1.0) return value;

  // Work in the tail where the series converges fastest.
  double psq = p + q;
  double cx = 1.0 - x;
  double xx, pp, qq;
  bool swapped;
  if (p < psq * x) {
    xx = cx;
    cx = x;
    pp = q;
    qq = p;
    swapped = true;
  } else {
    xx = x;
    pp = p;
    qq = q;
    swapped = false;
  }

  double term = 1.0;
  double ai = 1.0;
  value = 1.0;
  // Number of terms of the finite part; saturated for shape parameters
  // beyond the int range (the series has converged long before).
  int ns = saturate_to_int(qq + cx * psq);

  // Soper's reduction: while ns >= 0 the factors (qq - ai) terminate the
  // finite part; afterwards the series continues in xx alone.
  double rx = xx / cx;
  double temp = qq - ai;
  if (ns == 0) rx = xx;
  for (;;) {
    term = term * temp * rx / (pp + ai);
    value += term;
    const double aterm = std::fabs(term);
    if (aterm <= acu && aterm <= acu * value) break;
    if (!(aterm <= kBetainHuge) || ai >= kBetainMaxTerms) {
      // Shape parameters so large that the terms neither shrink nor stay
      // finite (far outside any use of the routine): no value.
      ifault = 3;
      return std::numeric_limits<double>::quiet_NaN();
    }
    ai += 1.0;
    --ns;
    if (ns >= 0) {
      temp = qq - ai;
      if (ns == 0) rx = xx;
    } else {
      temp = psq;
      psq += 1.0;
    }
  }

  value = value * std::exp(pp * std::log(xx) + (qq - 1.0) * std::log(cx) - beta) / pp;
  if (swapped) value = 1.0 - value;
  return value;
}

void beta_inc(Context& ctx, double a, double b, double x, double y, double& w, double& w1,
              int& ierr) {
  w = 0.0;
  w1 = 0.0;
  ierr = 0;
  if (a < 0.0 || b < 0.0) {
    ierr = 1;
  } else if (a == 0.0 && b == 0.0) {
    ierr = 2;
  } else if (x < 0.0 || x > 1.0) {
    ierr = 3;
  } else if (y < 0.0 || y > 1.0) {
    ierr = 4;
  } else if (std::fabs(x + y - 0.5 - 0.5) > kSumTol) {
    ierr = 5;
  } else if (x == 0.0 && a == 0.0) {
    ierr = 6;
  } else if (y == 0.0 && b == 0.0) {
    ierr = 7;
  }
  if (ierr != 0) {
    char line[32];
    std::snprintf(line, sizeof line, "  IERR = %8d", ierr);
    ctx.out << "\n" << "BETA_INC - Fatal error!" << "\n" << line << "\n";
    return;
  }

  // End points and degenerate shapes: a = 0 puts all mass at 0, b = 0 all
  // mass at 1.
  if (x == 0.0 || (b == 0.0 && y != 0.0)) {
    w = 0.0;
    w1 = 1.0;
    return;
  }
  if (y == 0.0 || a == 0.0) {
    w = 1.0;
    w1 = 0.0;
    return;
  }
  // Both tails are computed directly (no 1 - w cancellation); past the
  // middle the roles of x and y are exchanged.
  if (x <= 0.5) {
    w = boost::math::ibeta(a, b, x, BetaPolicy());
    w1 = boost::math::ibetac(a, b, x, BetaPolicy());
  } else {
    // I_x(a, b) = 1 - I_y(b, a): evaluate at y for accuracy near x = 1.
    w1 = boost::math::ibeta(b, a, y, BetaPolicy());
    w = boost::math::ibetac(b, a, y, BetaPolicy());
  }
}

void cumbet(Context& ctx, double x, double y, double a, double b, double& cum, double& ccum) {
  if (x <= 0.0) {
    cum = 0.0;
    ccum = 1.0;
    return;
  }
  if (y <= 0.0) {
    cum = 1.0;
    ccum = 0.0;
    return;
  }
  int ierr = 0;
  beta_inc(ctx, a, b, x, y, cum, ccum, ierr);
}

void cdfbet(Context& ctx, int which, double& p, double& q, double& x, double& y, double& a,
            double& b, int& status, double& bound) {
  status = 0;
  bound = 0.0;

  // Only the distribution (which = 1) and the quantile (which = 2) are
  // provided; solving for a shape parameter is not needed here.
  if (which < 1 || which > 2) {
    status = -1;
    bound = which < 1 ? 1.0 : 2.0;
    fatal_message(ctx, "  Parameter WHICH is out of range.");
    return;
  }
  if (which != 1) {
    if (p < 0.0 || p > 1.0) {
      status = -2;
      bound = p < 0.0 ? 0.0 : 1.0;
      fatal_message(ctx, "  Input parameter P is out of range.");
      return;
    }
    if (q < 0.0 || q > 1.0) {
      status = -3;
      bound = q < 0.0 ? 0.0 : 1.0;
      fatal_message(ctx, "  Input parameter Q is out of range.");
      return;
    }
  }
  if (which != 2) {
    if (x < 0.0 || x > 1.0) {
      status = -4;
      bound = x < 0.0 ? 0.0 : 1.0;
      fatal_message(ctx, "  Input parameter X is out of range.");
      return;
    }
    if (y < 0.0 || y > 1.0) {
      status = -5;
      bound = y < 0.0 ? 0.0 : 1.0;
      fatal_message(ctx, "  Input parameter Y is out of range.");
      return;
    }
  }
  if (!(a > 0.0)) {
    status = -6;
    bound = 0.0;
    fatal_message(ctx, "  Input parameter A is out of range.");
    return;
  }
  if (!(b > 0.0)) {
    status = -7;
    bound = 0.0;
    fatal_message(ctx, "  Input parameter B is out of range.");
    return;
  }
  if (which != 1) {
    const double pq = p + q;
    if (std::fabs(pq - 0.5 - 0.5) > kSumTol) {
      status = 3;
      bound = pq < 0.0 ? 0.0 : 1.0;
      fatal_message(ctx, "  P + Q /= 1.");
      return;
    }
  }
  if (which != 2) {
    const double xy = x + y;
    if (std::fabs(xy - 0.5 - 0.5) > kSumTol) {
      status = 4;
      bound = xy < 0.0 ? 0.0 : 1.0;
      fatal_message(ctx, "  X + Y /= 1.");
      return;
    }
  }

  if (which == 1) {
    cumbet(ctx, x, y, a, b, p, q);
    return;
  }

  // Quantile: solve cum(x) = p when p <= q, else ccum(x) = q on the
  // complement, returning y = 1 - x to full relative accuracy.
  if (p <= q) {
    if (p == 0.0) {
      x = 0.0;
      y = 1.0;
      return;
    }
    x = boost::math::ibeta_inv(a, b, p, &y, BetaPolicy());
  } else {
    if (q == 0.0) {
      x = 1.0;
      y = 0.0;
      return;
    }
    // I_x(a, b) = 1 - q  <=>  I_y(b, a) = q.
    y = boost::math::ibeta_inv(b, a, q, &x, BetaPolicy());
  }
}

double fp_b_icdf(Context& ctx, double p, double a, double b) {
  double pp = p;
  double q = 1.0 - p;
  double x = 0.0;
  double y = 0.0;
  double aa = a;
  double bb = b;
  int status = 0;
  double bound = 0.0;
  cdfbet(ctx, 2, pp, q, x, y, aa, bb, status, bound);
  if (status != 0) console_line(ctx.out, {ci(" ERROR IN CDFBET/FP_B_ICDF"), ci(status)});
  return x;
}

}  // namespace morvelan
