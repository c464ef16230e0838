/*
 * Text and file-name helpers for reading station input and opening output. A raw line is cut to
 * width and split into blank-padded token slots, and the ff_ functions then read a number, text or
 * path from the start of a string. Number readers report bad input by returning false and leave
 * the caller's value alone, whereas file-name and console failures print a message and throw
 * RunStop. Output names are derived from the input name, with numbered variants and finally a
 * console prompt when names are taken.
 */
#include "driver/utilityfuncs.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <limits>
#include <system_error>

#include "driver/line_reader.h"
#include "driver/output_check.h"
#include "numerics/console.h"

namespace morvelan {

namespace {

// These characters end an unquoted value, so "12,5" reads as 12. A slash is among them, which is
// why paths have their own reader, ff_path.
bool is_value_end(char c) { return c == ' ' || c == ',' || c == '/' || c == ';' || c == '\t'; }

// The free-form value of `s`: leading blanks skipped, up to the first
// value separator.
std::string_view value_field(std::string_view s) {
  // Blanks are skipped here but tabs are not: a leading tab ends the value at once and gives an
  // empty field.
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
  // Needs a non-empty s; the callers test s[0] first. For example 'it''s' gives it's.
  const char q = s[0];
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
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

// The same text goes to the output and into the exception, which carries exit status 1.
[[noreturn]] void stop_run(Context& ctx, std::initializer_list<ConsoleItem> items) {
  const std::string text = console_text(items);
  ctx.out << text << '\n';
  throw RunStop(text, 1);
}

}  // namespace

// The view points into the slot, so it is good only until that slot is filled again.
std::string_view TokenSlots::text(int k) const { return rtrim(slot[static_cast<std::size_t>(k)]); }

// Splits at blanks alone, so a tab stays inside its token. Tokens past kMaxTokens are dropped and
// not counted. Slots at or beyond the returned count keep the text of an earlier line: after "X Y
// Z", reading "A B" returns 2 and slot 2 still holds Z. Callers must go by the count.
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
    if (count < kMaxTokens) {
      beg[static_cast<std::size_t>(count)] = i;
      end[static_cast<std::size_t>(count)] = j;
      ++count;
    }
    i = j;
  }
  if (count == 0) {
    // Slot 0 is blanked even for an empty line, so an old keyword cannot be taken for a new one.
    slots.slot[0].assign(kTokenWidth, ' ');
    return 0;
  }
  for (int k = 0; k < count; ++k) {
    std::string& s = slots.slot[static_cast<std::size_t>(k)];
    s.assign(kTokenWidth, ' ');
    const std::size_t b = beg[static_cast<std::size_t>(k)];
    s.replace(0, end[static_cast<std::size_t>(k)] - b, line.substr(b, end[static_cast<std::size_t>(k)] - b));
  }
  return count;
}

void cvrtupcase(std::string_view src, std::string& dst) {
  // Copies no further than the shorter of the two; the rest of dst keeps its old characters, so
  // callers fill it with blanks beforehand.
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

// Takes the last four characters whatever they are: "flow.csv" gives ".csv", and a shorter name is
// padded to four.
std::string filext(std::string_view name) {
  const std::string_view t = rtrim(name);
  if (t.size() < 4) return pad_text(t, 4);
  return std::string(t.substr(t.size() - 4));
}

std::string input_line(std::string_view raw) {
  // Removes the carriage return that a line from a Windows text file keeps.
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (raw.size() > kLineWidth) raw = raw.substr(0, kLineWidth);
  return std::string(raw);
}

int read_keyword_line(std::string_view raw, TokenSlots& tok, std::string& line, std::string& upper) {
  line = input_line(raw);
  const int ntok = readio1(line, tok);
  // A blank line returns before `upper` is touched, so it still holds the previous keyword.
  if (ntok == 0) return 0;
  upper.assign(kTokenWidth, ' ');
  cvrtupcase(tok.slot[0], upper);
  return ntok;
}

bool file_exists(std::string_view name) {
  const std::string_view t = rtrim(name);
  if (t.empty()) return false;
  std::error_code ec;
  const std::filesystem::path p{std::string(t)};
  const auto st = std::filesystem::status(p, ec);
  // A status error, such as a directory that cannot be searched, counts as no file.
  if (ec) return false;
  return std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

std::string output_stem(std::string_view input_name) {
  const std::string_view name = rtrim(input_name);
  const std::size_t slash = name.rfind('/');
  // The search for a dot starts after the last slash, so dots in directory names do not count:
  // "run.1/site.v2.txt" gives "run.1/site".
  const std::size_t first = (slash == std::string_view::npos) ? 0 : slash + 1;
  std::size_t e = first;
  while (e < name.size() && name[e] != '.' && name[e] != ' ') ++e;
  return std::string(name.substr(0, e));
}

std::string makefn_out(Context& ctx, std::string_view input_name, std::string_view ext, OutFile& out) {
  // The file this one replaces (the CSV file of an earlier station) is
  // closed first; a failure to write it out ends the run.
  finish_output(ctx, out, rtrim(ext) == ".csv" ? "CSV file" : "output file");
  const std::string stem = output_stem(input_name);
  std::string_view extension = ext.substr(0, std::min(ext.find(' '), ext.size()));
  std::string candidate = stem + std::string(extension);
  // Counts the names found taken. Up to 9 the name is still a derived one; from 10 on it was typed
  // at the prompt. With stem "site" and ".out" the order is site.out, site1.out to site9.out, then
  // the prompt.
  int collisions = 0;
  for (;;) {
    if (candidate.size() > kNameWidth) {
      stop_run(ctx, {ci("Output file name longer than 80 characters: "), ci(candidate)});
    }
    const OutFile::Create created = out.create_new(candidate);
    if (created == OutFile::Create::ok) return candidate;
    if (created == OutFile::Create::failed) {
      // A derived name that cannot be created ends the run; a name typed at
      // the prompt is asked for again.
      if (collisions < 10) stop_run(ctx, {ci("Cannot create output file: "), ci(candidate)});
      console_line(ctx.out, {ci("Cannot create output file: "), ci(candidate)});
    } else {
      ++collisions;
      if (collisions <= 9) {
        candidate = stem + std::to_string(collisions) + std::string(extension);
        continue;
      }
      console_line(ctx.out, {ci("File already exists:  "), ci(pad_text(candidate, kNameWidth))});
    }
    console_line(ctx.out, {ci("Need valid name for output file")});
    console_line(ctx.out, {ci("Enter OUTPUT filename (a80)")});
    // A typed name is used as it stands, without the stem or the extension.
    candidate = std::string(rtrim(read_console_name(ctx, kNameWidth)));
  }
}

std::string format_date_time(const std::tm& t) {
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &t);
  // In the C locale the date takes 24 characters, so the line is 34 + 24 + 6 = 64 wide.
  return std::string(34, ' ') + std::string(buf, n) + std::string(6, ' ');
}

void get_date_time(std::ostream& out) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  out << format_date_time(local) << '\n';
}

std::string signif(double p) {
  // The single-precision 0.01 is slightly below the double 0.01, so a p between the two gets two
  // stars. The tests are strict: p = 0.05 gets one star. A NaN fails them all and gives blanks.
  if (p < static_cast<double>(0.01f)) return " ***";
  if (p < 0.05) return " ** ";
  if (p < 0.1) return " *  ";
  return "    ";
}

bool ff_int(std::string_view s, int& value) {
  const std::string_view v = value_field(s);
  std::size_t i = 0;
  bool neg = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
  if (i == v.size()) return false;
  long long acc = 0;
  for (; i < v.size(); ++i) {
    if (!is_digit(v[i])) return false;
    acc = acc * 10 + (v[i] - '0');
    // Checking after each digit keeps acc from overflowing on long input. One above the int
    // maximum is let through because -2147483648 is valid; the range test after the sign is
    // applied rejects +2147483648.
    if (acc > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (neg) acc = -acc;
  if (acc < std::numeric_limits<int>::min() || acc > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(acc);
  return true;
}

// Checks the form by hand and copies the accepted characters to `text`, so forms that strtod would
// take, such as "inf", "nan" or hexadecimal, are refused. "5." and ".5" pass; "." and "1E" fail.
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
  if (digits == 0) return false;
  if (i < v.size() && (v[i] == 'E' || v[i] == 'e' || v[i] == 'D' || v[i] == 'd')) {
    // A Fortran-style D exponent is rewritten because strtod does not know it: "1.5D3" becomes
    // "1.5E3", which is 1500.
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
  // Quotes let a text contain blanks, commas and slashes, which would otherwise end it.
  if (!s.empty() && (s[0] == '\'' || s[0] == '"')) return pad_text(quoted_text(s), width);
  return pad_text(value_field(s), width);
}

std::string ff_path(std::string_view s, std::size_t width) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  s.remove_prefix(b);
  if (!s.empty() && (s[0] == '\'' || s[0] == '"')) return pad_text(quoted_text(s), width);
  // Only a blank ends an unquoted path, so "/data/a,b.txt" is kept whole, where ff_text would give
  // blanks because of the leading slash.
  return pad_text(s.substr(0, std::min(s.find(' '), s.size())), width);
}

std::string read_console_name(Context& ctx, std::size_t width) {
  std::string raw;
  for (;;) {
    int err = 0;
    const LineStatus st = read_line_bounded(ctx.in, raw, kMaxInputLineBytes, &err);
    if (st == LineStatus::end) break;
    if (st == LineStatus::read_error) {
      stop_run(ctx, {ci("Error reading the console input: "), ci(std::generic_category().message(err))});
    }
    if (st == LineStatus::too_long) {
      stop_run(ctx, {ci("Console input line longer than "), ci(std::to_string(kMaxInputLineBytes)), ci(" bytes")});
    }
    // Dropped before the blank test, so a line holding just a carriage return is skipped like an
    // empty one.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (rtrim(raw).empty()) continue;
    return ff_path(raw, width);
  }
  // Reached when input ends without a name; stopping here keeps the prompt loop in makefn_out from
  // running forever.
  stop_run(ctx, {ci("End of console input while waiting for a file name")});
}

}  // namespace morvelan
