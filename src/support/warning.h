// Warnings on the input: values (file, line, text) collected while a station
// is read and analysed, printed by the program on standard error. A warning
// never changes a result; with --strict the program ends the station on one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "morvelan/types.h"

namespace morvelan {

// "warning: FILE:LINE: text", or "warning: FILE: text" when no line applies
// (line 0), or "warning: text" when the file is unnamed too. The file name
// is taken without trailing blanks.
std::string format_warning(const Warning& w);

// Appends a warning to `sink` when there is one.
void add_warning(std::vector<Warning>* sink, std::string_view file, int line, std::string text);

}  // namespace morvelan
