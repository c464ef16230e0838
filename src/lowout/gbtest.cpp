// Low-outlier screening: fixes a low-outlier threshold by the station's
// method and recodes every observation below it as censored.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ema/ema.h"
#include "lowout/gbtest.h"
#include "lowout/mgbt.h"
#include "numerics/sort.h"
#include "support/console.h"
#include "support/limits.h"
#include "support/stop.h"

namespace morvelan {

namespace {

constexpr double kGbtMin = -6.0;  // log10 lower bound of a recoded observation
constexpr int kMinSystematic = 6;

// Bulletin 17B Grubbs-Beck coefficients, single-precision values widened.
const double kGb1 = static_cast<double>(3.345f);
const double kGb2 = static_cast<double>(0.9043f);
const double kGb3 = static_cast<double>(0.4046f);

}  // namespace

LowOutlierResult gbtest(Context& ctx, LowOutlierMethod method, int n, std::span<const double> ql_in,
                        std::span<const double> qu_in, std::span<const double> tl_in,
                        std::span<const double> tu_in, std::span<const ObservationType> dtype,
                        double lothresh, double genskew, std::span<double> ql, std::span<double> qu,
                        std::span<double> tl, std::span<double> tu, int threads,
                        bool every_pvalue, EmaConstants constants) {
  LowOutlierResult res;
  res.method = method;
  double gbcrit = kLogFloor;
  double gbthresh = kLogFloor;
  if (method == LowOutlierMethod::none) {
    // no threshold
  } else if (method == LowOutlierMethod::fixed) {
    gbcrit = lothresh;
    gbthresh = lothresh;
  } else {
    // The systematic point observations, log10 in x and flow units in qs.
    std::vector<double> x;
    auto& qs = res.qs;
    x.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int j = 0; j < n; ++j) {
      if (ql_in[j] == qu_in[j] && dtype[j] == ObservationType::systematic) {
        if (static_cast<int>(x.size()) == kMaxLowOutlierPeaks) {
          stop_run(ctx, {ci("GBTEST: too many systematic peaks for the low-outlier test; the limit is 10000")});
        }
        qs.push_back(std::pow(10.0, ql_in[j]));
        x.push_back(ql_in[j]);
      }
    }
    const int c = static_cast<int>(x.size());
    res.pvalues.assign(x.size(), kNotComputed);
    res.pvalue_estimated.assign(x.size(), 0);
    dsvrgn(c, x, x);
    dsvrgn(c, qs, qs);

    if (c < kMinSystematic) {
      console_line(ctx.out, {ci("inadequate data for grubbs-beck test"), ci(c)});
    } else if (method == LowOutlierMethod::grubbs_beck) {
      // Single Grubbs-Beck test of Bulletin 17B on the moments of the whole record.
      P3Moments mom;
      p3est_ema(ctx, n, ql_in, qu_in, 1.0, RegionalSkew{RegionalSkewUse::none, genskew, 0.0}, mom, constants);
      const double el = std::log10(static_cast<double>(c));
      const double k = kGb1 * std::sqrt(el) - kGb2 - kGb3 * el;
      gbcrit = mom.mean - std::sqrt(mom.variance) * k;
      gbthresh = 1.0e10;
      for (double v : x) {
        if (v >= gbcrit) gbthresh = std::min(gbthresh, v);
      }
      // With every systematic peak below the critical value there is no
      // retained peak to bound the recoded interval; the critical value
      // itself bounds it instead of an unbounded 1e10.
      if (gbthresh == 1.0e10) gbthresh = gbcrit;
    } else {
      // Lines the report prints for a count k: the observations recoded
      // below the critical value x[k] (as the recoding below counts them),
      // and the next peak.
      const auto printed = [&](int k) {
        const double crit = k >= 1 ? x[static_cast<std::size_t>(k)] : kLogFloor;
        int low = 0;
        for (int j = 0; j < n; ++j)
          if (qu_in[j] < crit) ++low;
        return std::min(low + 1, c);
      };
      const int k = every_pvalue ? mgbtp(ctx, qs, c, res.pvalues, threads)
                                 : mgbtp_decisive(ctx, qs, c, res.pvalues, threads, printed,
                                                  res.pvalue_estimated);
      if (k >= 1) {
        gbcrit = x[k];  // the smallest systematic peak that is not a low outlier
        gbthresh = x[k];
      }
    }
  }
  res.gbcrit = gbcrit;
  res.gbthresh = gbthresh;

  // Recode. Every element is read before it is written, so the outputs may
  // share storage with the inputs.
  int nlow = 0;
  // A threshold at or below the usual lower bound (a user threshold under
  // 1e-6) keeps the observation's own lower bound, so that no recoded
  // interval is inverted.
  const bool own_lower = !(gbthresh > kGbtMin);
  for (int j = 0; j < n; ++j) {
    const double lo = ql_in[j];
    const double hi = qu_in[j];
    const double tlo = tl_in[j];
    const double thi = tu_in[j];
    if (hi < gbcrit) {
      ++nlow;
      res.recoded.push_back(j);
      ql[j] = own_lower ? lo : kGbtMin;
      qu[j] = gbthresh;
    } else {
      ql[j] = lo;
      qu[j] = hi;
    }
    tl[j] = std::isnan(tlo) ? gbcrit : std::max(tlo, gbcrit);
    tu[j] = thi;
  }
  res.nlow = nlow;
  return res;
}

}  // namespace morvelan
