// The analysis of one station: from its settings and peak records to the
// result object that every output formats.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ema/ema_types.h"
#include "morvelan/types.h"
#include "support/computation.h"

namespace morvelan {

// Builds the observations, fits the frequency curve and computes everything
// the outputs print: the input counts and notices, the screening, the three
// fits and their MSEs, the fifteen frequency rows and the sorted exact
// observations with their plotting positions and fitted flows, and the
// trend and change-point tests of the systematic record. `spec` has
// been read and finished (codes interpreted); spec_name is the
// specification file's name (blank-padded to 80 characters in messages) and data_lines the number of
// lines of the data file, both only carried into the result. Opens no file;
// writes to the console only the notices and diagnostics of the
// computation. Stops (RunStop) end the analysis; a stop of the fit carries
// the warnings found before it (RunStop::warnings), and, when gaged years
// are uncovered, a hint naming them; every stop carries the diagnostics
// the analysis recorded before it (RunStop::diagnostics).
//
// The result's warnings: peaks outside begyear..endyear, peaks in years
// that no threshold covers, historic peaks below their threshold (all
// naming spec_name, without a line), and the cycling correction of the EMA
// iteration on a station whose gaged years are uncovered.
// options.test_threads threads compute the candidates of the multiple
// Grubbs-Beck test (the same results for any number); options.every_pvalue
// computes each of its p-values in full; options.aep and
// options.confidence ask for the requested rows (a stop names a probability
// or level outside (0, 1)).
StationResult analyse_station(Computation& ctx, std::string_view spec_name, const StationSpec& spec,
                              const std::vector<DataRecord>& records, int data_lines,
                              const AnalysisOptions& options = {});

// The values of the result derived from its settings, counts, observations
// and fit: first year, historic record length, the MSE lines, the frequency
// rows and the sorted observations. analyse_station ends with it.
void finish_result(Computation& ctx, StationResult& result);

// The printed values of the result that are not finite numbers (moments,
// frequency rows), where, and the input most likely behind them; none when
// every one is finite. finish_result sets StationResult::non_finite by it.
std::optional<NonFinite> find_non_finite(const StationResult& result);

// The effective MSE of a regional value under `option`, as the report prints
// it ("(Pseudo)-MSE Employed"): 1e10 for STATION (no weight), 0 for
// GENERALIZED, the negated MSE for GENERAL/VAR, the MSE itself otherwise.
// Only printed: the fit takes the use and the MSE of regional_skew_setting.
double effective_mse(WeightOption option, double mse);

// The diagnostics of numerical trouble among `diagnostics` as groups of the
// values they touched (the confidence limits of several probabilities as one
// group), and the warning text of a group.
std::vector<NumericalTrouble> trouble_groups(std::span<const Diagnostic> diagnostics);
std::string trouble_text(const NumericalTrouble& trouble);

// How the fit uses the regional skew under the skew option, and the MSE it
// uses (not negative): STATION weights with 1e10; GENERALIZED imposes with 0;
// GENERAL/VAR imposes with the MSE given, whatever its size; WEIGHTED and any
// other text weight with a positive MSE and impose with an MSE of 0.
void regional_skew_setting(WeightOption option, double mse, RegionalSkewUse& use, double& fit_mse);

}  // namespace morvelan
