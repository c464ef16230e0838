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

#include "support/diagnostics.h"

#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <cstdio>
#include <limits>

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

// DCDFLIB's message of an input fault of cdfbet, by its status.
const char* input_fault(int status) {
  switch (status) {
    case -1: return "  Parameter WHICH is out of range.";
    case -2: return "  Input parameter P is out of range.";
    case -3: return "  Input parameter Q is out of range.";
    case -4: return "  Input parameter X is out of range.";
    case -5: return "  Input parameter Y is out of range.";
    case -6: return "  Input parameter A is out of range.";
    case -7: return "  Input parameter B is out of range.";
    case 3: return "  P + Q /= 1.";
    case 4: return "  X + Y /= 1.";
    default: return nullptr;
  }
}

std::vector<Diagnostic> fatal(int status) {
  return {diagnostic(DiagnosticKind::beta_fatal, {}, input_fault(status))};
}

}  // namespace

FlaggedValue betain(double x, double p, double q, double beta) {
  constexpr double acu = 1.0e-15;
  double value = x;

  // Domain checks, NaN and infinite shape parameters included (the series
  // would not terminate for them).
  if (!(p > 0.0 && q > 0.0 && std::isfinite(p) && std::isfinite(q))) return {value, 1};
  if (!(x >= 0.0 && x <= 1.0)) return {value, 2};
  if (x == 0.0 || x == 1.0) return {value, 0};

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
      return {std::numeric_limits<double>::quiet_NaN(), 3};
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
  return {value, 0};
}

BetaRatio beta_inc(double a, double b, double x, double y) {
  int fault = 0;
  if (a < 0.0 || b < 0.0) {
    fault = 1;
  } else if (a == 0.0 && b == 0.0) {
    fault = 2;
  } else if (x < 0.0 || x > 1.0) {
    fault = 3;
  } else if (y < 0.0 || y > 1.0) {
    fault = 4;
  } else if (std::fabs(x + y - 0.5 - 0.5) > kSumTol) {
    fault = 5;
  } else if (x == 0.0 && a == 0.0) {
    fault = 6;
  } else if (y == 0.0 && b == 0.0) {
    fault = 7;
  }
  if (fault != 0) return {0.0, 0.0, fault};

  // End points and degenerate shapes: a = 0 puts all mass at 0, b = 0 all
  // mass at 1.
  if (x == 0.0 || (b == 0.0 && y != 0.0)) return {0.0, 1.0, 0};
  if (y == 0.0 || a == 0.0) return {1.0, 0.0, 0};
  // Both tails are computed directly (no 1 - w cancellation); past the
  // middle the roles of x and y are exchanged.
  if (x <= 0.5)
    return {boost::math::ibeta(a, b, x, BetaPolicy()), boost::math::ibetac(a, b, x, BetaPolicy()), 0};
  // I_x(a, b) = 1 - I_y(b, a): evaluate at y for accuracy near x = 1.
  return {boost::math::ibetac(b, a, y, BetaPolicy()), boost::math::ibeta(b, a, y, BetaPolicy()), 0};
}

BetaRatio cumbet(double x, double y, double a, double b) {
  if (x <= 0.0) return {0.0, 1.0, 0};
  if (y <= 0.0) return {1.0, 0.0, 0};
  return beta_inc(a, b, x, y);
}

BetaSolution cdfbet(int which, const BetaPoint& given) {
  BetaSolution s;
  s.point = given;
  double& p = s.point.p;
  double& q = s.point.q;
  double& x = s.point.x;
  double& y = s.point.y;
  const double a = given.a;
  const double b = given.b;
  // An input fault: its status, the violated bound and DCDFLIB's fatal error.
  const auto refuse = [&s](int status, double bound) {
    s.status = status;
    s.bound = bound;
    s.diagnostics = fatal(status);
    return s;
  };

  // Only the distribution (which = 1) and the quantile (which = 2) are
  // provided; solving for a shape parameter is not needed here.
  if (which < 1 || which > 2) return refuse(-1, which < 1 ? 1.0 : 2.0);
  if (which != 1) {
    if (p < 0.0 || p > 1.0) return refuse(-2, p < 0.0 ? 0.0 : 1.0);
    if (q < 0.0 || q > 1.0) return refuse(-3, q < 0.0 ? 0.0 : 1.0);
  }
  if (which != 2) {
    if (x < 0.0 || x > 1.0) return refuse(-4, x < 0.0 ? 0.0 : 1.0);
    if (y < 0.0 || y > 1.0) return refuse(-5, y < 0.0 ? 0.0 : 1.0);
  }
  if (!(a > 0.0)) return refuse(-6, 0.0);
  if (!(b > 0.0)) return refuse(-7, 0.0);
  if (which != 1) {
    const double pq = p + q;
    if (std::fabs(pq - 0.5 - 0.5) > kSumTol) return refuse(3, pq < 0.0 ? 0.0 : 1.0);
  }
  if (which != 2) {
    const double xy = x + y;
    if (std::fabs(xy - 0.5 - 0.5) > kSumTol) return refuse(4, xy < 0.0 ? 0.0 : 1.0);
  }

  if (which == 1) {
    const BetaRatio r = cumbet(x, y, a, b);
    p = r.w;
    q = r.w1;
    if (r.fault != 0) s.diagnostics = {diagnostic(DiagnosticKind::beta_inc_fatal, {static_cast<double>(r.fault)})};
    return s;
  }

  // Quantile: solve cum(x) = p when p <= q, else ccum(x) = q on the
  // complement, returning y = 1 - x to full relative accuracy.
  if (p <= q) {
    if (p == 0.0) {
      x = 0.0;
      y = 1.0;
      return s;
    }
    x = boost::math::ibeta_inv(a, b, p, &y, BetaPolicy());
  } else {
    if (q == 0.0) {
      x = 1.0;
      y = 0.0;
      return s;
    }
    // I_x(a, b) = 1 - q  <=>  I_y(b, a) = q.
    y = boost::math::ibeta_inv(b, a, q, &x, BetaPolicy());
  }
  return s;
}

FlaggedValue fp_b_icdf(double p, double a, double b) {
  // The full quantile by cdfbet; a failure leaves its status as the fault
  // (its diagnostics follow from it: beta_quantile_diagnostics).
  const BetaSolution s = cdfbet(2, {p, 1.0 - p, 0.0, 0.0, a, b});
  return {s.point.x, s.status};
}

std::vector<Diagnostic> beta_quantile_diagnostics(int status) {
  std::vector<Diagnostic> out;
  if (status == 0) return out;
  if (input_fault(status) != nullptr) out = fatal(status);
  out.push_back(diagnostic(DiagnosticKind::beta_icdf_status, {static_cast<double>(status)}));
  return out;
}

BetaDensity::BetaDensity(double a, double b)
    : a_(a), b_(b), valid_(a > 0.0 && b > 0.0 && std::isfinite(a) && std::isfinite(b)) {
  using Lanczos = boost::math::lanczos::lanczos13m53;
  const double c = a + b;
  agh_ = a + Lanczos::g() - 0.5;
  bgh_ = b + Lanczos::g() - 0.5;
  cgh_ = c + Lanczos::g() - 0.5;
  lanczos_ = Lanczos::lanczos_sum_expG_scaled(c) /
             (Lanczos::lanczos_sum_expG_scaled(a) * Lanczos::lanczos_sum_expG_scaled(b));
  root_b_ = std::sqrt(bgh_ / boost::math::constants::e<double>());
  root_ac_ = std::sqrt(agh_ / cgh_);
  ratio_ = b / a;
}

double BetaDensity::operator()(double x) const {
  if (!valid_ || !(x > 0.0 && x < 1.0)) return boost::math::ibeta_derivative(a_, b_, x, BetaPolicy());
  // The density is (x^a y^b / B(a, b)) / (x y), y = 1 - x: the power terms
  // in the Lanczos form, multiplied in the library's order.
  const double a = a_, b = b_, agh = agh_, bgh = bgh_, cgh = cgh_;
  const double y = 1.0 - x;
  double result = lanczos_;
  result *= 1.0 / ((1.0 - x) * x);
  result *= root_b_;
  result *= root_ac_;
  const auto log1p = [](double v) { return boost::math::log1p(v, BetaPolicy()); };
  const double log_max = boost::math::tools::log_max_value<double>();
  const double log_min = boost::math::tools::log_min_value<double>();
  // l1, l2: the bases of the two powers, less one.
  double l1 = (x * b - y * agh) / agh;
  double l2 = (y * a - x * bgh) / bgh;
  if (std::min(std::fabs(l1), std::fabs(l2)) < 0.2) {
    // A base near 1: through log1p.
    if (l1 * l2 > 0.0 || std::min(a, b) < 1.0) {
      // Both powers move the same way (or one exponent is below 1).
      if (std::fabs(l1) < 0.1) {
        result *= std::exp(a * log1p(l1));
      } else {
        result *= std::pow((x * cgh) / agh, a);
      }
      if (std::fabs(l2) < 0.1) {
        result *= std::exp(b * log1p(l2));
      } else {
        result *= std::pow((y * cgh) / bgh, b);
      }
    } else if (std::max(std::fabs(l1), std::fabs(l2)) < 0.5) {
      // Opposite directions, both bases near 1: one power moved inside
      // the other, (1 + l1)^a (1 + l2)^b = (1 + l1 + l3 + l1 l3)^a with
      // l3 = (1 + l2)^(b/a) - 1, or the same the other way round.
      const bool small_a = a < b;
      const double ratio = ratio_;
      if ((small_a && (ratio * l2 < 0.1)) || (!small_a && (l1 / ratio > 0.1))) {
        double l3 = boost::math::expm1(ratio * log1p(l2), BetaPolicy());
        l3 = l1 + l3 + l3 * l1;
        l3 = a * log1p(l3);
        result *= std::exp(l3);
      } else {
        double l3 = boost::math::expm1(log1p(l1) / ratio, BetaPolicy());
        l3 = l2 + l3 + l3 * l2;
        l3 = b * log1p(l3);
        result *= std::exp(l3);
      }
    } else {
      // One base near 1: both powers as one exponential, taken through the
      // logarithm of the result where it alone would over- or underflow.
      double l = std::fabs(l1) < std::fabs(l2) ? a * log1p(l1) + b * std::log((y * cgh) / bgh)
                                               : b * log1p(l2) + a * std::log((x * cgh) / agh);
      if (l <= log_min || l >= log_max) {
        l += std::log(result);
        if (l >= log_max) return std::numeric_limits<double>::infinity();
        result = std::exp(l);
      } else {
        result *= std::exp(l);
      }
    }
  } else {
    // The general case: two powers, combined through logarithms where one
    // alone would overflow or underflow.
    const double b1 = (x * cgh) / agh;
    const double b2 = (y * cgh) / bgh;
    l1 = a * std::log(b1);
    l2 = b * std::log(b2);
    if (l1 >= log_max || l1 <= log_min || l2 >= log_max || l2 <= log_min) {
      if (a < b) {
        const double p1 = std::pow(b2, b / a);
        const double l3 = a * (std::log(b1) + std::log(p1));
        if (l3 < log_max && l3 > log_min) {
          result *= std::pow(p1 * b1, a);
        } else {
          l2 += l1 + std::log(result);
          if (l2 >= log_max) return std::numeric_limits<double>::infinity();
          result = std::exp(l2);
        }
      } else {
        const double p1 = std::pow(b1, a / b);
        const double l3 = (std::log(p1) + std::log(b2)) * b;
        if (l3 < log_max && l3 > log_min) {
          result *= std::pow(p1 * b2, b);
        } else {
          l2 += l1 + std::log(result);
          if (l2 >= log_max) return std::numeric_limits<double>::infinity();
          result = std::exp(l2);
        }
      }
    } else {
      result *= std::pow(b1, a) * std::pow(b2, b);
    }
  }
  return result;
}

BetaQuantiles::BetaQuantiles(double a, double b)
    : a_(a), b_(b), valid_(a > 0.0 && b > 0.0 && std::isfinite(a) && std::isfinite(b)),
      integral_(valid_ && a == std::floor(a) && b == std::floor(b) && a + b <= kMaxBinomial),
      lower_density_(a, b), upper_density_(b, a) {
  keys_.fill(std::numeric_limits<double>::infinity());
  if (!integral_) return;
  const double n = a + b - 1.0;
  factors_.resize(static_cast<std::size_t>(n) + 1);
  for (std::size_t j = 0; j < factors_.size(); ++j) {
    const double jj = static_cast<double>(j);
    factors_[j] = (n - jj - 1.0) / (jj + 2.0);
  }
}

double BetaQuantiles::ratio(double sa, double sb, double u, double f) const {
  if (integral_) {
    // Whole shapes: I_u(sa, sb) is the upper tail P(K >= sa) of K binomial
    // with N = sa + sb - 1 trials and success probability u, whose first
    // term C(N, sa) u^sa (1 - u)^(sb - 1) equals u f / sa.  The ratio of
    // consecutive terms, (N - j) / (j + 1) * u / (1 - u), falls with j; when
    // it starts below 1 the terms fall from the first, the remainder after a
    // term t with next ratio rho is at most t rho / (1 - rho), and the sum
    // of positive terms keeps its relative accuracy.
    const double n = sa + sb - 1.0;
    const double z = u / (1.0 - u);
    if ((sb - 1.0) * z < sa + 1.0) {
      // Whole numbers below 1500: the indices and the factors' numerators
      // and denominators are exact, so (n - sa) / (sa + 1) is factors_[sa - 1].
      const std::size_t first = static_cast<std::size_t>(sa);
      const std::size_t last = static_cast<std::size_t>(n);
      double term = u * f / sa;
      double sum = term;
      double rho = factors_[first - 1] * z;
      for (std::size_t j = first; j < last; ++j) {
        term *= rho;
        sum += term;
        const double rnext = factors_[j] * z;
        if (term * rnext <= 1.0e-17 * sum * (1.0 - rnext)) break;
        rho = rnext;
      }
      return sum;
    }
  }
  return boost::math::ibeta(sa, sb, u, BetaPolicy());
}

void BetaQuantiles::keep(const Solved& s) {
  kept_[next_] = s;
  keys_[next_] = s.upper ? 1.0 - s.level : s.level;
  next_ = (next_ + 1) % kKept;
  if (count_ < kKept) ++count_;
}

int BetaQuantiles::nearest(double p) const {
  if (count_ == 0) return -1;
  // Every slot, in four interleaved minima (empty slots are infinitely
  // far), then the first slot at the least distance.
  std::array<double, kKept> dist;
  for (int i = 0; i < kKept; ++i) dist[i] = std::fabs(keys_[i] - p);
  double m0 = dist[0], m1 = dist[1], m2 = dist[2], m3 = dist[3];
  for (int i = 4; i < kKept; i += 4) {
    m0 = std::min(m0, dist[i]);
    m1 = std::min(m1, dist[i + 1]);
    m2 = std::min(m2, dist[i + 2]);
    m3 = std::min(m3, dist[i + 3]);
  }
  const double least = std::min(std::min(m0, m1), std::min(m2, m3));
  int i = 0;
  while (dist[i] != least) ++i;
  return i;
}

FlaggedValue BetaQuantiles::operator()(double p) {
  // Beyond the binomial tail the incomplete beta ratio costs as much as
  // Boost.Math's inverse with its asymptotic start for large shapes: the
  // full quantile is taken directly.
  if (!integral_ || !(p > 0.0 && p < 1.0)) return fp_b_icdf(p, a_, b_);
  // The same split as cdfbet: I_x(a, b) = p below 1/2, I_y(b, a) = q above.
  const double q = 1.0 - p;
  const bool upper = p > q;
  const double level = upper ? q : p;
  const double sa = upper ? b_ : a_;  // shapes of the solved variable
  const double sb = upper ? a_ : b_;
  const BetaDensity& beta_density = upper ? upper_density_ : lower_density_;
  const auto density = [&](double u, double& dlog) {
    dlog = (sa - 1.0) / u - (sb - 1.0) / (1.0 - u);
    return beta_density(u);
  };
  const auto answer = [upper](double u) { return upper ? 1.0 - u : u; };

  // The nearest level already solved, if on the same side.
  const int at = nearest(p);
  const Solved* near = at >= 0 && kept_[at].upper == upper ? &kept_[at] : nullptr;

  if (near != nullptr) {
    // Start: the cubic of the inverse series about the solved point u0,
    // u0 + d - (L/2) d^2 + (L^2/3 - L'/6) d^3 with d = (level - level0) / f0
    // and L the derivative of the log density (I(u0) = level0 is known, so
    // the start costs no incomplete beta ratio).
    const double d0 = (level - near->level) / near->density;
    const double u0 = near->root;
    const double l0 = near->dlog;
    const double dl0 = -(sa - 1.0) / (u0 * u0) - (sb - 1.0) / ((1.0 - u0) * (1.0 - u0));
    double u = u0 + d0 * (1.0 - 0.5 * l0 * d0 + (l0 * l0 / 3.0 - dl0 / 6.0) * d0 * d0);
    constexpr int kMaxSteps = 8;
    constexpr double kSettled = 1.0e-13;  // relative size of the last step
    for (int it = 0; it < kMaxSteps; ++it) {
      if (!(u > 0.0 && u < 1.0)) break;
      double dlog = 0.0;
      const double f = density(u, dlog);
      if (!(f > 0.0) || !std::isfinite(f) || !std::isfinite(dlog)) break;
      const double g = ratio(sa, sb, u, f) - level;
      const double d = -g / f;
      const double den = 1.0 + 0.5 * d * dlog;
      const double step = den > 0.5 ? d / den : d;
      if (!std::isfinite(step)) break;
      const double next = u + step;
      // Settled when the step is negligible, or when the error left after
      // it, K step^3 to leading order with K = L^2 / 12 - L' / 6 for the
      // log-density derivative L, is below a tenth of an ulp.
      const double as = std::fabs(step);
      const auto small_error = [&] {
        const double dl2 = -(sa - 1.0) / (u * u) - (sb - 1.0) / ((1.0 - u) * (1.0 - u));
        const double k3 = std::fabs(dlog * dlog / 12.0 - dl2 / 6.0);
        return k3 * as * as * as <= 1.0e-17 * u;
      };
      if (as <= kSettled * u || (as <= 1.0e-4 * u && small_error())) {
        if (!(next > 0.0 && next < 1.0)) break;
        keep({level, next, f, dlog, upper});
        return {answer(next), 0};
      }
      u = next;
    }
  }

  // No usable neighbour: the full quantile, kept for the levels that follow.
  const BetaSolution full = cdfbet(2, {p, q, 0.0, 0.0, a_, b_});
  const double x = full.point.x;
  const double y = full.point.y;
  if (full.status != 0) return {x, full.status};
  const double u = upper ? y : x;
  if (u > 0.0 && u < 1.0) {
    double dlog = 0.0;
    const double f = density(u, dlog);
    if (f > 0.0 && std::isfinite(f) && std::isfinite(dlog)) keep({level, u, f, dlog, upper});
  }
  return {x, 0};
}

}  // namespace morvelan
