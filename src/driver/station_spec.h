// The settings of one station, read from its specification file of
// keyword lines, and the values derived from them after the last line.
#pragma once

#include <cmath>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/out_file.h"
#include "ema/ema_types.h"
#include "lowout/lowout_state.h"
#include "numerics/context.h"

namespace morvelan {

// One perception-threshold line: the years tyr_beg..tyr_end perceive floods
// in [tl_in, tu_in] (flow units).
struct ThresholdSpec {
  int tyr_beg = 0;
  int tyr_end = 0;
  double tl_in = 0.0;
  double tu_in = 0.0;
};

inline constexpr int kMaxSpecLines = 1000;
inline constexpr int kMaxThresholds = 100;
inline constexpr double kUnset = 1e-99;  // floor of every flow; log10 gives -99

// Texts are fixed-width and blank-padded: station and data_file 80
// characters, sdopt and skewopt 132.
struct StationSpec {
  std::string station = std::string(80, ' ');
  std::string data_file = std::string(80, ' ');  // carries over between files
  std::string sdopt = default_option();
  double gensd = kUnset;
  double sdmse = kUnset;  // effective SD MSE after derive_spec_values
  double sdsd = std::sqrt(kUnset);
  std::string skewopt = default_option();
  double genskew = kUnset;
  double skewmse = kUnset;  // effective skew MSE after derive_spec_values
  double skewsd = std::sqrt(kUnset);
  int begyear = -99;
  int endyear = -99;
  int histperiod = -99;
  double lothresh = kUnset;
  double gagebase = kUnset;
  bool csv = false;
  bool clt_on = false;
  double clt_pct = 0.0;
  std::vector<ThresholdSpec> thresholds;

  // Derived after the last line.
  double lothresh_log = -99.0;  // log10(max(lothresh, 1e-99)), handed to the fit
  int nyrs = 1;                 // endyear - begyear + 1

  static std::string default_option() {
    std::string s(132, ' ');
    s.replace(0, 7, "STATION");
    return s;
  }
};

// Resets every setting of `spec` to its default except data_file; also
// resets the method codes kept in the shared records: gbtype to "MGBT" and
// site_method to the standard code.
void reset_station_spec(StationSpec& spec, LowOutlierState& lowout, SkewMseMethods& methods);

// Reads the keyword lines of a specification file (at most 1000 lines) into
// `spec`; A_S_SKEW_OPT writes methods.site_method and LOMETHOD writes
// lowout.gbtype. A CSV YES line creates the CSV file at once, named after
// `spec_name`. Returns the number of lines read. Unreadable values, lines
// with too few values and more than 100 thresholds end the run.
int read_spec_file(Context& ctx, std::istream& in, std::string_view spec_name, StationSpec& spec,
                   LowOutlierState& lowout, SkewMseMethods& methods, CsvOutput& csv);

// Checks the method codes and computes the derived values: the log
// low-outlier threshold, nyrs, histperiod, and the effective skew MSE and
// SD MSE from skewopt and sdopt. Unknown method codes end the run.
void derive_spec_values(Context& ctx, std::string_view spec_name, StationSpec& spec,
                        const LowOutlierState& lowout, const SkewMseMethods& methods);

// The effective MSE selected by an option text (WEIGHTED, STATION,
// GENERALIZED, GENERAL/VAR; others leave the MSE unchanged).
double effective_mse(std::string_view option, double mse);

}  // namespace morvelan
