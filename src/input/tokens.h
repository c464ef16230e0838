// The line tokenizer and the free-form value reader of specification
// files, data files and console prompts.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "support/text.h"

namespace morvelan {

inline constexpr int kMaxTokens = 10;

// Token slots of readio1: 10 blank-padded texts of 132 characters, owned by
// the caller and reused from line to line.
struct TokenSlots {
  std::array<std::string, kMaxTokens> slot;
  // The length of each slot's token (the slot without its trailing blanks),
  // kept by readio1.
  std::array<std::size_t, kMaxTokens> length{};
  TokenSlots() {
    for (auto& s : slot) s.assign(kTokenWidth, ' ');
  }
  // Slot k (0-based) without its trailing blanks.
  std::string_view text(int k) const;
};

// Splits `line` (columns 1-132; only the blank separates tokens) into
// tokens. Returns the token count (at most 10). Slots beyond the count keep
// their earlier contents; a line without tokens blanks slot 0 only.
int readio1(std::string_view line, TokenSlots& slots);

// An input line as the readers see it: a final carriage return removed,
// then cut to the first 80 columns.
std::string input_line(std::string_view raw);

// One keyword line of a specification or data file: `line` receives the line
// as read (input_line), the caller's slots its tokens, and `upper` (the
// caller's buffer) the first token upper-cased, so that rtrim(upper) is the
// keyword. Returns the token count; with no token, `upper` is left as it is.
int read_keyword_line(std::string_view raw, TokenSlots& tok, std::string& line, std::string& upper);

// Free-form values. A value begins after leading blanks and ends at the
// first blank, comma, slash, semicolon or tab, or at the end of the text.
// ff_int: optional sign and decimal digits (32-bit). ff_number: optional
// sign, digits with an optional decimal point, optional E/D exponent.
// Both return false when the value cannot be read.
bool ff_int(std::string_view s, int& value);
bool ff_number(std::string_view s, double& value);
// Text value: a value beginning with an apostrophe or quotation mark runs
// to the matching closing mark (a doubled mark stands for one); otherwise
// the characters up to the end of the value. Blank-padded or cut to width.
std::string ff_text(std::string_view s, std::size_t width);
// A file-name value: quoted as ff_text; unquoted, the whole blank-delimited
// token (slashes, commas and periods included). Blank-padded or cut to width.
std::string ff_path(std::string_view s, std::size_t width);

// A number written with thousands separators, whose free-form value ends at
// its first comma ("46,500" is read as 46): the token without its commas
// ("46500") when the value ends at a comma that a digit follows and the
// token so joined reads as a number; otherwise empty.
std::string comma_grouped_number(std::string_view token);

// True when every one of tokens first..count-1 reads as a number.
bool numbers_follow(const TokenSlots& tok, int first, int count);

}  // namespace morvelan
