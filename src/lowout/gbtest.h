// Low-outlier screening of a station's observations.
#pragma once

#include <span>

#include "morvelan/types.h"
#include "support/computation.h"
#include "support/limits.h"

namespace morvelan {

// How a station's observations are screened: the method, the user
// threshold lothresh (log10) of the fixed method, the regional skew genskew
// the single Grubbs-Beck test takes (unweighted) with the at-site moments of
// the whole record; `threads` for the multiple Grubbs-Beck test, which with
// every_pvalue computes each p-value as the full integral (mgbtp), otherwise
// only those that are printed (the low outliers and the next peak) or decide
// (mgbtp_decisive), the others being estimates, flagged in
// pvalue_estimated. `constants` and `convergence` are the small-sample
// constants and the stopping rule of the single test's moment fit.
struct ScreeningSettings {
  LowOutlierMethod method = LowOutlierMethod::none;
  double lothresh = kLogFloor;
  double genskew = 0.0;
  int threads = 1;
  bool every_pvalue = true;
  EmaConstants constants = EmaConstants::all_observations;
  EmaConvergence convergence = EmaConvergence::standard;
};

// A station's observations: log10 bounds ql/qu, log10 perception thresholds
// tl/tu and types, one entry each per observation.
struct ObservationBounds {
  std::span<const double> ql, qu, tl, tu;
  std::span<const ObservationType> dtype;
};

// Where the screened observations go, as many entries as the input.
struct RecodedBounds {
  std::span<double> ql, qu, tl, tu;
};

// Screens the observations for low outliers (formerly gbtest; the tests use
// the systematic point observations). Observations whose upper bound lies below the threshold are
// recoded as censored in (-6, gbthresh); every lower perception threshold is
// raised to at least the threshold. The output may share storage with the
// input. Fewer than six systematic point peaks give a console line and no
// screening; more than 10000 end the run.
LowOutlierResult screen_low_outliers(Computation& ctx, const ScreeningSettings& settings,
                                     const ObservationBounds& in, const RecodedBounds& out);

}  // namespace morvelan
