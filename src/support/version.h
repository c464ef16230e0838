// The program version as the banner and the report print it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace morvelan {

// "0.950": the version number as a single-precision value with three
// decimals, the report's f6.3 field without its blank.
inline std::string program_version_text() {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(std::strtof(MORVELAN_VERSION_TEXT, nullptr)));
  return text;
}

}  // namespace morvelan
