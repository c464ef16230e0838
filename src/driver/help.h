// The program's help: usage and options, and the pages that teach the input
// files.
#pragma once

#include <ostream>
#include <string_view>

namespace morvelan {

// Writes the help page `topic` ("" for usage and options); false for an
// unknown topic.
bool write_help(std::ostream& out, std::string_view topic);

}  // namespace morvelan
