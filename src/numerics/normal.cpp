// Standard normal distribution function and quantile.
#include "numerics/normal.h"


#include <cmath>
#include <cstdio>
#include <limits>

namespace morvelan {

// Numerical Recipes erfcc: erfc(z) = t exp(-z^2 + c0 + t(c1 + ... + t c9)),
// t = 1/(1 + z/2), with the published coefficients in single precision.
double erfcc(double x) {
  // The f suffixes matter: each coefficient is rounded to single precision and then widened, and
  // dropping them would change the results' trailing digits.
  static constexpr double c0 = static_cast<double>(-1.26551223f);
  static constexpr double c1 = static_cast<double>(1.00002368f);
  static constexpr double c2 = static_cast<double>(0.37409196f);
  static constexpr double c3 = static_cast<double>(0.09678418f);
  static constexpr double c4 = static_cast<double>(-0.18628806f);
  static constexpr double c5 = static_cast<double>(0.27886807f);
  static constexpr double c6 = static_cast<double>(-1.13520398f);
  static constexpr double c7 = static_cast<double>(1.48851587f);
  static constexpr double c8 = static_cast<double>(-0.82215223f);
  static constexpr double c9 = static_cast<double>(0.17087277f);
  const double z = std::fabs(x);
  double ans;
  if (z >= 15.0) {
    ans = 0.0;
  } else {
    const double t = 1.0 / (1.0 + 0.5 * z);
    ans = t * std::exp(-z * z + c0 +
                       t * (c1 + t * (c2 + t * (c3 + t * (c4 + t * (c5 + t * (c6 + t * (c7 + t * (c8 + t * c9)))))))));
  }
  // The fit covers z >= 0 only; negative arguments use erfc(-z) = 2 - erfc(z). A NaN passes
  // through both branches and stays NaN.
  return x >= 0.0 ? ans : 2.0 - ans;
}

double dnordf(double x) {
  static constexpr double rsqrt2 = static_cast<double>(0.7071068f);  // 0.7071068286895752
  // Beyond |x| of about 21.2 erfcc is at its cutoff, and the result is exactly 1 or exactly 0.
  return 1.0 - erfcc(rsqrt2 * x) / 2.0;
}

namespace {

// DATAPAC NORPPF core for 0 < p < 1, all arithmetic in single precision.
float norppf_core(float p) {
  static constexpr float p0 = -0.322232431088f, p1 = -1.0f, p2 = -0.342242088547f,
                         p3 = -0.204231210245e-1f, p4 = -0.453642210148e-4f;
  static constexpr float q0 = 0.993484626060e-1f, q1 = 0.588581570495f, q2 = 0.531103462366f,
                         q3 = 0.103537752850f, q4 = 0.38560700634e-2f;
  if (p == 0.5f) return 0.0f;
  // The fit works on the smaller tail, and the sign is restored at the end. For p = 0.975, r =
  // 0.025 and t is about 2.716; the rational term is about -0.756, giving 1.96.
  float r = p;
  if (p > 0.5f) r = 1.0f - p;
  const float t = std::sqrt(-2.0f * std::log(r));
  const float anum = (((t * p4 + p3) * t + p2) * t + p1) * t + p0;
  const float aden = (((t * q4 + q3) * t + q2) * t + q1) * t + q0;
  float ppf = t + anum / aden;
  if (p < 0.5f) ppf = -ppf;
  return ppf;
}

// NaN fails both comparisons and so reaches the last return.
double out_of_range_quantile(float p) {
  if (p <= 0.0f) return -std::numeric_limits<double>::infinity();
  if (p >= 1.0f) return std::numeric_limits<double>::infinity();
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

bool norppf(float p, float& ppf) {
  // Written as a negated range test so that NaN is rejected too.
  if (!(p > 0.0f && p < 1.0f)) return false;
  ppf = norppf_core(p);
  return true;
}

double normal_quantile(double p) {
  const float ps = static_cast<float>(p);
  // The range is tested after rounding: a p of 1 - 1e-9 is inside (0, 1) as a double but becomes
  // 1.0f, and so gives +infinity.
  if (!(ps > 0.0f && ps < 1.0f)) return out_of_range_quantile(ps);
  return static_cast<double>(norppf_core(ps));
}

// AS 66 (Hill 1973), constants of the StatLib double-precision version.
double alnorm(double x, bool upper) {
  // Beyond ltone a lower-tail result is taken as 1, and beyond utzero an upper tail as 0; con is
  // where the central formula hands over to the continued fraction.
  static constexpr double ltone = 7.0, utzero = 18.66, con = 1.28;
  static constexpr double p = 0.398942280444, q = 0.39990348504, r = 0.398942280385;
  static constexpr double a1 = 5.75885480458, a2 = 2.62433121679, a3 = 5.92885724438;
  static constexpr double b1 = -29.8213557807, b2 = 48.6959930692;
  static constexpr double c1 = -3.8052e-8, c2 = 3.98064794e-4, c3 = -0.151679116635,
                          c4 = 4.8385912808, c5 = 0.742380924027, c6 = 3.99019417011;
  static constexpr double d1 = 1.00000615302, d2 = 1.98615381364, d3 = 5.29330324926,
                          d4 = -15.1508972451, d5 = 30.789933034;
  if (std::isnan(x)) return x;
  bool up = upper;
  double z = x;
  // By symmetry, the area below -2 is the area above 2. Flipping the side returns that small tail
  // directly, without the digits a subtraction from 1 would lose.
  if (z < 0.0) {
    up = !up;
    z = -z;
  }
  double tail;
  // At z = 8 the upper tail is still computed, while the lower-tail request takes tail = 0 and
  // returns 1.
  if (z <= ltone || (up && z <= utzero)) {
    const double y = 0.5 * z * z;
    if (z > con) {
      tail = r * std::exp(-y) /
             (z + c1 + d1 / (z + c2 + d2 / (z + c3 + d3 / (z + c4 + d4 / (z + c5 + d5 / (z + c6))))));
    } else {
      tail = 0.5 - z * (p - q * y / (y + a1 + b1 / (y + a2 + b2 / (y + a3))));
    }
  } else {
    tail = 0.0;
  }
  return up ? tail : 1.0 - tail;
}

}  // namespace morvelan
