// The list of the low-outlier methods' rules, and the two that test
// nothing: no screening, and the user's threshold.
#include "lowout/low_outlier_rule.h"

namespace morvelan {

namespace {

// method, tests peaks, B17B skew MSE with low outliers, threshold
constexpr LowOutlierRule kRules[] = {
    {LowOutlierMethod::none, false, false, no_threshold},
    {LowOutlierMethod::fixed, false, false, fixed_threshold},
    {LowOutlierMethod::grubbs_beck, true, false, grubbs_beck_threshold},
    {LowOutlierMethod::multiple_grubbs_beck, true, true, multiple_grubbs_beck_threshold},
};

}  // namespace

const LowOutlierRule& low_outlier_rule(LowOutlierMethod method) {
  for (const LowOutlierRule& r : kRules)
    if (r.method == method) return r;
  return kRules[0];
}

// LOMETHOD NONE.
ScreeningThreshold no_threshold(Computation&, const ScreeningData&, LowOutlierResult&) { return {}; }

// LOMETHOD FIXE: the user threshold LOTHRESH.
ScreeningThreshold fixed_threshold(Computation&, const ScreeningData& data, LowOutlierResult&) {
  return {data.lothresh, data.lothresh, {}};
}

}  // namespace morvelan
