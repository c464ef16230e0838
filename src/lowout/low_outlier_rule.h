// The seam of the low-outlier methods: each method is a rule that fixes the
// low-outlier threshold of a station's observations; screen_low_outliers
// collects what the rules share (the systematic point peaks), calls the
// station's rule and recodes the observations below the threshold. A new method is a file
// holding its rule and one line in the list of low_outlier_rules.cpp (with
// its enum value and its row in morvelan/option_texts.h).
#pragma once

#include <span>
#include <optional>
#include <vector>

#include "morvelan/types.h"
#include "support/computation.h"
#include "support/limits.h"

namespace morvelan {

// What a rule reads.
struct ScreeningData {
  int n = 0;                                // observations
  std::span<const double> ql, qu;           // their log10 bounds
  std::span<const ObservationType> dtype;   // their kinds
  // The systematic point peaks, log10, ascending (empty for a rule that
  // does not test peaks); their flows are LowOutlierResult::qs.
  std::span<const double> x;
  double lothresh = kLogFloor;  // the user threshold (LOTHRESH), log10
  double genskew = 0.0;         // the regional skew, for a test on moments
  int threads = 1;              // threads for the candidates of a test
  bool every_pvalue = true;     // every p-value as the full integral
  EmaConstants constants = EmaConstants::all_observations;
  EmaConvergence convergence = EmaConvergence::standard;
};

// The threshold a rule fixes: observations whose upper bound lies below
// `critical` are recoded as censored below `bound` (log10; kLogFloor for
// none); a rule that computes p-values gives those of the peaks x in
// `pvalues` (none for a peak without one; empty for a rule that computes
// none).
struct ScreeningThreshold {
  double critical = kLogFloor;
  double bound = kLogFloor;
  std::vector<std::optional<double>> pvalues;
};

struct LowOutlierRule {
  LowOutlierMethod method;
  // The rule tests the systematic point peaks: screen_low_outliers collects
  // them (and ends the run above kMaxLowOutlierPeaks) and, with fewer than
  // six, writes its console line and screens nothing instead of calling the
  // rule.
  bool tests_peaks;
  // Low outliers found by the rule make the final fit use the Bulletin 17B
  // MSE of the at-site skew.
  bool b17b_skew_mse_with_low_outliers;
  // Fixes the threshold; a rule that tests peaks gives its p-values in the
  // threshold's pvalues and marks the estimates in res.pvalue_estimated
  // (sized to the peaks, 0).
  ScreeningThreshold (*threshold)(Computation& ctx, const ScreeningData& data, LowOutlierResult& res);
};

// The rule of `method` (every method has one).
const LowOutlierRule& low_outlier_rule(LowOutlierMethod method);

// The rules (low_outlier_rules.cpp; each in the file of its method).
ScreeningThreshold no_threshold(Computation& ctx, const ScreeningData& data, LowOutlierResult& res);
ScreeningThreshold fixed_threshold(Computation& ctx, const ScreeningData& data, LowOutlierResult& res);
ScreeningThreshold grubbs_beck_threshold(Computation& ctx, const ScreeningData& data, LowOutlierResult& res);
ScreeningThreshold multiple_grubbs_beck_threshold(Computation& ctx, const ScreeningData& data, LowOutlierResult& res);

}  // namespace morvelan
