// Fixed-width, blank-padded texts: widths of the texts the program keeps,
// trimming, padding and upper-casing.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace morvelan {

inline constexpr std::size_t kNameWidth = 80;   // file names
inline constexpr std::size_t kLineWidth = 80;   // columns read from an input line
inline constexpr std::size_t kTokenWidth = 132;

// Copies the first min(|src|, |dst|) characters of src into dst, letters
// a-z replaced by A-Z; the rest of dst is left as it is.
void cvrtupcase(std::string_view src, std::string& dst);

// Upper-cased copy (a-z only).
std::string upcase(std::string_view s);

// The text without its trailing blanks.
std::string_view rtrim(std::string_view s);

// The text cut or blank-padded to `width`.
std::string pad_text(std::string_view s, std::size_t width);

// The last four characters of `name` without trailing blanks; a shorter
// name is returned whole, blank-padded to four.
std::string filext(std::string_view name);

// The parts joined into one text (built by appending, which GCC 12 does
// not misreport under -Wrestrict as it does "literal" + std::string).
std::string concat(std::initializer_list<std::string_view> parts);

// Optimal-string-alignment distance between a and b: the fewest insertions,
// deletions, substitutions and transpositions of adjacent characters that
// turn one into the other, no substring edited twice (Damerau 1964).
int edit_distance(std::string_view a, std::string_view b);

// The text as valid UTF-8: well-formed sequences are kept, every maximal
// ill-formed part (a byte that starts no sequence, a sequence broken off by
// a byte that cannot continue it) becomes U+FFFD, and a sequence that the
// end of the text interrupts (a name cut at a column inside a character) is
// dropped. The decoding is that of Python's errors="replace" apart from the
// end.
std::string utf8_text(std::string_view s);

}  // namespace morvelan
