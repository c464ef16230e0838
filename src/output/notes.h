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

}  // namespace morvelan
