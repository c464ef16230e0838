/*
 * Trims, pads, upper-cases, joins, compares and decodes texts held as byte strings. The functions
 * keep no state between calls; upcase builds on cvrtupcase, and filext on rtrim and pad_text. Case
 * and blanks are judged byte by byte, without a locale, so tabs and accented letters pass through
 * unchanged.
 */
#include "support/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
  // The full length must be set first: cvrtupcase writes only within dst's present size and would
  // copy nothing into an empty string.
  std::string out(s.size(), ' ');
  cvrtupcase(s, out);
  return out;
}

std::string_view rtrim(std::string_view s) {
  // Eight blanks at a time first: the texts are mostly the padding of
  // fixed-width fields (a 132-column token slot holding a short token).
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  std::size_t n = s.size();
  while (n >= 8) {
    std::uint64_t word;
    // memcpy reads the word at any alignment; as all eight bytes of kBlanks are equal, byte order
    // does not matter.
    std::memcpy(&word, s.data() + n - 8, 8);
    if (word != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  // A view into the caller's characters, valid only as long as they are.
  return s.substr(0, n);
}

std::string pad_text(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

std::string filext(std::string_view name) {
  const std::string_view t = rtrim(name);
  // Also keeps size() - 4 below from wrapping around.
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
      // Swapped neighbours cost one edit on top of the row two back: for "ab" and "ba", at i = j =
      // 2, prev2[0] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, prev2[j - 2] + 1);
      cur[j] = d;
    }
    // Rotates the rows, so the one just filled becomes prev, which is why the result is read from
    // there.
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[n];
}

std::string utf8_text(std::string_view s) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(s.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Continuation bytes needed and the range of the first one (which
    // excludes overlong forms, surrogates and values beyond U+10FFFF).
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) need = 2, lo = 0xA0;
    else if (c == 0xED) need = 2, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) need = 2;
    else if (c == 0xF0) need = 3, lo = 0x90;
    else if (c == 0xF4) need = 3, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    if (need == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    while (k <= need && i + k < s.size()) {
      const unsigned char b = byte(i + k);
      if (b < lo || b > hi) break;
      // Only the first continuation byte has a narrowed range; E0 A0 80 would otherwise fail at
      // 80.
      lo = 0x80, hi = 0xBF;
      ++k;
    }
    if (k > need) {
      out.append(s.substr(i, k));
    } else if (i + k == s.size()) {
      // The text ends inside a character: it was cut there.
    } else {
      out += kReplacement;
    }
    // Skips the bytes accepted so far but not the one that broke the sequence, which is decoded
    // afresh: E2 82 41 gives one U+FFFD, then "A".
    i += k;
  }
  return out;
}

}  // namespace morvelan
