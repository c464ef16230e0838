// The multiple Grubbs-Beck test of Cohn et al. (2013).
//
// For k = 1..n/2 the k-th smallest log10 peak is standardised against the
// mean and standard deviation of the peaks above it; the p-value of that
// statistic under a normal sample is an integral over the probability level
// of the k-th smallest of n uniform values, whose integrand approximates the
// conditional distribution of the statistic by a noncentral t distribution.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/normal.h"
#include "support/limits.h"
#include "lowout/mgbt.h"
#include "numerics/beta.h"
#include "support/console.h"
#include "numerics/dqag.h"
#include "numerics/sort.h"
#include "numerics/special.h"
#include "numerics/tnc.h"
#include "p3/p3.h"
#include "support/stop.h"
#include "support/task_pool.h"
#include "support/xerror.h"

namespace morvelan {

namespace {

constexpr double kAlpha01 = 0.01;  // any candidate count below this level is accepted
constexpr double kAlpha10 = 0.10;  // the count may grow one step at a time below this level
constexpr double kPeakFloor = 1.0e-88;  // floor under a peak before its logarithm
constexpr double kTolerance = 1.0e-5;  // absolute and relative, per p-value
constexpr int kGaussKronrod31 = 3;
constexpr double kTailFloor = 1.0e-10;
// The estimate of a p-value: tolerances of its quadrature, the largest error
// estimate accepted, and the drop of the log density of the order statistic
// at the ends of its range.
constexpr double kEstimateAbs = 1.0e-6;
constexpr double kEstimateRel = 1.0e-4;
constexpr double kEstimateWorst = 1.0e-4;
constexpr double kEstimateDrop = 25.0;
constexpr int kGaussKronrod21 = 2;
constexpr double kExactDfLimit = 20.0;  // fp_tnc_cdf's series up to this many degrees of freedom
constexpr int kJumpGrid = 32;
constexpr double kJumpFewest = 16.0;
constexpr double kJumpMost = 70.0;
constexpr int kJumpBisections = 40;
// An estimate within this distance of 0.01 or 0.10 is replaced by the full
// integral before it is compared. The full integral itself can be off by a
// few times its tolerance of 1e-5 (up to 5e-5 seen on 170,000 candidates of
// samples of 10 to 150 peaks, against integrals to 1e-8), the estimate by
// less; estimate and full integral differed by at most 4.1e-5 on 185,000
// candidates of samples of six shapes. The margin is twenty times that.
constexpr double kDecisionMargin = 1.0e-3;

}  // namespace

double fggb(Computation& ctx, const GgbParams& prm, double p) {
  BetaQuantiles quantiles(static_cast<double>(prm.r),
                          static_cast<double>(prm.n) + 1.0 - static_cast<double>(prm.r));
  return fggb(ctx, prm, p, quantiles);
}

double fggb(Computation& ctx, const GgbParams& prm, double p, BetaQuantiles& quantiles) {
  const FlaggedValue q = quantiles(p);
  if (q.fault != 0) ctx.diagnostics.record(beta_quantile_diagnostics(q.fault));
  return fggb_at_level(ctx, prm, q.value);
}

namespace {

// The moments of the m peaks above the order statistic at level q, up to
// the equivalent chi-square degrees of freedom 2h of their sample variance.
struct LevelMoments {
  double m, z, mu1, mu2, mu3, s2, mu1sq, vmean, h;
};

LevelMoments level_moments(const GgbParams& prm, double q) {
  // Counts combined in double: exact for every int, no overflow.
  const double m = static_cast<double>(prm.n) - static_cast<double>(prm.r);
  // q: probability level of the r-th smallest of n uniform values; its
  // normal quantile, and the moments of a standard normal value truncated
  // below there.
  const double z = normal_quantile(q);
  const double lambda = fp_z_pdf(z) / std::max(1.0 - q, kTailFloor);
  const double mu1 = lambda;
  const double mu2 = 1.0 + z * lambda;
  const double mu3 = z * z * lambda + 2.0 * lambda;
  const double mu4 = z * z * z * lambda + 3.0 * mu2;
  const double s2 = mu2 - mu1 * mu1;
  const double s4 = s2 * s2;
  const double mu1sq = mu1 * mu1;
  const double vmean = s2 / m;
  // Variance of the sample variance of m such values, and the equivalent
  // chi-square degrees of freedom 2h of that sample variance.
  const double vs2 = (2.0 / ((m - 1.0) * m)) * s4 +
                     (6.0 * mu2 * mu1sq + (mu4 - 4.0 * mu3 * mu1) - 3.0 * (mu1sq * mu1sq) - s4) / m;
  return {m, z, mu1, mu2, mu3, s2, mu1sq, vmean, s4 / vs2};
}

}  // namespace

double fggb_at_level(Computation& ctx, const GgbParams& prm, double q) {
  const LevelMoments lm = level_moments(prm, q);
  const double m = lm.m, z = lm.z, mu1 = lm.mu1, mu2 = lm.mu2, mu3 = lm.mu3, s2 = lm.s2;
  const double mu1sq = lm.mu1sq, vmean = lm.vmean, h = lm.h;
  const double c2 = (2.0 * (mu1sq * mu1) + (mu3 - 3.0 * mu2 * mu1)) / std::sqrt((m - 1.0) * m);
  const double es = std::exp(log_gamma_lanczos(h + 0.5) - log_gamma_lanczos(h)) * std::sqrt(s2 / h);
  const double c1 = c2 / (2.0 * es);
  const double vs = s2 - es * es;
  const double b = c1 / vs;
  const double muc = mu1 - b * es;
  const double vc = vmean - c1 * c1 / vs;
  const double nu = 2.0 * h;
  const double delta = (muc - z) / std::sqrt(vc);
  const double t = -std::sqrt(s2 / vc) * (prm.eta + b);
  const FlaggedValue v = fp_tnc_cdf(t, nu, delta);
  if (v.fault != 0) ctx.diagnostics.record(DiagnosticKind::tnc_cdf_series, {t, nu, delta});
  return 1.0 - v.value;
}

int mgbt_sweep(std::span<const double> pvalues, int half) {
  int nlow = 0;
  for (int k = 1; k <= half; ++k) {
    const double pv = pvalues[k - 1];
    if (pv < kAlpha01) nlow = k;
    if (pv < kAlpha10 && k - 1 == nlow) nlow = k;
  }
  return nlow;
}

std::optional<double> ggbcritp(Computation& ctx, int n, int r, double eta, GgbWorkspace& ws) {
  // r < 1 has no order statistic; it is refused like the other invalid pairs.
  if (n < 10 || r > n / 2 || r < 1) {
    ctx.diagnostics.record(DiagnosticKind::ggbcritp_invalid, {static_cast<double>(n), static_cast<double>(r)});
    return std::nullopt;
  }
  const GgbParams prm{eta, n, r};
  // The quantiles of the r-th order statistic are started from the levels
  // already solved for this integral.
  BetaQuantiles quantiles(static_cast<double>(r), static_cast<double>(n) + 1.0 - static_cast<double>(r));
  // The closure holds one pointer, small enough for std::function to keep
  // it without allocating.
  struct Refs {
    Computation& ctx;
    const GgbParams& prm;
    BetaQuantiles& quantiles;
  } refs{ctx, prm, quantiles};
  const std::function<double(double)> integrand = [&refs](double p) {
    return fggb(refs.ctx, refs.prm, p, refs.quantiles);
  };
  // A non-zero ier is reported (ier 6 ends the run); the estimate is used as
  // returned.
  const QagResult q = dqag(integrand, {0.0, 1.0, kTolerance, kTolerance, kGaussKronrod31, GgbWorkspace::kLimit},
                           ws.iwork, ws.work);
  if (q.ier != 0) {
    const SlatecMessage m = dqag_message(q.ier);
    xerror(ctx, m.text, q.ier, m.level);
  }
  return q.value;
}

std::optional<double> ggbcritp(Computation& ctx, int n, int r, double eta) {
  GgbWorkspace ws;
  return ggbcritp(ctx, n, r, eta, ws);
}

namespace {

std::optional<double> estimate_integral(int n, int r, double eta, GgbWorkspace& ws) {
  if (n < 10 || r > n / 2 || r < 1) return std::nullopt;
  // The same integral over the level q of the order statistic instead of its
  // probability p: dp = f(q) dq with f the Beta(a, b) density, a = r,
  // b = n + 1 - r, taken in x = logit(q), where the weight
  // f(q) q (1 - q) = q^a (1 - q)^b / B(a, b) is bell-shaped. No Beta quantile
  // is needed, and the integrand is smooth where the one over p is steep.
  const GgbParams prm{eta, n, r};
  const double a = static_cast<double>(r);
  const double b = static_cast<double>(n) + 1.0 - a;
  const double lnbeta = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
  // ln q = -ln(1 + e^-x), ln(1 - q) = ln q - x.
  const auto log_weight = [&](double x, double& q) {
    const double e = std::exp(-x);
    q = 1.0 / (1.0 + e);
    const double lnq = -std::log1p(e);
    return a * lnq + b * (lnq - x) - lnbeta;
  };
  // Range: out from the mode x0 = ln(a / b) in steps of the width at the
  // mode, doubled until the log weight has dropped by kEstimateDrop (the
  // log weight is concave, so the mass beyond is below e^-25 of the peak).
  const double x0 = std::log(a / b);
  double q = 0.0;
  const double top = log_weight(x0, q) - kEstimateDrop;
  const double width = std::sqrt((a + b) / (a * b));
  double lo = x0 - width;
  for (double s = 2.0 * width; log_weight(lo, q) > top; s *= 2.0) lo = x0 - s;
  double hi = x0 + width;
  for (double s = 2.0 * width; log_weight(hi, q) > top; s *= 2.0) hi = x0 + s;

  std::ostringstream& out = ws.fresh_console();
  Computation quiet(&out);
  const std::function<double(double)> integrand = [&](double x) {
    double level = 0.0;
    const double lw = log_weight(x, level);
    if (lw < top) return 0.0;
    const double w = std::exp(lw);
    const double g = fggb_at_level(quiet, prm, level);
    // The moment formulas lose every digit for q within 1e-4 of 1, where
    // the weight is negligible; there such a value counts as none.
    if (!std::isfinite(g) && w < 1.0e-12) return 0.0;
    return g * w;
  };
  // The noncentral t distribution changes method where its degrees of
  // freedom 2h pass 20, and the integrand jumps there: the range is cut at
  // each such point (found on a grid of the range, then by bisection), so
  // that no Kronrod rule straddles a jump.
  const auto above = [&](double x) {
    double level = 0.0;
    log_weight(x, level);
    return 2.0 * level_moments(prm, level).h > kExactDfLimit;
  };
  // Over the levels of the range (normal quantiles below 2.2 for b >= 6)
  // 2h lies between 0.31 m and 1.14 m, m = n - r: outside m = 16..70 it
  // never meets 20.
  const double m = b - 1.0;
  const bool may_jump = m >= kJumpFewest && m <= kJumpMost;
  std::vector<double> cuts{lo};
  bool side = may_jump && above(lo);
  for (int i = 1; may_jump && i <= kJumpGrid; ++i) {
    const double x = lo + (hi - lo) * i / kJumpGrid;
    const bool now = above(x);
    if (now != side) {
      double a = cuts.back() > x - (hi - lo) / kJumpGrid ? cuts.back() : x - (hi - lo) / kJumpGrid;
      double b = x;
      for (int it = 0; it < kJumpBisections; ++it) {
        const double mid = 0.5 * (a + b);
        (above(mid) == side ? a : b) = mid;
      }
      cuts.push_back(0.5 * (a + b));
      side = now;
    }
  }
  cuts.push_back(hi);

  double value = 0.0;
  double total_err = 0.0;
  for (std::size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
    const QagResult part =
        dqag(integrand,
             {cuts[piece], cuts[piece + 1], kEstimateAbs, kEstimateRel, kGaussKronrod21,
              GgbWorkspace::kLimit},
             ws.iwork, ws.work);
    // Roundoff (ier 2) comes from the single-precision normal quantile's
    // steps at a tolerance already met in effect; the error estimate decides.
    if (!(part.ier == 0 || part.ier == 2)) return std::nullopt;
    value += part.value;
    total_err += part.abserr;
  }
  if (quiet.diagnostics.size() != 0 || !std::isfinite(value) || total_err > kEstimateWorst) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ggbcritp_estimate(int n, int r, double eta, GgbWorkspace& ws) {
  // Runs on the test's worker threads: whatever the quadrature's error
  // reporter would stop, or an allocation that fails, only means no
  // estimate (the full integral follows, where any stop happens in order).
  try {
    return estimate_integral(n, r, eta, ws);
  } catch (...) {
    return std::nullopt;
  }
}

namespace {

// The statistics of the candidates that need an integral, from the largest
// count down, and the defined p-values of the others.
struct Candidates {
  int half = 0;
  std::vector<int> ks;
  std::vector<double> etas;
};

Candidates candidates(Computation& ctx, std::span<const double> x, int n, std::span<double> pvaluew) {
  if (n > kMaxLowOutlierPeaks || static_cast<std::size_t>(n) > pvaluew.size()) {
    const char* text = "MGBTP: too many peaks for the multiple Grubbs-Beck test; the limit is 10000, peaks:";
    stop_run(ctx, {ci(text), ci(n)}, std::string(text) + " " + std::to_string(n));
  }
  std::vector<double> zt(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    zt[i] = std::log10(std::max(x[i], kPeakFloor));
    pvaluew[i] = kNotComputed;
  }
  sort_ascending(n, zt, zt);

  Candidates c;
  c.half = n / 2;
  double s1 = 0.0;
  double s2 = 0.0;
  for (int i = n - 1; i >= c.half + 1; --i) {
    s1 += zt[i];
    s2 += zt[i] * zt[i];
  }
  // From the largest count down, so that the sums over the peaks above the
  // candidate grow by one peak per step.
  c.ks.reserve(static_cast<std::size_t>(std::max(c.half, 0)));
  c.etas.reserve(c.ks.capacity());
  for (int k = c.half; k >= 1; --k) {
    s1 += zt[k];
    s2 += zt[k] * zt[k];
    const double m = static_cast<double>(n - k);
    const double mean = s1 / m;
    const double variance = (s2 - mean * mean * m) / (m - 1.0);
    if (n >= 10 && !(variance > 0.0)) {
      // All peaks above the candidate are equal: a smaller candidate lies
      // infinitely many standard deviations below them, an equal one not at all.
      pvaluew[k - 1] = zt[k - 1] < mean ? 0.0 : 1.0;
      continue;
    }
    c.ks.push_back(k);
    c.etas.push_back((zt[k - 1] - mean) / std::sqrt(variance));
  }
  return c;
}

// The workspaces of one test, kept across its passes over the candidates:
// each thread of a pass takes one and puts it back, so that the quadrature's
// storage (a megabyte and a half each) is allocated once per thread of the
// test instead of once per pass (allocations and releases of that size on
// many threads at once queue on the process's memory map).
class WorkspaceShelf {
 public:
  std::unique_ptr<GgbWorkspace> take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!kept_.empty()) {
        std::unique_ptr<GgbWorkspace> ws = std::move(kept_.back());
        kept_.pop_back();
        return ws;
      }
    }
    return std::make_unique<GgbWorkspace>();
  }
  void put_back(std::unique_ptr<GgbWorkspace> ws) {
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_.push_back(std::move(ws));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<GgbWorkspace>> kept_;
};

// Estimates per thread of a pass over the estimates at least: one takes
// about ten microseconds, a few times what waking a thread costs.
constexpr std::size_t kEstimatesPerThread = 16;

// Runs work(j, ws) for j = 0..count-1 on up to `threads` threads (the
// calling one, and workers of `pool` when given), at least `per_thread`
// indices for each, each thread with a workspace of the shelf. The indices
// are handed out in increasing order.
template <class Work>
void for_each_candidate(TaskPool* pool, WorkspaceShelf& shelf, std::size_t count, int threads,
                        const Work& work, std::size_t per_thread = 1) {
  const std::size_t wanted = std::max<std::size_t>((count + per_thread - 1) / per_thread, 1);
  const unsigned workers = static_cast<unsigned>(
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, wanted));
  std::atomic<std::size_t> next{0};
  const std::function<void()> run = [&]() {
    std::size_t j = next++;
    if (j >= count) return;  // a helper started late: no workspace
    std::unique_ptr<GgbWorkspace> ws = shelf.take();
    for (; j < count; j = next++) work(j, *ws);
    shelf.put_back(std::move(ws));
  };
  run_shared(pool, static_cast<int>(workers) - 1, run);
}

// The full p-value of one candidate with a private console and the
// error-reporter state of ctx, when it is clean: when it recorded nothing
// and left that state unchanged (dqag reports only on an abnormal return,
// whatever the state), so that computing it with ctx would have written
// nothing either. None otherwise: computed again with ctx, where what it
// records is in order and a stop ends the run in order.
std::optional<double> quiet_ggbcritp(const Computation& ctx, int n, int r, double eta, GgbWorkspace& ws) {
  std::ostringstream& out = ws.fresh_console();
  Computation quiet(&out);
  quiet.diagnostics.reporter = ctx.diagnostics.reporter;
  try {
    const std::optional<double> v = ggbcritp(quiet, n, r, eta, ws);
    if (quiet.diagnostics.size() != 0) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

// Every candidate's full p-value, in the serial order: on threads first,
// each with a private console, then with ctx those that were not clean.
void every_pvalue(Computation& ctx, int n, const Candidates& c, std::span<double> pvaluew, int threads,
                  WorkspaceShelf& shelf) {
  const std::size_t count = c.ks.size();
  std::vector<char> settled(count, 0);
  if (threads > 1 && count > 1) {
    std::vector<double> values(count, 0.0);
    for_each_candidate(ctx.workers, shelf, count, threads, [&](std::size_t j, GgbWorkspace& ws) {
      if (const std::optional<double> v = quiet_ggbcritp(ctx, n, c.ks[j], c.etas[j], ws)) {
        values[j] = *v;
        settled[j] = 1;
      }
    });
    for (std::size_t j = 0; j < count; ++j)
      if (settled[j]) pvaluew[c.ks[j] - 1] = values[j];
  }
  std::unique_ptr<GgbWorkspace> ws;
  for (std::size_t j = 0; j < count; ++j) {
    if (settled[j]) continue;
    if (!ws) ws = shelf.take();
    pvaluew[c.ks[j] - 1] = ggbcritp(ctx, n, c.ks[j], c.etas[j], *ws).value_or(kNoPValue);
  }
  if (ws) shelf.put_back(std::move(ws));
}

}  // namespace

int mgbtp(Computation& ctx, std::span<const double> x, int n, std::span<double> pvaluew, int threads) {
  if (n <= 0) return 0;
  const Candidates c = candidates(ctx, x, n, pvaluew);
  WorkspaceShelf shelf;
  every_pvalue(ctx, n, c, pvaluew, threads, shelf);
  return mgbt_sweep(pvaluew, c.half);
}

int mgbtp_decisive(Computation& ctx, std::span<const double> x, int n, std::span<double> pvaluew,
                   int threads, const std::function<int(int)>& printed, std::span<char> estimated) {
  for (char& e : estimated) e = 0;
  if (n <= 0) return 0;
  const Candidates c = candidates(ctx, x, n, pvaluew);
  const int half = c.half;
  const std::size_t count = c.ks.size();

  // Estimates of every candidate, on threads.
  WorkspaceShelf shelf;
  std::vector<double> est(count, 0.0);
  std::vector<char> usable(count, 0);
  for_each_candidate(
      ctx.workers, shelf, count, threads,
      [&](std::size_t j, GgbWorkspace& ws) {
        if (const std::optional<double> e = ggbcritp_estimate(n, c.ks[j], c.etas[j], ws)) {
          est[j] = *e;
          usable[j] = 1;
        }
      },
      kEstimatesPerThread);

  // By count k: the candidate's index, and whether pvaluew holds its final
  // value (a defined p-value or the full integral).
  std::vector<int> index(static_cast<std::size_t>(half) + 1, -1);
  std::vector<char> final_value(static_cast<std::size_t>(half) + 1, 1);
  for (std::size_t j = 0; j < count; ++j) {
    const std::size_t k = static_cast<std::size_t>(c.ks[j]);
    index[k] = static_cast<int>(j);
    final_value[k] = 0;
    pvaluew[k - 1] = est[j];
  }

  // The full integrals the sweep below will ask for, foreseen from the
  // estimates, in one pass over the threads (the worst case, every
  // candidate printed, is one pass instead of one per step of the sweep):
  // those without an estimate or within the margin of 0.01, the printed
  // candidates of the count the estimates give, and the next one (its
  // comparison with 0.10), from the largest count down (as a rule the
  // longest integrals first). They are kept aside until asked for; one
  // never asked for leaves no trace, and one asked for but not foreseen is
  // computed where the sweep asks.
  std::vector<double> full(count, 0.0);
  std::vector<char> computed(count, 0);
  std::vector<char> full_clean(count, 0);
  const auto compute_full = [&](std::size_t j, GgbWorkspace& ws) {
    if (const std::optional<double> v = quiet_ggbcritp(ctx, n, c.ks[j], c.etas[j], ws)) {
      full[j] = *v;
      full_clean[j] = 1;
    }
    computed[j] = 1;
  };
  {
    const int foreseen_low = mgbt_sweep(pvaluew, half);
    const int foreseen_lines = std::min(std::max(printed(foreseen_low), foreseen_low + 1), half);
    std::vector<std::size_t> foreseen;
    for (std::size_t j = 0; j < count; ++j) {  // from the largest count down
      const int k = c.ks[j];
      if (k <= foreseen_lines || !usable[j] || std::fabs(est[j] - kAlpha01) <= kDecisionMargin)
        foreseen.push_back(j);
    }
    for_each_candidate(ctx.workers, shelf, foreseen.size(), threads,
                       [&](std::size_t i, GgbWorkspace& ws) { compute_full(foreseen[i], ws); });
  }
  bool clean = true;
  // Full integrals of the counts ks: those not yet kept aside on threads,
  // each with a private console.
  const auto resolve_all = [&](const std::vector<int>& ks) {
    std::vector<std::size_t> missing;
    for (int k : ks) {
      const std::size_t j = static_cast<std::size_t>(index[static_cast<std::size_t>(k)]);
      if (!computed[j]) missing.push_back(j);
    }
    for_each_candidate(ctx.workers, shelf, missing.size(), threads,
                       [&](std::size_t i, GgbWorkspace& wsi) { compute_full(missing[i], wsi); });
    for (int k : ks) {
      const std::size_t j = static_cast<std::size_t>(index[static_cast<std::size_t>(k)]);
      pvaluew[k - 1] = full[j];
      final_value[static_cast<std::size_t>(k)] = 1;
      clean = clean && full_clean[j];
    }
  };
  // Every comparison with 0.01 counts: the candidates without an estimate
  // and those within the margin of 0.01 first, together.
  std::vector<int> first;
  for (int k = 1; k <= half; ++k) {
    const std::size_t u = static_cast<std::size_t>(k);
    if (final_value[u]) continue;
    const std::size_t j = static_cast<std::size_t>(index[u]);
    if (!usable[j] || std::fabs(pvaluew[k - 1] - kAlpha01) <= kDecisionMargin) first.push_back(k);
  }
  resolve_all(first);

  // The sweep of mgbt_sweep; its comparisons with 0.01 are all settled
  // above, and one with 0.10 is taken on the full integral when the
  // estimate lies within the margin of the level.
  int nlow = 0;
  for (int k = 1; k <= half && clean; ++k) {
    if (pvaluew[k - 1] < kAlpha01) {
      nlow = k;
    } else if (k - 1 == nlow) {
      if (!final_value[static_cast<std::size_t>(k)] &&
          std::fabs(pvaluew[k - 1] - kAlpha10) <= kDecisionMargin)
        resolve_all({k});
      if (pvaluew[k - 1] < kAlpha10) nlow = k;
    }
  }
  // The printed candidates, in full, on threads.
  const int lines = clean ? std::min(printed(nlow), half) : 0;
  std::vector<int> rest;
  for (int k = 1; k <= lines; ++k)
    if (!final_value[static_cast<std::size_t>(k)]) rest.push_back(k);
  resolve_all(rest);

  // A full integral that would have written to the console, or one that
  // disagrees with the side of a level its estimate gave: every p-value in
  // full, as mgbtp computes them.
  if (!clean || mgbt_sweep(pvaluew, half) != nlow) {
    every_pvalue(ctx, n, c, pvaluew, threads, shelf);
    return mgbt_sweep(pvaluew, half);
  }
  for (int k = 1; k <= half; ++k)
    if (!final_value[static_cast<std::size_t>(k)] && static_cast<std::size_t>(k) <= estimated.size())
      estimated[static_cast<std::size_t>(k) - 1] = 1;
  return nlow;
}

}  // namespace morvelan
