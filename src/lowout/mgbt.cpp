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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

namespace morvelan {

namespace {

constexpr double kAlpha01 = 0.01;  // any candidate count below this level is accepted
constexpr double kAlpha10 = 0.10;  // the count may grow one step at a time below this level
constexpr double kPeakFloor = 1.0e-88;  // floor under a peak before its logarithm
constexpr double kTolerance = 1.0e-5;  // absolute and relative, per p-value
constexpr int kGaussKronrod31 = 3;
constexpr double kTailFloor = 1.0e-10;

}  // namespace

double fggb(Context& ctx, const GgbParams& prm, double p) {
  BetaQuantiles quantiles(static_cast<double>(prm.r),
                          static_cast<double>(prm.n) + 1.0 - static_cast<double>(prm.r));
  return fggb(ctx, prm, p, quantiles);
}

double fggb(Context& ctx, const GgbParams& prm, double p, BetaQuantiles& quantiles) {
  // Counts combined in double: exact for every int, no overflow.
  const double m = static_cast<double>(prm.n) - static_cast<double>(prm.r);
  // Probability level of the r-th smallest of n uniform values, its normal
  // quantile, and the moments of a standard normal value truncated below there.
  const double q = quantiles(ctx, p);
  const double z = fp_z_icdf(q);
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
  const double h = s4 / vs2;
  const double c2 = (2.0 * (mu1sq * mu1) + (mu3 - 3.0 * mu2 * mu1)) / std::sqrt((m - 1.0) * m);
  const double es = std::exp(dlngam(h + 0.5) - dlngam(h)) * std::sqrt(s2 / h);
  const double c1 = c2 / (2.0 * es);
  const double vs = s2 - es * es;
  const double b = c1 / vs;
  const double muc = mu1 - b * es;
  const double vc = vmean - c1 * c1 / vs;
  const double nu = 2.0 * h;
  const double delta = (muc - z) / std::sqrt(vc);
  const double t = -std::sqrt(s2 / vc) * (prm.eta + b);
  return 1.0 - fp_tnc_cdf(ctx, t, nu, delta);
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

double ggbcritp(Context& ctx, int n, int r, double eta, GgbWorkspace& ws) {
  // r < 1 has no order statistic; it is refused like the other invalid pairs.
  if (n < 10 || r > n / 2 || r < 1) {
    console_line(ctx.out, {ci(" INVALID INPUT DATA/GGBCRITP (N,R): "), ci(n), ci(r)});
    return 0.5;
  }
  const GgbParams prm{eta, n, r};
  // The quantiles of the r-th order statistic are started from the levels
  // already solved for this integral.
  BetaQuantiles quantiles(static_cast<double>(r), static_cast<double>(n) + 1.0 - static_cast<double>(r));
  // The closure holds one pointer, small enough for std::function to keep
  // it without allocating.
  struct Refs {
    Context& ctx;
    const GgbParams& prm;
    BetaQuantiles& quantiles;
  } refs{ctx, prm, quantiles};
  const std::function<double(double)> integrand = [&refs](double p) {
    return fggb(refs.ctx, refs.prm, p, refs.quantiles);
  };
  double result = 0.0;
  double abserr = 0.0;
  int neval = 0;
  int ier = 0;
  int last = 0;
  // A non-zero ier is reported by dqag itself; the estimate is used as returned.
  dqag(ctx, integrand, 0.0, 1.0, kTolerance, kTolerance, kGaussKronrod31, result, abserr, neval,
       ier, GgbWorkspace::kLimit, 4 * GgbWorkspace::kLimit, last, ws.iwork, ws.work);
  return result;
}

double ggbcritp(Context& ctx, int n, int r, double eta) {
  GgbWorkspace ws;
  return ggbcritp(ctx, n, r, eta, ws);
}

int mgbtp(Context& ctx, std::span<const double> x, int n, std::span<double> pvaluew, int threads) {
  if (n <= 0) return 0;
  if (n > kMaxLowOutlierPeaks || static_cast<std::size_t>(n) > pvaluew.size()) {
    const char* text = "MGBTP: too many peaks for the multiple Grubbs-Beck test; the limit is 10000, peaks:";
    stop_run(ctx, {ci(text), ci(n)}, std::string(text) + " " + std::to_string(n));
  }
  std::vector<double> zt(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    zt[i] = std::log10(std::max(x[i], kPeakFloor));
    pvaluew[i] = kNotComputed;
  }
  dsvrgn(n, zt, zt);

  const int half = n / 2;
  double s1 = 0.0;
  double s2 = 0.0;
  for (int i = n - 1; i >= half + 1; --i) {
    s1 += zt[i];
    s2 += zt[i] * zt[i];
  }
  // Candidates from the largest count down, so that the sums over the peaks
  // above the candidate grow by one peak per step; the statistics of the
  // candidates that need an integral, in that order.
  std::vector<int> ks;
  std::vector<double> etas;
  ks.reserve(static_cast<std::size_t>(std::max(half, 0)));
  etas.reserve(ks.capacity());
  for (int k = half; k >= 1; --k) {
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
    ks.push_back(k);
    etas.push_back((zt[k - 1] - mean) / std::sqrt(variance));
  }

  const std::size_t count = ks.size();
  const unsigned workers = static_cast<unsigned>(std::clamp<std::size_t>(
      static_cast<std::size_t>(std::max(threads, 1)), 1, std::max<std::size_t>(count, 1)));
  std::vector<char> settled(count, 0);
  if (workers > 1) {
    // Each worker takes the next candidate; a candidate is settled when its
    // private console stayed empty and its error-reporter state unchanged
    // (dqag reports only on an abnormal return, whatever the state), so
    // that the serial run would have written nothing for it either.
    std::vector<double> values(count, 0.0);
    std::atomic<std::size_t> next{0};
    const XerrorState start = ctx.xerr;
    const auto work = [&]() {
      GgbWorkspace ws;
      for (std::size_t j = next++; j < count; j = next++) {
        std::ostringstream out;
        std::istringstream in;
        Context quiet(out, in);
        quiet.xerr = start;
        try {
          values[j] = ggbcritp(quiet, n, ks[j], etas[j], ws);
          settled[j] = out.tellp() == std::streampos(0) && quiet.xerr == start;
        } catch (...) {
          settled[j] = 0;  // computed again below, where it ends the run in order
        }
      }
    };
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (unsigned t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (std::size_t j = 0; j < count; ++j)
      if (settled[j]) pvaluew[ks[j] - 1] = values[j];
  }
  GgbWorkspace ws;
  for (std::size_t j = 0; j < count; ++j)
    if (!settled[j]) pvaluew[ks[j] - 1] = ggbcritp(ctx, n, ks[j], etas[j], ws);

  return mgbt_sweep(pvaluew, half);
}

}  // namespace morvelan
