// Low-outlier screening: fixes a low-outlier threshold by the station's
// method and recodes every observation below it as censored.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "lowout/gbtest.h"
#include "lowout/low_outlier_rule.h"
#include "numerics/sort.h"
#include "support/console.h"
#include "support/limits.h"
#include "support/stop.h"

namespace morvelan {

namespace {

constexpr double kGbtMin = -6.0;  // log10 lower bound of a recoded observation
constexpr int kMinSystematic = 6;

}  // namespace

LowOutlierResult screen_low_outliers(Computation& ctx, const ScreeningSettings& settings,
                                     const ObservationBounds& in, const RecodedBounds& out) {
  const LowOutlierMethod method = settings.method;
  const int n = static_cast<int>(in.ql.size());
  const std::span<const double> ql_in = in.ql, qu_in = in.qu, tl_in = in.tl, tu_in = in.tu;
  const std::span<const ObservationType> dtype = in.dtype;
  const std::span<double> ql = out.ql, qu = out.qu, tl = out.tl, tu = out.tu;
  LowOutlierResult res;
  res.method = method;
  const LowOutlierRule& rule = low_outlier_rule(method);
  // The systematic point observations, log10 in x and flow units in qs.
  std::vector<double> x;
  if (rule.tests_peaks) {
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
    res.pvalues.assign(x.size(), std::nullopt);
    res.pvalue_estimated.assign(x.size(), 0);
    sort_ascending(c, x, x);
    sort_ascending(c, qs, qs);
  }
  ScreeningThreshold threshold;
  if (rule.tests_peaks && static_cast<int>(x.size()) < kMinSystematic) {
    ctx.diagnostics.record(DiagnosticKind::screening_too_few, {static_cast<double>(x.size())});
  } else {
    const ScreeningData data{n,
                             ql_in,
                             qu_in,
                             dtype,
                             x,
                             settings.lothresh,
                             settings.genskew,
                             settings.threads,
                             settings.every_pvalue,
                             settings.constants,
                             settings.convergence};
    threshold = rule.threshold(ctx, data, res);
  }
  for (std::size_t k = 0; k < threshold.pvalues.size() && k < res.pvalues.size(); ++k) {
    if (threshold.pvalues[k]) res.pvalues[k] = threshold.pvalues[k];
  }
  // The working values keep the log of the flow floor for "none"; the
  // result holds no value there.
  const double gbcrit = threshold.critical;
  const double gbthresh = threshold.bound;
  const auto set = [](double v) { return v > kLogFloor ? std::optional<double>(v) : std::nullopt; };
  res.gbcrit = set(gbcrit);
  res.gbthresh = set(gbthresh);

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
