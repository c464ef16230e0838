// Low-outlier screening of a station's observations.
#pragma once

#include <span>

#include "morvelan/types.h"
#include "support/context.h"

namespace morvelan {

// Screens the n observations (log10 bounds ql_in/qu_in, log10 perception
// thresholds tl_in/tu_in, types dtype; the tests use the systematic point
// observations) by `method`: none, a fixed threshold lothresh (log10), the
// single Grubbs-Beck test on the at-site moments of the whole record (with
// the regional skew genskew, unweighted), or the multiple Grubbs-Beck test.
// Observations whose upper bound lies below the threshold are recoded as
// censored in (-6, gbthresh); every lower perception threshold is raised to
// at least the threshold. The outputs may share storage with the inputs.
// Fewer than six systematic point peaks give a console line and no
// screening; more than 10000 end the run. `threads` is handed to the
// multiple Grubbs-Beck test; with every_pvalue each of its p-values is the
// full integral (mgbtp), otherwise only those that are printed (the low
// outliers and the next peak) or decide (mgbtp_decisive), the others being
// estimates, flagged in pvalue_estimated. `constants` and `convergence` are
// the small-sample constants and the stopping rule of the single test's
// moment fit.
LowOutlierResult gbtest(Context& ctx, LowOutlierMethod method, int n, std::span<const double> ql_in,
                        std::span<const double> qu_in, std::span<const double> tl_in,
                        std::span<const double> tu_in, std::span<const ObservationType> dtype,
                        double lothresh, double genskew, std::span<double> ql, std::span<double> qu,
                        std::span<double> tl, std::span<double> tu, int threads = 1,
                        bool every_pvalue = true,
                        EmaConstants constants = EmaConstants::all_observations,
                        EmaConvergence convergence = EmaConvergence::standard);

}  // namespace morvelan
