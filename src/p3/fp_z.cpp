// Standard normal kernel: dnordf (Numerical Recipes erfcc) in the body and
// the asymptotic series of the Mills ratio in the far tails, so that the
// distribution function keeps its relative accuracy beyond |z| = 6.
#include "p3/fp_z.h"

#include <cmath>

#include "numerics/normal.h"

namespace morvelan {

namespace {
constexpr double kInvSqrt2Pi = static_cast<double>(0.3989423f);
constexpr double kPi5 = static_cast<double>(3.14159f);
constexpr double kLimitInner = 6.0;  // below: dnordf alone
constexpr double kLimit = 6.5;       // from here: the tail series alone

// Mills ratio (1 - Phi(|z|))/phi(z) by its asymptotic series in a = 1/z^2,
// twelve nested factors with the odd multipliers 3..23 and a last 12.5.
double mills_ratio(double z) {
  const double a = 1.0 / (z * z);
  double t = 1.0 - 12.5 * a;
  for (int m = 23; m >= 3; m -= 2) t = 1.0 - m * a * t;
  return (1.0 - a * t) * std::sqrt(a);
}
}  // namespace

void sp_z(double z, double& pdf, double& cdf) {
  pdf = kInvSqrt2Pi * std::exp(-z * z / 2.0);
  const double az = std::fabs(z);
  if (az <= kLimitInner) {
    cdf = dnordf(z);
    return;
  }
  const double r = mills_ratio(z);
  const double tail = z < 0.0 ? pdf * r : 1.0 - pdf * r;
  if (az >= kLimit) {
    cdf = tail;
    return;
  }
  const double omega = (1.0 + std::sin(kPi5 * (az - 6.25) / 0.5)) / 2.0;
  cdf = (1.0 - omega) * dnordf(z) + omega * tail;
}

// The density part of sp_z alone (the distribution function is not needed).
double fp_z_pdf(double z) { return kInvSqrt2Pi * std::exp(-z * z / 2.0); }

double fp_z_cdf(double z) {
  double pdf, cdf;
  sp_z(z, pdf, cdf);
  return cdf;
}

}  // namespace morvelan
