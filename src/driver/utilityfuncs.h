// Text, field and file-name utilities shared by the readers and writers:
// the line tokenizer, upper-casing, the extension test, output file names
// with collision handling, the report date line, the p-value flag, and the
// free-form value reader used for specification files, data files and
// console prompts.
#pragma once

#include <array>
#include <ctime>
#include <ostream>
#include <string>
#include <string_view>

#include "driver/out_file.h"
#include "numerics/context.h"

namespace morvelan {

inline constexpr std::size_t kNameWidth = 80;   // file names
inline constexpr std::size_t kLineWidth = 80;   // columns read from an input line
inline constexpr std::size_t kTokenWidth = 132;
inline constexpr int kMaxTokens = 10;

// Token slots of readio1: 10 blank-padded texts of 132 characters, owned by
// the caller and reused from line to line.
struct TokenSlots {
  std::array<std::string, kMaxTokens> slot;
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

// Copies the first min(|src|, |dst|) characters of src into dst, letters
// a-z replaced by A-Z; the rest of dst is left as it is.
void cvrtupcase(std::string_view src, std::string& dst);

// Upper-cased copy (a-z only).
std::string upcase(std::string_view s);

// The last four characters of `name` without trailing blanks; a shorter
// name is returned whole, blank-padded to four.
std::string filext(std::string_view name);

// Text helpers for the fixed-width, blank-padded texts.
std::string_view rtrim(std::string_view s);
std::string pad_text(std::string_view s, std::size_t width);  // cut or blank-pad

// An input line as the readers see it: a final carriage return removed,
// then cut to the first 80 columns.
std::string input_line(std::string_view raw);

// One keyword line of a specification or data file: `line` receives the line
// as read (input_line), the caller's slots its tokens, and `upper` (the
// caller's buffer) the first token upper-cased, so that rtrim(upper) is the
// keyword. Returns the token count; with no token, `upper` is left as it is.
int read_keyword_line(std::string_view raw, TokenSlots& tok, std::string& line, std::string& upper);

// True when a file (not a directory) of this name exists. The name is taken
// without trailing blanks.
bool file_exists(std::string_view name);

// The stem of an output name: the name up to the first period or blank of
// its final path component (directories kept as written).
std::string output_stem(std::string_view input_name);

// Builds the output name from `input_name` and the extension `ext` (".out",
// ".csv"), creates it as a new file attached to `out` and returns the name
// (trimmed). On collision it tries stem1..stem9, then asks on the console.
// Ends the run when a name exceeds 80 characters, a file cannot be
// created, or the console input ends at the prompt.
std::string makefn_out(Context& ctx, std::string_view input_name, std::string_view ext, OutFile& out);

// The report's date line for a given local time, and for the current time.
std::string format_date_time(const std::tm& t);
void get_date_time(std::ostream& out);

// Significance flag of a p-value: " ***" (< single-precision 0.01),
// " ** " (< 0.05), " *  " (< 0.1), otherwise four blanks (also for NaN).
std::string signif(double p);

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

// Reads a file name from the console input by ff_path, skipping empty
// lines. End of input writes a message and ends the run (status 1).
std::string read_console_name(Context& ctx, std::size_t width);

}  // namespace morvelan
