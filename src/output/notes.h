// Notes on an analysed station for standard error: findings on the record
// that the analyst should see but that are no fault of the input (a
// warning is; --strict does not count notes).
#pragma once

#include <string>
#include <string_view>

#include "morvelan/types.h"

namespace morvelan {

// Level below which a p-value of the trend tests draws the note.
inline constexpr double kTrendNoteLevel = 0.05;

// "note: FILE: ..." when the Mann-Kendall or the Pettitt p-value of the
// station's systematic record is below 0.05 (both tests' values, the slope
// and the change year); empty otherwise or without trend tests.
std::string trend_note(const StationResult& result, std::string_view file);

// The message of printed values that are not finite numbers, as the
// program's console line and the JSON document's status message give it:
// "Error: the analysis gave moments, quantiles that are not finite numbers;
// likely cause: GENSKEW 1e+308 lies far outside ...". The kinds are named
// in the order of the values (the moments, then the frequency rows from the
// first).
std::string non_finite_message(const NonFinite& values);

}  // namespace morvelan
