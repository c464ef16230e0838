// Numerical differentiation by Ridders' method: difference quotients at a
// geometrically decreasing sequence of steps, extrapolated to zero step in a
// Neville table, with the error estimated from the table and the noise of
// the function values.
//
// Central differences are used when x0 has room on both sides; otherwise
// one-sided differences towards the larger side.  Every evaluation point
// lies in [xmin, xmax].  The accuracy of the function values, when not
// given, is estimated (faccur) from the scatter of the sixth difference of
// f over a small step, which for a smooth function is rounding noise only.
#include "numerics/diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace morvelan {

namespace {

constexpr int kTable = 10;  // refinement steps per sweep
constexpr int kSweeps = 8;  // sweeps, each starting at a tenth of the step before
constexpr double kGood = 1.0e-12;  // relative error at which no sweep can improve
constexpr double kSafe = 2.0;
constexpr double kConCentral = 1.4;  // step reduction, central differences
constexpr double kConOneSided = 2.0; // step reduction, one-sided differences
constexpr double kEps = std::numeric_limits<double>::epsilon();

struct Stencil {
  int iord;
  bool central;
  double x0, xmin, xmax, f0;
  const std::function<double(double)>* f;

  double at(double x) const { return (*f)(std::clamp(x, xmin, xmax)); }

  // Difference quotient of order iord with step h (signed for one-sided).
  double quotient(double h) const {
    if (central) {
      switch (iord) {
        case 1:
          return (at(x0 + h) - at(x0 - h)) / (2.0 * h);
        case 2:
          return (at(x0 + h) - 2.0 * f0 + at(x0 - h)) / (h * h);
        default:
          return (at(x0 + 2.0 * h) - 2.0 * at(x0 + h) + 2.0 * at(x0 - h) -
                  at(x0 - 2.0 * h)) /
                 (2.0 * h * h * h);
      }
    }
    switch (iord) {
      case 1:
        return (at(x0 + h) - f0) / h;
      case 2:
        return (at(x0 + 2.0 * h) - 2.0 * at(x0 + h) + f0) / (h * h);
      default:
        return (at(x0 + 3.0 * h) - 3.0 * at(x0 + 2.0 * h) + 3.0 * at(x0 + h) - f0) /
               (h * h * h);
    }
  }

  // Bound on the effect of an error facc in each function value.
  double noise(double h, double facc) const {
    static constexpr double kCentral[3] = {1.0, 4.0, 3.0};
    static constexpr double kOneSided[3] = {2.0, 4.0, 8.0};
    const double c = central ? kCentral[iord - 1] : kOneSided[iord - 1];
    return c * facc / std::pow(std::fabs(h), iord);
  }

  // Points reached by the stencil, in units of the step.
  int reach() const { return central ? (iord == 3 ? 2 : 1) : iord; }
};

struct Sweep {
  double deriv = 0.0;
  double error = std::numeric_limits<double>::infinity();
  double step = 0.0;  // step of the table row that gave the estimate
};

// One Ridders sweep from step h0.
Sweep ridders(const Stencil& s, double h0, double target) {
  const double con = s.central ? kConCentral : kConOneSided;
  const double order_factor = s.central ? con * con : con;
  std::array<std::array<double, kTable>, kTable> a{};
  Sweep out;
  double h = h0;
  a[0][0] = s.quotient(h);
  for (int i = 1; i < kTable; ++i) {
    h /= con;
    a[0][i] = s.quotient(h);
    double fac = order_factor;
    for (int j = 1; j <= i; ++j) {
      a[j][i] = (a[j - 1][i] * fac - a[j - 1][i - 1]) / (fac - 1.0);
      fac *= order_factor;
      const double errt =
          std::max(std::fabs(a[j][i] - a[j - 1][i]), std::fabs(a[j][i] - a[j - 1][i - 1]));
      if (errt <= out.error) {
        out.error = errt;
        out.deriv = a[j][i];
        out.step = h;
      }
    }
    if (target > 0.0 && out.error <= target) break;
    // Higher order is worse by a significant factor: rounding has set in.
    if (std::fabs(a[i][i] - a[i - 1][i - 1]) >= kSafe * out.error) break;
  }
  return out;
}

// Estimated absolute accuracy of the function values near x0, from the
// sixth difference over a small step (seven points inside the interval).
double faccur(const Stencil& s, double room_left, double room_right) {
  const double want = std::ldexp(std::max(std::fabs(s.x0), 1.0), -20);
  double start;
  double hs;
  if (std::min(room_left, room_right) >= 3.0 * want) {
    hs = want;
    start = s.x0 - 3.0 * hs;
  } else if (room_right >= room_left) {
    hs = std::min(want, room_right / 6.0);
    start = s.x0;
  } else {
    hs = std::min(want, room_left / 6.0);
    start = s.x0 - 6.0 * hs;
  }
  static constexpr double kC[7] = {1.0, -6.0, 15.0, -20.0, 15.0, -6.0, 1.0};
  double d6 = 0.0;
  double fmax = std::fabs(s.f0);
  for (int j = 0; j < 7; ++j) {
    const double x = start + j * hs;
    const double v = (x == s.x0) ? s.f0 : s.at(x);
    d6 += kC[j] * v;
    fmax = std::max(fmax, std::fabs(v));
  }
  // For independent errors of size e the sixth difference has spread
  // sqrt(924) e; allow a factor 2 for a single sample.
  return std::max(2.0 * std::fabs(d6) / std::sqrt(924.0), kEps * fmax);
}

}  // namespace

void diff(int iord, double x0, double xmin, double xmax,
          const std::function<double(double)>& f, double eps, double acc, double& deriv,
          double& error, int& ifail) {
  deriv = 0.0;
  error = 0.0;
  if (iord < 1 || iord > 3 || !(xmax > xmin) || !(x0 >= xmin && x0 <= xmax)) {
    ifail = 2;
    return;
  }

  const double room_left = x0 - xmin;
  const double room_right = xmax - x0;
  const double scale = std::max(std::fabs(x0), 1.0);
  const double h_want = 0.1 * scale;
  const double h_floor = 64.0 * kEps * scale;

  Stencil s{iord, true, x0, xmin, xmax, 0.0, &f};
  const double hc = std::min(h_want, std::min(room_left, room_right) / s.reach());
  Stencil one = s;
  one.central = false;
  const double ho = std::min(h_want, std::max(room_left, room_right) / one.reach());

  double h0;
  if (4.0 * hc >= ho && hc >= h_floor) {
    h0 = hc;
  } else {
    s.central = false;
    h0 = room_right >= room_left ? ho : -ho;
  }
  if (std::fabs(h0) < h_floor) {
    ifail = 3;
    return;
  }
  // Keep the outermost points strictly inside the interval after rounding.
  h0 *= 1.0 - 8.0 * kEps;

  s.f0 = f(x0);
  double facc = 0.0;
  if (acc > 0.0) {
    facc = acc;
  } else {
    facc = faccur(s, room_left, room_right);
    if (acc < 0.0) facc = std::max(facc, -acc * std::fabs(s.f0));
  }

  // Sweeps from first steps 1, 1/10, 1/100, ... of the largest one: a
  // function that varies on a shorter scale than the first step is caught
  // by a later sweep.  Each sweep's error includes the effect of the noise
  // of f at its step; the sweep with the smallest error is kept.
  double best = 0.0;
  double best_err = std::numeric_limits<double>::infinity();
  double h = h0;
  for (int sweep = 0; sweep < kSweeps && std::fabs(h) >= h_floor; ++sweep, h /= 10.0) {
    double target = 0.0;
    if (eps > 0.0) target = eps;
    if (eps < 0.0 && best_err < std::numeric_limits<double>::infinity())
      target = -eps * std::fabs(best);
    const Sweep r = ridders(s, h, target);
    const double err = std::max(r.error, s.noise(r.step, facc));
    if (err < best_err) {
      best = r.deriv;
      best_err = err;
    }
    if (eps > 0.0 && best_err <= eps) break;
    if (eps < 0.0 && best_err <= -eps * std::fabs(best)) break;
    // Near full precision already: smaller steps can only add noise.
    if (best_err <= kGood * std::fabs(best)) break;
  }

  deriv = best;
  error = best_err;
  ifail = 0;
  if (eps > 0.0 && error > eps) ifail = 1;
  if (eps < 0.0 && error > -eps * std::fabs(deriv)) ifail = 1;
}

}  // namespace morvelan
