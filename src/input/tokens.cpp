/*
 * Cuts a line into blank-separated tokens and reads integers, numbers, texts and file names out of
 * them. A keyword line goes through input_line and then readio1, which leaves the tokens in slots
 * that the caller owns and reuses, and its first token is then upper-cased for the keyword lookup.
 * The value readers take any text, a slot's included, and work without the tokenizer. The number
 * readers write their result only when they return true, so a caller's default survives a failed
 * read.
 */
#include "input/tokens.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace morvelan {

namespace {

bool is_value_end(char c) { return c == ' ' || c == ',' || c == '/' || c == ';' || c == '\t'; }

// The free-form value of `s`: leading blanks skipped, up to the first
// value separator.
std::string_view value_field(std::string_view s) {
  // Blanks alone are skipped here: a text that begins with a tab or a comma gives an empty field,
  // which both number readers refuse.
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  std::size_t e = b;
  while (e < s.size() && !is_value_end(s[e])) ++e;
  return s.substr(b, e - b);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Text between a quotation mark at s[0] and its matching closing mark, a
// doubled mark standing for one; an unclosed text runs to the end of s.
std::string quoted_text(std::string_view s) {
  const char q = s[0];
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    // In 'it''s' the mark after "it" is followed by another, so one mark is kept and the second
    // skipped, giving it's; the last mark has no partner and ends the text.
    if (s[i] == q) {
      if (i + 1 < s.size() && s[i + 1] == q) {
        out.push_back(q);
        ++i;
      } else {
        break;
      }
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

// The view points into the slot itself, so the next readio1 call on the same slots may change it.
// k is not range-checked.
std::string_view TokenSlots::text(int k) const {
  const std::size_t u = static_cast<std::size_t>(k);
  return std::string_view(slot[u]).substr(0, length[u]);
}

int readio1(std::string_view line, TokenSlots& slots) {
  if (line.size() > kTokenWidth) line = line.substr(0, kTokenWidth);
  std::array<std::size_t, kMaxTokens> beg{}, end{};
  int count = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    // Tokens past the tenth are scanned but not stored, so the returned count stays within the
    // slot array.
    if (count < kMaxTokens) {
      beg[static_cast<std::size_t>(count)] = i;
      end[static_cast<std::size_t>(count)] = j;
      ++count;
    }
    i = j;
  }
  if (count == 0) {
    slots.slot[0].assign(kTokenWidth, ' ');
    slots.length[0] = 0;
    return 0;
  }
  for (int k = 0; k < count; ++k) {
    const std::size_t u = static_cast<std::size_t>(k);
    std::string& s = slots.slot[u];
    // Blanking the whole slot first removes the tail of a longer token left by an earlier line.
    s.assign(kTokenWidth, ' ');
    // A token holds no blank, so its length is the slot's without trailing blanks.
    const std::size_t b = beg[u], len = end[u] - b;
    s.replace(0, len, line.substr(b, len));
    slots.length[u] = len;
  }
  return count;
}

std::string input_line(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (raw.size() > kLineWidth) raw = raw.substr(0, kLineWidth);
  return std::string(raw);
}

int read_keyword_line(std::string_view raw, TokenSlots& tok, std::string& line, std::string& upper) {
  line = input_line(raw);
  const int ntok = readio1(line, tok);
  if (ntok == 0) return 0;
  // The slot is blank beyond its token: only the token needs upper-casing.
  upper.assign(kTokenWidth, ' ');
  cvrtupcase(tok.text(0), upper);
  return ntok;
}

bool ff_int(std::string_view s, int& value) {
  const std::string_view v = value_field(s);
  std::size_t i = 0;
  bool neg = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
  // An empty field or a lone sign has no digits.
  if (i == v.size()) return false;
  long long acc = 0;
  for (; i < v.size(); ++i) {
    if (!is_digit(v[i])) return false;
    acc = acc * 10 + (v[i] - '0');
    // One more than the largest int is let through, because -2147483648 is built as 2147483648
    // before its sign is applied; the range test after the negation refuses the positive one.
    // Stopping here also keeps acc from overflowing on a long run of digits.
    if (acc > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (neg) acc = -acc;
  if (acc < std::numeric_limits<int>::min() || acc > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(acc);
  return true;
}

bool ff_number(std::string_view s, double& value) {
  const std::string_view v = value_field(s);
  std::string text;
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) text.push_back(v[i++]);
  int digits = 0;
  while (i < v.size() && is_digit(v[i])) {
    text.push_back(v[i++]);
    ++digits;
  }
  if (i < v.size() && v[i] == '.') {
    text.push_back(v[i++]);
    while (i < v.size() && is_digit(v[i])) {
      text.push_back(v[i++]);
      ++digits;
    }
  }
  // ".5" and "5." both pass with one digit; "." and "+" have none.
  if (digits == 0) return false;
  if (i < v.size() && (v[i] == 'E' || v[i] == 'e' || v[i] == 'D' || v[i] == 'd')) {
    // strtod knows no D exponent, so it is rewritten: "1.5D3" becomes "1.5E3", read as 1500.
    text.push_back('E');
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) text.push_back(v[i++]);
    int edigits = 0;
    while (i < v.size() && is_digit(v[i])) {
      text.push_back(v[i++]);
      ++edigits;
    }
    if (edigits == 0) return false;
  }
  // Characters left over, as in "12abc", make the whole value unreadable rather than 12.
  if (i != v.size()) return false;
  const double x = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(x)) return false;  // beyond the double range
  value = x;
  return true;
}

std::string ff_text(std::string_view s, std::size_t width) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  s.remove_prefix(b);
  if (!s.empty() && (s[0] == '\'' || s[0] == '"')) return pad_text(quoted_text(s), width);
  return pad_text(value_field(s), width);
}

std::string ff_path(std::string_view s, std::size_t width) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  s.remove_prefix(b);
  if (!s.empty() && (s[0] == '\'' || s[0] == '"')) return pad_text(quoted_text(s), width);
  // A text without a blank makes find return npos, which min turns into the text's length.
  return pad_text(s.substr(0, std::min(s.find(' '), s.size())), width);
}

std::string comma_grouped_number(std::string_view token) {
  const std::string_view v = value_field(token);
  std::size_t b = 0;
  while (b < token.size() && token[b] == ' ') ++b;
  const std::size_t end = b + v.size();
  // For "46,500" the value is "46" and end is 2: a comma stands there and a digit after it. The
  // size test comes first so that neither index runs past the token; "46," fails it.
  if (v.empty() || end + 1 >= token.size() || token[end] != ',' || !is_digit(token[end + 1])) return {};
  std::string joined;
  for (std::size_t i = b; i < token.size() && token[i] != ' '; ++i)
    if (token[i] != ',') joined.push_back(token[i]);
  double x = 0.0;
  if (!ff_number(joined, x)) return {};
  return joined;
}

bool numbers_follow(const TokenSlots& tok, int first, int count) {
  // An empty range counts as false, so a word with nothing after it is not taken as followed by
  // numbers.
  if (first >= count) return false;
  for (int k = first; k < count; ++k) {
    double x = 0.0;
    if (!ff_number(tok.text(k), x)) return false;
  }
  return true;
}

}  // namespace morvelan
