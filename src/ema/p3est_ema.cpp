// Expected Moments Algorithm (Cohn, Lane and Baier 1997): iteration of
// expected-moments steps with regional-skew weighting and a lower skew bound.
#include "ema/p3est_ema.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "support/console.h"
#include "numerics/repeated_sum.h"
#include "p3/mp3_memo.h"
#include "p3/p3.h"
#include "support/stop.h"

namespace morvelan {

namespace {

constexpr double kSkewFloor = -1.41;

// The conditional moments of a step are taken about the current fit's mean
// instead of about 0 when its mean exceeds this many standard deviations:
// the central moments formed from moments about 0 lose about k log10(|M|/s)
// digits to cancellation (on a record of small spread with censored years
// the skew lost its first digits), while about the fit's mean they keep
// them. Below it the two agree to rounding, and the moments about 0 are
// kept.
constexpr double kCentredSpreadRatio = 100.0;

double step_centre(const P3Moments& c) {
  return std::fabs(c.mean) > kCentredSpreadRatio * std::sqrt(c.variance) ? c.mean : 0.0;
}

// E[(X - M)^2] and E[(X - M)^3] of an interval from its moments e1, e2, e3
// about a centre z, with dm = M - z.
void central_moments(double e1, double e2, double e3, double dm, double& c2, double& c3) {
  c2 = e2 - 2.0 * dm * e1 + dm * dm;
  c3 = e3 - 3.0 * dm * e2 + 3.0 * dm * dm * e1 - dm * dm * dm;
}

double& component(P3Moments& m, int k) {
  return k == 0 ? m.mean : (k == 1 ? m.variance : m.skew);
}

// One line of the failure dump: iterate number, mean, variance, skew and
// distance in free format.
void dump_iterate(Computation& ctx, int i, const P3Moments& m, double d) {
  ctx.diagnostics.record(DiagnosticKind::ema_iterate, {static_cast<double>(i), m.mean, m.variance, m.skew, d});
}

int count_exact(int n, std::span<const double> ql, std::span<const double> qu) {
  int ne = 0;
  for (int i = 0; i < n; ++i) ne += ql[i] == qu[i];
  return ne;
}

// The constants of the exact observations are not finite for one or two of
// them (none leaves nothing for them to correct).
void check_constants(Computation& ctx, EmaConstants which, int ne) {
  if (which != EmaConstants::exact_observations || ne == 0 || ne >= 3) return;
  stop_run(ctx,
           {ci("(moms_p3): the small-sample constants of the exact observations need at least 3 of them;"
               " exact observations: " +
               std::to_string(ne))},
           "(moms_p3): too few exact observations for their small-sample constants",
           "EMA_CONSTANTS EXACT needs at least 3 exact peaks after the low-outlier screening; use"
           " EMA_CONSTANTS ALL (the default)");
}

// The observations of one fit_ema_moments call sorted out once for all its
// steps: exact observations, and the distinct intervals whose conditional
// moments a step computes (every interval equal to one of them shares its
// moments, as in expected_moments_step). A step through the plan adds the same doubles
// in the same order as expected_moments_step, so it gives the same next iterate, without
// walking the 3n stored moments of every observation at each step.
class StepPlan {
 public:
  StepPlan(int n, std::span<const double> ql, std::span<const double> qu,
           std::span<const int> owner, EmaConstants constants)
      : n_(n), ql_(ql), qu_(qu) {
    const auto un = static_cast<std::size_t>(n);
    slot_all_.resize(un);
    slot_run_.resize(un);
    for (std::size_t i = 0; i < un; ++i) {
      if (ql[i] == qu[i]) {
        exact_.push_back(ql[i]);
        const int e = static_cast<int>(exact_.size()) - 1;
        slot_all_[i] = e;
        slot_run_[i] = e;
        continue;
      }
      const auto o = static_cast<std::size_t>(owner[i]);
      if (o == i) {
        slot_all_[i] = static_cast<int>(first_all_.size());
        first_all_.push_back(static_cast<int>(i));
      } else {
        slot_all_[i] = slot_all_[o];
      }
      // Without gamma scale only runs of consecutive equal intervals share.
      if (i > 0 && ql[i] == ql[i - 1] && qu[i] == qu[i - 1]) {
        slot_run_[i] = slot_run_[i - 1];
      } else {
        slot_run_[i] = static_cast<int>(first_run_.size());
        first_run_.push_back(static_cast<int>(i));
      }
    }
    // Interval slots follow the exact values in one table of first moments.
    const int ne = static_cast<int>(exact_.size());
    for (std::size_t i = 0; i < un; ++i)
      if (!(ql[i] == qu[i])) {
        slot_all_[i] += ne;
        slot_run_[i] += ne;
      }
    runs(slot_all_, runs_all_, interval_runs_all_);
    runs(slot_run_, runs_run_, interval_runs_run_);
    const std::size_t most = std::max(first_all_.size(), first_run_.size());
    first_.assign(exact_.begin(), exact_.end());
    first_.resize(exact_.size() + most);
    second_.resize(most);
    third_.resize(most);
    add2_.resize(most);
    add3_.resize(most);
    constants_ = small_sample_constants(constants, n, static_cast<int>(exact_.size()));
  }

  // One expected-moments step from c, as expected_moments_step.
  void step(Computation& ctx, const P3Moments& c, P3Moments& next) {
    P3Params par;
    moments_to_parameters(c, par);
    const bool share_all = par.beta != 0.0;
    const std::vector<int>& firsts = share_all ? first_all_ : first_run_;
    const std::vector<Run>& runs = share_all ? runs_all_ : runs_run_;
    const std::vector<Run>& interval_runs = share_all ? interval_runs_all_ : interval_runs_run_;
    const std::size_t ne = exact_.size();
    const double centre = step_centre(c);
    // Intervals sharing a bound (an infinite one, or a threshold) share its
    // incomplete gamma functions within the step.
    bounds_.clear();
    for (std::size_t d = 0; d < firsts.size(); ++d) {
      const auto i = static_cast<std::size_t>(firsts[d]);
      // Extended arithmetic: the double-only evaluation is faster but moves
      // the printed confidence limits of degenerate stations by tens of units
      // in their last digit.
      std::array<double, 3> mi{};
      mp3_about(ctx, ql_[i], qu_[i], c, centre, std::span<double>(mi), Mp3Arithmetic::extended, &bounds_);
      first_[ne + d] = mi[0];
      second_[d] = mi[1];
      third_[d] = mi[2];
    }
    // Consecutive observations of one slot add the same double: a run of
    // them is added by add_repeated, with the rounding of every addition.
    double sum1 = 0.0;
    for (const Run& r : runs)
      sum1 = add_run(sum1, r.slot < ne ? exact_[r.slot] - centre : first_[r.slot], r.count);
    const double dn = static_cast<double>(n_);
    const double dm = sum1 / dn;  // the new mean less the centre
    const double m = centre + dm;
    const double mneg = -m;

    double se2 = 0.0, se3 = 0.0, sc2 = 0.0, sc3 = 0.0;
    for (const double x : exact_) {
      const double d = centre == 0.0 ? x - m : (x - centre) - dm;
      se2 += d * d;
      se3 += d * d * d;
    }
    // E[(X - M)^k | interval] once per distinct interval, by the binomial
    // expansion of the moments about 0 or from those about the fit's mean;
    // the sums take them in record order.
    for (std::size_t d = 0; d < firsts.size(); ++d) {
      const double m0 = first_[ne + d], m1 = second_[d], m2 = third_[d];
      if (centre != 0.0) {
        central_moments(m0, m1, m2, dm, add2_[d], add3_[d]);
        continue;
      }
      add2_[d] = m1 + mneg * mneg + 2.0 * m0 * mneg;
      add3_[d] = m2 + mneg * mneg * mneg + 3.0 * m0 * (mneg * mneg) + 3.0 * m1 * mneg;
    }
    for (const Run& r : interval_runs) {
      sc2 = add_run(sc2, add2_[r.slot], r.count);
      sc3 = add_run(sc3, add3_[r.slot], r.count);
    }
    next.mean = m;
    next.variance = (constants_.c2 * se2 + sc2) / dn;
    next.skew = (constants_.c3 * se3 + sc3) / (dn * std::pow(next.variance, 1.5));
  }

 private:
  struct Run {
    std::size_t slot;  // slot in first_ (all observations) or in add2_ (intervals)
    std::int64_t count;
  };

  static double add_run(double s, double v, std::int64_t count) {
    return count == 1 ? s + v : add_repeated(s, v, count);
  }

  // Runs of equal slots over all observations, and over the intervals
  // (their slots counted from the first interval slot).
  void runs(const std::vector<int>& slot, std::vector<Run>& all, std::vector<Run>& intervals) const {
    const auto ne = static_cast<std::size_t>(exact_.size());
    for (std::size_t i = 0; i < slot.size(); ++i) {
      const auto k = static_cast<std::size_t>(slot[i]);
      if (!all.empty() && all.back().slot == k)
        ++all.back().count;
      else
        all.push_back({k, 1});
      if (k < ne) continue;
      if (!intervals.empty() && intervals.back().slot == k - ne)
        ++intervals.back().count;
      else
        intervals.push_back({k - ne, 1});
    }
  }

  int n_;
  std::span<const double> ql_, qu_;
  std::vector<double> exact_;               // exact values in record order
  std::vector<Run> runs_all_, runs_run_;
  std::vector<Run> interval_runs_all_, interval_runs_run_;
  std::vector<int> first_all_, first_run_;  // first position of each distinct interval
  std::vector<int> slot_all_, slot_run_;    // slot of each observation in first_
  std::vector<double> first_;               // exact values, then first moments
  std::vector<double> second_, third_, add2_, add3_;
  SmallSampleConstants constants_;
  Mp3Memo bounds_;
};

// Whether an iteration stops at an iterate, from its distance to the one
// before (EmaConvergence).
class StoppingRule {
 public:
  explicit StoppingRule(EmaConvergence rule) : fixed_point_(rule == EmaConvergence::fixed_point) {}

  bool stops(double d) {
    if (!fixed_point_) return d <= kEmaTolerance;
    if (d == 0.0) return true;
    if (!near_ && !(d <= kEmaTolerance)) return false;
    near_ = true;
    if (d < smallest_) {
      smallest_ = d;
      stalled_ = 0;
    } else if (d >= smallest_) {
      ++stalled_;  // a distance that is not a number counts neither way
    }
    return stalled_ >= kEmaFixedPointStall;
  }

 private:
  bool fixed_point_;
  bool near_ = false;  // kEmaTolerance was met
  double smallest_ = std::numeric_limits<double>::infinity();
  int stalled_ = 0;    // successive iterates without a smaller distance
};

}  // namespace

SmallSampleConstants small_sample_constants(EmaConstants which, int n, int ne) {
  const double k = static_cast<double>(which == EmaConstants::exact_observations ? ne : n);
  return {k / (k - 1.0), k * k / ((k - 1.0) * (k - 2.0))};
}

double iterate_distance(const P3Moments& p, const P3Moments& c) {
  const double v = c.variance;
  const double dm = p.mean - c.mean;
  const double dv = p.variance - c.variance;
  const double dg = p.skew - c.skew;
  // Exponents (1, 2, 0) of the variance; divisors 1, 10, 100.
  return dm * dm / v / 1.0 + dv * dv / (v * v) / 10.0 + dg * dg / 1.0 / 100.0;
}

double skew_lower_bound(int n, std::span<const double> ql, const P3Moments& m) {
  double qmax = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) qmax = std::max(qmax, ql[i]);
  return skew_lower_bound(qmax, m);
}

double skew_lower_bound(double qmax, const P3Moments& m) {
  double bound = kSkewFloor;
  // Skew at which the upper end M - 2 sqrt(V)/G of a left-skewed fit falls on
  // the largest observed lower bound. It only constrains the fit when that
  // bound lies above the mean (the term is then negative); otherwise every
  // left-skewed fit already admits it.
  const double dm = m.mean - qmax;
  if (dm < 0.0) {
    const double b = 2.0 * std::sqrt(m.variance) / dm;
    if (!std::isnan(b)) bound = std::max(bound, b);
  }
  if (std::isnan(m.skew)) return bound;
  return std::max(m.skew, bound);
}

std::vector<int> interval_owners(int n, std::span<const double> ql, std::span<const double> qu) {
  const auto un = static_cast<std::size_t>(std::max(n, 0));
  std::vector<int> owner(un);
  for (std::size_t i = 0; i < un; ++i) owner[i] = static_cast<int>(i);
  for (std::size_t i = 0; i < un; ++i)
    if (std::isnan(ql[i]) || std::isnan(qu[i])) return owner;  // no order to sort by
  // Sort by (lower, upper) bound, then position: within a run of equal
  // intervals the first in the record comes first and owns the run. (The
  // position as last key makes a plain sort stable; std::stable_sort's
  // temporary buffer trips AddressSanitizer's allocation check with GCC 12.)
  std::vector<int> order(owner);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (ql[a] != ql[b]) return ql[a] < ql[b];
    if (qu[a] != qu[b]) return qu[a] < qu[b];
    return a < b;
  });
  for (std::size_t j = 1; j < un; ++j) {
    const int a = order[j - 1], b = order[j];
    if (ql[a] == ql[b] && qu[a] == qu[b]) owner[b] = owner[a];
  }
  return owner;
}

P3Moments expected_moments_step(Computation& ctx, int n, std::span<const double> ql, std::span<const double> qu,
                                const P3Moments& c, std::span<double> m_nc_moms, EmaConstants constants) {
  const std::vector<int> owner = interval_owners(std::clamp(n, 0, kEmaMaxObservations), ql, qu);
  return expected_moments_step(ctx, n, ql, qu, owner, c, m_nc_moms, constants);
}

P3Moments expected_moments_step(Computation& ctx, int n, std::span<const double> ql, std::span<const double> qu,
                                std::span<const int> owner, const P3Moments& c, std::span<double> m_nc_moms,
                                EmaConstants constants) {
  if (n > kEmaMaxObservations) {
    stop_run(ctx, {ci("(moms_p3): sample size too large "), ci(n)}, "(moms_p3): sample size too large");
  }
  if (n < 1) {
    stop_run(ctx, {ci("(moms_p3): no observations to fit "), ci(n)}, "(moms_p3): no observations to fit");
  }
  // Conditional non-central moments; every distinct interval (both bounds
  // equal) is computed once, at its first occurrence in the record, and its
  // later occurrences copy it. The copies are the same doubles, so the sums
  // below are those of computing every observation.
  // A fit without gamma scale makes mp3 write one notice per call; there
  // only runs of consecutive equal intervals are shared, so that the
  // console shows the notices of one computation per run.
  P3Params par;
  moments_to_parameters(c, par);
  const bool share_all = par.beta != 0.0;
  const double centre = step_centre(c);
  double sum1 = 0.0;
  for (int i = 0; i < n; ++i) {
    double* mi = &m_nc_moms[3 * static_cast<std::size_t>(i)];
    int o = owner[static_cast<std::size_t>(i)];
    if (!share_all) o = (i > 0 && ql[i] == ql[i - 1] && qu[i] == qu[i - 1]) ? i - 1 : i;
    if (ql[i] == qu[i]) {
      // An exact observation: its conditional powers are its own powers (the
      // point case of mp3, without the normal deviates of its bounds).
      const double x = ql[i] - centre;
      mi[0] = x;
      mi[1] = x * x;
      mi[2] = x * x * x;
    } else if (o == i) {
      // Extended arithmetic: the double-only evaluation is faster but moves
      // the printed confidence limits of degenerate stations by tens of units
      // in their last digit.
      mp3_about(ctx, ql[i], qu[i], c, centre, std::span<double>(mi, 3), Mp3Arithmetic::extended);
    } else {
      const double* mo = &m_nc_moms[3 * static_cast<std::size_t>(o)];
      mi[0] = mo[0];
      mi[1] = mo[1];
      mi[2] = mo[2];
    }
    sum1 += mi[0];
  }
  const double dn = static_cast<double>(n);
  const double dm = sum1 / dn;  // the new mean less the centre
  const double m = centre + dm;
  const double mneg = -m;

  double se2 = 0.0, se3 = 0.0, sc2 = 0.0, sc3 = 0.0;
  int ne = 0;
  for (int i = 0; i < n; ++i) {
    if (ql[i] == qu[i]) {
      const double d = centre == 0.0 ? ql[i] - m : (ql[i] - centre) - dm;
      se2 += d * d;
      se3 += d * d * d;
      ++ne;
    } else if (centre != 0.0) {
      const double* mi = &m_nc_moms[3 * static_cast<std::size_t>(i)];
      double a2, a3;
      central_moments(mi[0], mi[1], mi[2], dm, a2, a3);
      sc2 += a2;
      sc3 += a3;
    } else {
      const double* mi = &m_nc_moms[3 * static_cast<std::size_t>(i)];
      // E[(X - M)^k | interval] by the binomial expansion.
      sc2 += mi[1] + mneg * mneg + 2.0 * mi[0] * mneg;
      sc3 += mi[2] + mneg * mneg * mneg + 3.0 * mi[0] * (mneg * mneg) + 3.0 * mi[1] * mneg;
    }
  }
  // Small-sample bias corrections on the exact observations only.
  check_constants(ctx, constants, ne);
  const SmallSampleConstants k = small_sample_constants(constants, n, ne);
  P3Moments next;
  next.mean = m;
  next.variance = (k.c2 * se2 + sc2) / dn;
  next.skew = (k.c3 * se3 + sc3) / (dn * std::pow(next.variance, 1.5));
  return next;
}

EmaFit fit_ema_moments(Computation& ctx, int n, std::span<const double> ql, std::span<const double> qu,
                       double xs, const RegionalSkew& regional, const EmaSettings& settings) {
  const EmaConstants constants = settings.constants;
  const EmaConvergence convergence = settings.convergence;
  EmaFit fit;
  P3Moments& result = fit.moments;
  int& iterations = fit.iterations;
  // Working storage of this call, allocated once: the iterate history, the
  // distances and the conditional moments of every observation.
  std::vector<P3Moments> moms;
  std::vector<double> d11;
  moms.reserve(kEmaMaxIterates);
  d11.reserve(kEmaMaxIterates);
  if (n > kEmaMaxObservations) {
    stop_run(ctx, {ci("(moms_p3): sample size too large "), ci(n)}, "(moms_p3): sample size too large");
  }
  if (n < 1) {
    stop_run(ctx, {ci("(moms_p3): no observations to fit "), ci(n)}, "(moms_p3): no observations to fit");
  }
  check_constants(ctx, constants, count_exact(n, ql, qu));
  const std::vector<int> owner = interval_owners(n, ql, qu);
  StepPlan plan(n, ql, qu, owner, constants);

  // The skew bound's largest lower bound, the same for every iterate.
  double qmax = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) qmax = std::max(qmax, ql[i]);

  moms.push_back(P3Moments{0.0, 1.0, 0.0});  // iterate 1: the fixed start
  d11.push_back(0.0);
  StoppingRule stopping(convergence);

  for (int i = 2;; ++i) {
    P3Moments cur;
    plan.step(ctx, moms.back(), cur);

    switch (regional.use) {
      case RegionalSkewUse::weighted: {
        const double yr = regional.mse;
        cur.skew = (yr * cur.skew + xs * regional.skew) / (yr + xs);
        break;
      }
      case RegionalSkewUse::imposed: cur.skew = regional.skew; break;
      case RegionalSkewUse::none: break;
    }
    cur.skew = skew_lower_bound(qmax, cur);
    moms.push_back(cur);

    if (i > kEmaCyclingStart) {
      // Cycling correction: each component becomes the mean of its last six
      // iterates (the current one included); one diagnostic tells it (its
      // four notice lines once per component show the iterate before, which
      // the correction leaves alone).
      ctx.diagnostics.record(DiagnosticKind::ema_cycling, {static_cast<double>(i), moms[i - 2].mean});
      for (int k = 0; k < 3; ++k) {
        double s = 0.0;
        for (int j = i - 5; j <= i; ++j) s += component(moms[j - 1], k);
        component(moms[i - 1], k) = s / 6.0;
      }
    }

    const double d = iterate_distance(moms[i - 2], moms[i - 1]);
    d11.push_back(d);
    if (stopping.stops(d)) {
      result = moms[i - 1];
      iterations = i;
      return fit;
    }
    if (i == kEmaMaxIterates) {
      ctx.diagnostics.record(DiagnosticKind::ema_no_convergence);
      for (int j = 1; j <= 10; ++j) dump_iterate(ctx, j, moms[j - 1], d11[j - 1]);
      for (int j = kEmaMaxIterates - 10; j <= kEmaMaxIterates; ++j)
        dump_iterate(ctx, j, moms[j - 1], d11[j - 1]);
      throw RunStop(kEmaNoConvergence, 1);
    }
  }
}

}  // namespace morvelan
