#include "support/text.h"

#include <algorithm>
#include <vector>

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

std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (std::string_view p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (std::string_view p : parts) out.append(p);
  return out;
}

int edit_distance(std::string_view a, std::string_view b) {
  const std::size_t m = a.size(), n = b.size();
  // Three rows of the dynamic-programming table: i-2, i-1 and i.
  std::vector<int> prev2(n + 1), prev(n + 1), cur(n + 1);
  for (std::size_t j = 0; j <= n; ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= m; ++i) {
    cur[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= n; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int d = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, prev2[j - 2] + 1);
      cur[j] = d;
    }
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[n];
}

std::string utf8_or_latin1(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = byte(i);
    std::size_t len = 0;
    unsigned min_code = 0;
    if (c < 0x80) {
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, min_code = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min_code = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min_code = 0x10000;
    }
    bool valid = len > 0 && i + len <= s.size();
    if (valid && len > 1) {
      unsigned code = c & (0x7F >> len);
      for (std::size_t k = 1; k < len && valid; ++k) {
        valid = (byte(i + k) & 0xC0) == 0x80;
        code = (code << 6) | (byte(i + k) & 0x3F);
      }
      // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
      valid = valid && code >= min_code && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    }
    if (valid) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      ++i;
    }
  }
  return out;
}

}  // namespace morvelan
