// Noncentral t distribution.
//
// tnc: Applied Statistics algorithm AS 243 (Lenth 1989), the twin
// Poisson-weighted series of incomplete beta ratios of Guenther (1978),
// with a tighter error bound (1e-9) and a larger iteration limit (10000.1)
// than the published 1e-6 and 100.1.  As in the published routine the two
// constants sqrt(2/pi) and ln sqrt(pi) are single-precision values.
//
// fp_tnc_cdf: AS 243 up to 20 degrees of freedom, the normal approximation
// of Abramowitz and Stegun 26.7.10 above that and as the fallback.
// fp_tnc_icdf: inversion of fp_tnc_cdf by ZEROIN on [-10, 10], on a bracket
// widened beyond it when the quantile lies outside.
#include "numerics/tnc.h"

#include <cmath>
#include <limits>

#include "numerics/beta.h"
#include "support/diagnostics.h"
#include "numerics/dzeroin.h"
#include "numerics/normal.h"
#include "numerics/special.h"

namespace morvelan {

namespace {

constexpr double kItrmax = 10000.099609375;     // 10000.1 in single precision
constexpr double kErrmax = 1.0e-9;
constexpr double kR2pi = 0.7978845834732056;    // sqrt(2/pi) in single precision
constexpr double kAlnrpi = 0.5723649263381958;  // ln(sqrt(pi)) in single precision

constexpr double kMaxExactDf = 20.0;  // largest nu evaluated by AS 243

// Quantile search bracket and tolerances.
constexpr double kSearchLow = -10.0;
constexpr double kSearchHigh = 10.0;
constexpr double kSearchRe = 1.0e-8;
constexpr double kSearchAe = 1.0e-8;
// Farthest end of the widened bracket.
constexpr double kSearchLimit = 1.0e300;

}  // namespace

FlaggedValue tnc(double t, double df, double delta) {
  double value = 0.0;
  if (df <= 0.0) return {value, 2};

  double tt = t;
  double del = delta;
  const bool negdel = t < 0.0;
  if (negdel) {
    tt = -t;
    del = -delta;
  }

  double en = 1.0;
  const double x = tt * tt / (tt * tt + df);
  if (x > 0.0) {
    const double lambda = del * del;
    double p = 0.5 * std::exp(-0.5 * lambda);  // Poisson weight, odd terms
    double q = kR2pi * p * del;                 // weight of the even terms
    double s = 0.5 - p;                         // Poisson mass not yet used
    double a = 0.5;
    const double b = 0.5 * df;
    const double rxb = std::pow(1.0 - x, b);
    // b > 0, so ln Gamma has no fault to report; betain's arguments are
    // valid here and its fault is not looked at.
    const double albeta = kAlnrpi + log_gamma(b).value - log_gamma(a + b).value;
    double xodd = betain(x, a, b, albeta).value;
    double godd = 2.0 * rxb * std::exp(a * std::log(x) - albeta);
    double xeven = 1.0 - rxb;
    double geven = b * x * rxb;
    value = p * xodd + q * xeven;

    // Beyond |delta| of about 37.5 the Poisson weight underflows and the
    // series would converge to 0 whatever t is; report it as not converged
    // so that the caller falls back to its approximation.
    if (p < std::numeric_limits<double>::min()) return {value, 1};

    double errbd;
    do {
      a += 1.0;
      xodd -= godd;
      xeven -= geven;
      godd *= x * (a + b - 1.0) / a;
      geven *= x * (a + b - 0.5) / (a + 0.5);
      p *= lambda / (2.0 * en);
      q *= lambda / (2.0 * en + 1.0);
      s -= p;
      en += 1.0;
      value += p * xodd + q * xeven;
      errbd = 2.0 * s * (xodd - godd);
    } while (errbd > kErrmax && en <= kItrmax);
  }

  if (en > kItrmax) {
    // Not converged: the partial sum is returned as it stands.
    return {value, 1};
  }
  value += alnorm(del, true);
  if (negdel) value = 1.0 - value;
  return {value, 0};
}

FlaggedValue fp_tnc_cdf(double t, double nu, double delta) {
  int fault = 0;
  if (nu <= kMaxExactDf) {
    const FlaggedValue v = tnc(t, nu, delta);
    if (v.fault == 0) return {v.value, 0};
    fault = 1;
  }
  const double z =
      ((1.0 - 1.0 / (4.0 * nu)) * t - delta) / std::sqrt(1.0 + t * t / (2.0 * nu));
  return {dnordf(z), fault};
}

FlaggedValue ftncinv(const TncTarget& target, double x) {
  const FlaggedValue v = fp_tnc_cdf(x, target.nu, target.delta);
  return {v.value - target.p, v.fault};
}

TncQuantile fp_tnc_icdf(double p, double nu, double delta) {
  TncQuantile out;
  const TncTarget target{p, nu, delta};
  const auto f = [&out, &target](double x) {
    const FlaggedValue v = ftncinv(target, x);
    if (v.fault != 0) out.diagnostics.push_back(diagnostic(DiagnosticKind::tnc_cdf_series, {x, target.nu, target.delta}));
    return v.value;
  };
  const auto found = [&out](double t) {
    out.t = t;
    return std::move(out);
  };
  ZeroinResult z = dzeroin(f, kSearchLow, kSearchHigh, kSearchRe, kSearchAe);
  if (z.iflag == 1) return found(z.b);
  if (z.iflag == 4) {
    // No sign change on [-10, 10]: with few degrees of freedom (below about
    // 1.1 for the 0.975 quantile) the quantile lies beyond the bracket. The
    // bracket is doubled outwards on the side the distribution function
    // points to until it changes sign, and searched there.
    const double side = f(kSearchHigh) < 0.0 ? 1.0 : (f(kSearchLow) > 0.0 ? -1.0 : 0.0);
    if (side != 0.0) {
      double near = kSearchHigh;
      double far = 2.0 * kSearchHigh;
      while (far < kSearchLimit && side * f(side * far) < 0.0) {
        near = far;
        far *= 2.0;
      }
      if (side * f(side * far) >= 0.0) {
        z = dzeroin(f, side * near, side * far, kSearchRe, kSearchAe);
        if (z.iflag == 1) return found(z.b);
      }
    }
  }
  out.diagnostics.push_back(
      diagnostic(DiagnosticKind::tnc_icdf_search, {static_cast<double>(z.iflag), p, nu, delta}));
  return found(0.0);
}

}  // namespace morvelan
