// The settings of one station, read from its specification file of
// keyword lines.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "morvelan/types.h"
#include "support/computation.h"

namespace morvelan {

// The A_S_SKEW_OPT and LOMETHOD codes of a specification file as its last
// lines of each gave them, checked once every line is read (an unknown code
// ends the run then, whatever line gave it).
struct SpecCodes {
  std::string site_skew = "ADJE";    // A_S_SKEW_OPT: its first four characters
  std::string low_outlier = "MGBT";  // LOMETHOD: its first four characters, upper-cased
};

// Resets every setting of `spec` to its default except data_file, which
// carries over from one specification file of a run to the next.
void reset_station_spec(StationSpec& spec);

// Reads the keyword lines of a specification file (at most 1000 lines) into
// `spec` and returns the number of lines read. `on_csv`, when given, is
// called at each CSV YES line (the program creates the CSV file there).
// Unreadable values, lines with too few values, more than 100 thresholds, a
// negative SKEWSD or SKEWMSE and a SKEWOPT whose regional skew or its
// accuracy is not given (regional_skew_missing) end the run with a message
// naming the file and line.
//
// `warnings`, when given, receives the likely mistakes, none of which changes
// what is read: a comment line that looks like a keyword line (a first word
// near a keyword, or an upper-case word followed by numbers), a number cut
// at a comma ("1,000" is read as 1), a SKEWOPT or SDOPT value that is none
// of the four options, a CSV value other than YES or NO, a regional skew
// (GENSKEW, SKEWSD, SKEWMSE) that SKEWOPT STATION leaves without weight, and
// SD settings (SDOPT other than STATION, GENSD, SDMSE, SDSD), which change
// no result.
//
// `codes`, when given, receives the A_S_SKEW_OPT and LOMETHOD codes as the
// lines gave them, for finish_spec (SKEWOPT and SDOPT are set as read).
int read_spec_file(Computation& ctx, std::istream& in, std::string_view spec_name, StationSpec& spec,
                   const std::function<void()>& on_csv = {}, std::vector<Warning>* warnings = nullptr,
                   SpecCodes* codes = nullptr);

// Checks and interprets the codes after the last line: A_S_SKEW_OPT and
// LOMETHOD (an unknown code ends the run).
void finish_spec(Computation& ctx, std::string_view spec_name, const SpecCodes& codes, StationSpec& spec);

// Every keyword the specification reader recognises, in upper case.
std::vector<std::string_view> spec_keywords();

// The meaning of a SKEWOPT or SDOPT text (upper-cased, blank-padded).
WeightOption weight_option(std::string_view text);

// The meaning of an EMA_CONSTANTS value, ALL or EXACT in any case (also the
// value of --ema-constants); false for another text.
bool ema_constants_of(std::string_view value, EmaConstants& c);

// The meaning of an EMA_CONVERGENCE value, STANDARD or FIXED_POINT in any
// case (also the value of --ema-convergence); false for another text.
bool ema_convergence_of(std::string_view value, EmaConvergence& c);

// What a skew option lacks to mean what it says: WEIGHTED (and an unknown
// text, read as WEIGHTED) and GENERAL/VAR need the regional skew and its
// SD or MSE, GENERALIZED the regional skew. Empty when nothing is missing;
// otherwise the message naming the option (as `option_text` writes it), the
// missing keywords and the fix.
std::string regional_skew_missing(WeightOption option, std::string_view option_text, bool has_genskew,
                                  bool has_accuracy);

// The message of a negative SKEWSD or SKEWMSE `value` (`keyword` one of the
// two names), with the fix.
std::string negative_accuracy_text(std::string_view keyword, double value);


}  // namespace morvelan
