// The multiple Grubbs-Beck test (LOMETHOD MGBT, the default): the largest
// count k of smallest peaks whose p-values (mgbt.h) say they are low
// outliers; the threshold is the smallest peak that is not one.
#include <algorithm>
#include <optional>
#include <vector>

#include "lowout/low_outlier_rule.h"
#include "lowout/mgbt.h"

namespace morvelan {

ScreeningThreshold multiple_grubbs_beck_threshold(Computation& ctx, const ScreeningData& d, LowOutlierResult& res) {
  const int c = static_cast<int>(d.x.size());
  // Lines the report prints for a count k: the observations recoded below
  // the critical value x[k] (as the recoding counts them), and the next peak.
  const auto printed = [&](int k) {
    const double crit = k >= 1 ? d.x[static_cast<std::size_t>(k)] : kLogFloor;
    int low = 0;
    for (int j = 0; j < d.n; ++j)
      if (d.qu[j] < crit) ++low;
    return std::min(low + 1, c);
  };
  ScreeningThreshold t;
  std::vector<double> pvaluew(d.x.size(), kNotComputed);
  const int k = d.every_pvalue
                    ? mgbtp(ctx, res.qs, c, pvaluew, d.threads)
                    : mgbtp_decisive(ctx, res.qs, c, pvaluew, d.threads, printed, res.pvalue_estimated);
  // The candidates 1..c/2 have their p-values; the peaks above half have none.
  t.pvalues.assign(d.x.size(), std::nullopt);
  for (int i = 0; i < c / 2; ++i) t.pvalues[static_cast<std::size_t>(i)] = pvaluew[static_cast<std::size_t>(i)];
  if (k >= 1) {
    const double smallest_kept = d.x[static_cast<std::size_t>(k)];
    t.critical = smallest_kept;
    t.bound = smallest_kept;
  }
  return t;
}

}  // namespace morvelan
