// Rows at requested annual exceedance probabilities and confidence level.
#pragma once

#include <vector>

#include "morvelan/types.h"
#include "support/checked.h"

namespace morvelan {

// Whether the options ask for requested rows (probabilities or a level).
bool has_requested(const AnalysisOptions& options);

// Whether the probabilities and the level are usable; refused with a
// message naming the first that is not (not a number, outside (0, 1), more
// than kMaxRequestedProbabilities probabilities).
Checked<> check_requested(const AnalysisOptions& options);

// The annual exceedance probabilities of the rows: options.aep, or the
// fifteen of the frequency table when only a level is given.
std::vector<double> requested_aeps(const AnalysisOptions& options);

// The non-exceedance probability of a requested AEP: that of the frequency
// row whose probability 1 - aep rounds to in single precision, else 1 - aep.
double requested_pq(double aep);

// The rows of the fit's requested quantiles (log10) as flows, with the
// AEPs they were asked for.
RequestedRows requested_result(const std::vector<double>& aeps, const FitResults& fit);

}  // namespace morvelan
