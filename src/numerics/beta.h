// Beta distribution: DCDFLIB-style cdfbet and its quantile wrapper, and the
// incomplete beta ratio of AS 63.
#pragma once

#include <array>
#include <vector>

#include "morvelan/diagnostic.h"
#include "numerics/flagged.h"

namespace morvelan {

// AS 63 (Majumder and Bhattacharjee 1973): I_x(p, q) given beta = ln B(p, q),
// with AS 63's fault (its ifault): 1 if p or q is not a finite positive
// number, 2 if x is outside [0, 1] or NaN (the value is x in both cases), 3
// (and NaN) if the series does not converge within 1e8 terms, 0 otherwise.
FlaggedValue betain(double x, double p, double q, double beta);

// The incomplete beta ratio and its complement, with the fault of TOMS 708
// BRATIO (its ierr).
struct BetaRatio {
  double w = 0.0;   // I_x(a, b)
  double w1 = 0.0;  // 1 - I_x(a, b)
  int fault = 0;    // 0: none; 1..7: invalid input (w = w1 = 0)
};

// I_x(a, b) and its complement, with y = 1 - x (BRATIO contract; a fault
// is the caller's diagnostic beta_inc_fatal, "BETA_INC - Fatal error!" with
// its number).
BetaRatio beta_inc(double a, double b, double x, double y);

// Beta distribution and complement at (x, y = 1 - x): (0, 1) for x <= 0,
// (1, 0) for y <= 0, beta_inc otherwise (with its fault).
BetaRatio cumbet(double x, double y, double a, double b);

// A point of the beta distribution Beta(a, b): the distribution p and its
// complement q at x, with y = 1 - x.
struct BetaPoint {
  double p = 0.0;
  double q = 0.0;
  double x = 0.0;
  double y = 0.0;
  double a = 0.0;
  double b = 0.0;
};

// What cdfbet found: the point with the values it solved for, its status
// (0 success; -k parameter k out of range, `bound` the violated limit; 3
// p + q != 1 or 4 x + y != 1), and its diagnostics: the fatal error of an
// input fault (beta_fatal, with DCDFLIB's message), or of the ratio
// (beta_inc_fatal, which cannot occur once the inputs are checked).
struct BetaSolution {
  BetaPoint point;
  int status = 0;
  double bound = 0.0;
  std::vector<Diagnostic> diagnostics;
};

// DCDFLIB cdfbet.  which = 1: p and q from x, y, a, b; which = 2: x and y
// from p, q, a, b (the others as given).
BetaSolution cdfbet(int which, const BetaPoint& given);

// p-quantile of Beta(a, b) by cdfbet (which = 2), with cdfbet's status as
// the fault; beta_quantile_diagnostics gives the diagnostics of a non-zero
// one, in order: cdfbet's fatal error, then beta_icdf_status (" ERROR IN
// CDFBET/FP_B_ICDF" with the status).
FlaggedValue fp_b_icdf(double p, double a, double b);
std::vector<Diagnostic> beta_quantile_diagnostics(int status);

// The Beta(a, b) density at x in (0, 1): the same doubles as Boost.Math's
// ibeta_derivative(a, b, x) (its power terms combined with the Lanczos
// approximation, branch for branch), with the factors that depend only on
// (a, b) -- three Lanczos sums and two square roots -- computed once by the
// constructor instead of at every point. For finite positive shapes;
// others are handed to Boost.Math at every point.
class BetaDensity {
 public:
  BetaDensity(double a, double b);
  double operator()(double x) const;

 private:
  double a_, b_;
  bool valid_;
  double agh_, bgh_, cgh_;  // a, b and a + b, each plus the Lanczos g - 1/2
  double lanczos_;          // L(a + b) / (L(a) L(b)), L the scaled Lanczos sum
  double root_b_;           // sqrt(bgh / e)
  double root_ac_;          // sqrt(agh / cgh)
  double ratio_;            // b / a
};

// Quantiles of one Beta(a, b) distribution at many probability levels, as
// an adaptive quadrature over the probability level asks for them.  Each
// level is started from the nearest level already solved (the cubic of the
// inverse series about that point needs no incomplete beta evaluation,
// since its value is known), then polished by Halley steps on
// I_x(a, b) - p until the step, or the error left after it, is below
// 1e-13 relative: the answer is the quantile to full double
// precision, as from fp_b_icdf, for one or two incomplete beta ratios
// (1.5 on average in the p-value integrals) instead of an initial
// approximation and several Halley steps. Whole shapes with a + b <= 1500
// take the ratio as a binomial tail sum; other shapes (where Boost.Math's
// inverse, started from its asymptotic approximation, is as cheap) go to
// fp_b_icdf at every level.  As
// in fp_b_icdf, levels above 1/2 are solved on the complement, for
// y = 1 - x.  The first level, levels outside (0, 1), invalid shapes and a
// polishing that leaves (0, 1) or does not settle are handed to
// fp_b_icdf, with its fault.  One object serves one (a, b) and one
// caller; it holds the last 32 solved levels.
class BetaQuantiles {
 public:
  BetaQuantiles(double a, double b);
  FlaggedValue operator()(double p);

 private:
  struct Solved {
    double level = 0.0;    // p, or q = 1 - p on the complement
    double root = 0.0;     // x, or y = 1 - x on the complement
    double density = 0.0;  // density of the solved variable at root
    double dlog = 0.0;     // derivative of the log density there
    bool upper = false;    // solved on the complement
  };
  static constexpr int kKept = 32;
  // Largest a + b summed as a binomial tail; beyond it the terms near the
  // median are too many and the ratio is taken from Boost.Math.
  static constexpr double kMaxBinomial = 1500.0;
  double a_;
  double b_;
  bool valid_;
  bool integral_;  // whole shapes, a + b <= kMaxBinomial
  // Factors (N - j - 1) / (j + 2) of the ratio of consecutive binomial
  // terms, N = a + b - 1, indexed by j (the same for both orders of the
  // shapes): computed once, as the quadrature asks for many levels.
  std::vector<double> factors_;
  // The densities of the variable solved below the median, Beta(a, b), and
  // of its complement above, Beta(b, a).
  BetaDensity lower_density_;
  BetaDensity upper_density_;
  // I_u(sa, sb), (sa, sb) = (a, b) or (b, a), given the density f at u.
  double ratio(double sa, double sb, double u, double f) const;
  // The index of the kept level nearest to p (the lowest index of the
  // equally near), or -1 when none is kept.
  int nearest(double p) const;
  std::array<Solved, kKept> kept_{};
  // Probability level p of each kept point; +infinity in the slots not yet
  // filled, so that every slot can be scanned.
  std::array<double, kKept> keys_{};
  int count_ = 0;
  int next_ = 0;
  void keep(const Solved& s);
};

}  // namespace morvelan
