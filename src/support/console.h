// Free-form console lines: a line begins with one blank; a text item is
// written unchanged; an integer item takes 12 columns (one blank, then
// right-aligned in 11); a double item is written after one blank in the
// list-directed style of 17 significant digits.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <initializer_list>

namespace morvelan {

using ConsoleItem = std::variant<std::string_view, long long, double>;

// Renders the line (without the newline).
std::string console_text(std::initializer_list<ConsoleItem> items);

// Writes the line and a newline to `out`. An empty item list writes an empty line.
void console_line(std::ostream& out, std::initializer_list<ConsoleItem> items);

// Helpers so that int and const char* arguments pick the right alternative.
inline ConsoleItem ci(std::string_view s) { return s; }
inline ConsoleItem ci(const char* s) { return std::string_view(s); }
inline ConsoleItem ci(const std::string& s) { return std::string_view(s); }
inline ConsoleItem ci(int v) { return static_cast<long long>(v); }
inline ConsoleItem ci(long long v) { return v; }
inline ConsoleItem ci(double v) { return v; }

}  // namespace morvelan
