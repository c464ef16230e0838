/*
 * Builds a console line item by item in a string: doubles go through a formatter that picks fixed
 * or exponent form, and the stream writer only adds a newline to the finished text.
 */
#include "support/console.h"

#include <cmath>
#include <cstdio>

namespace morvelan {

namespace {

std::string format_double(double v) {
  char buf[64];
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  const double a = std::fabs(v);
  if (a == 0.0 || (a >= 0.1 && a < 1e16)) {
    // Fixed form with 17 significant digits, as list-directed output does.
    int exp10 = (a == 0.0) ? 0 : static_cast<int>(std::floor(std::log10(a)));
    // For 123.5 exp10 is 2, which gives 14 decimals and 17 significant digits; 0.5 has exp10 -1
    // and gets 17 decimals.
    int decimals = 16 - exp10;
    if (decimals < 0) decimals = 0;
    if (decimals > 17) decimals = 17;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  } else {
    std::snprintf(buf, sizeof buf, "%.16E", v);
  }
  return buf;
}

}  // namespace

std::string console_text(std::initializer_list<ConsoleItem> items) {
  if (items.size() == 0) return std::string();
  std::string line(1, ' ');
  for (const ConsoleItem& it : items) {
    if (const auto* s = std::get_if<std::string_view>(&it)) {
      line.append(*s);
    } else if (const auto* i = std::get_if<long long>(&it)) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %11lld", *i);
      line.append(buf);
    } else {
      const std::string d = format_double(std::get<double>(it));
      line.append(" ");
      // Shorter numbers are padded on the left to 24 columns, so a double takes 25 with its blank;
      // a longer one is not cut.
      if (d.size() < 24) line.append(24 - d.size(), ' ');
      line.append(d);
    }
  }
  return line;
}

void console_line(std::ostream& out, std::initializer_list<ConsoleItem> items) {
  out << console_text(items) << '\n';
}

}  // namespace morvelan
