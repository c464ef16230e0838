#include "support/text.h"

#include <algorithm>

namespace morvelan {

void cvrtupcase(std::string_view src, std::string& dst) {
  const std::size_t n = std::min(src.size(), dst.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char c = src[i];
    dst[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

std::string upcase(std::string_view s) {
  std::string out(s.size(), ' ');
  cvrtupcase(s, out);
  return out;
}

std::string_view rtrim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string pad_text(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

std::string filext(std::string_view name) {
  const std::string_view t = rtrim(name);
  if (t.size() < 4) return pad_text(t, 4);
  return std::string(t.substr(t.size() - 4));
}

}  // namespace morvelan
