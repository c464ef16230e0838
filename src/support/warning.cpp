/*
 * Appends warnings to a caller's list and formats one as text, dropping the file name's trailing
 * blanks in both.
 */
#include "support/warning.h"

#include "support/text.h"

namespace morvelan {

std::string format_warning(const Warning& w) {
  std::string s = "warning: ";
  const std::string_view file = rtrim(w.file);
  // Without a file name the line number is dropped too, even when it is positive.
  if (!file.empty()) {
    s += file;
    if (w.line > 0) s += ':' + std::to_string(w.line);
    s += ": ";
  }
  s += w.text;
  return s;
}

void add_warning(std::vector<Warning>* sink, std::string_view file, int line, std::string text) {
  if (sink == nullptr) return;
  sink->push_back(Warning{std::string(rtrim(file)), line, std::move(text)});
}

}  // namespace morvelan
