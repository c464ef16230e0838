// Bounded line reading for every text input (specification, data and
// command files, the console prompt): a line longer than the bound, a read
// error of the stream and the end of the input are told apart, so that a
// failing disk or a file without line ends is a stop, never a silent end of
// file or an unbounded allocation.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include "support/computation.h"

namespace morvelan {

// Longest input line, without its line end.
inline constexpr std::size_t kMaxInputLineBytes = 65536;

enum class LineStatus {
  line,        // a line (the last one may lack its line end)
  end,         // end of the input, nothing read
  read_error,  // the stream failed while reading (the stream's badbit is set)
  too_long,    // more than max_bytes before the line end; the rest is left unread
};

// Reads the next line of `in` into `line` (without the '\n'). With a read
// error, `error_number` (when given) receives the errno of the failure (EIO
// when the stream gave none).
LineStatus read_line_bounded(std::istream& in, std::string& line, std::size_t max_bytes,
                             int* error_number = nullptr);

// The next line of a file as read_line_bounded, counting `line` (which is
// not advanced at the end) and skipping a byte-order mark on line 1: the
// shared step of InputLines and GuardedLines.
LineStatus read_numbered_line(std::istream& in, std::string& raw, std::size_t max_bytes, int& line,
                              int* error_number);

// Removes a UTF-8 byte-order mark (EF BB BF) from the start of `line`.
// Returns true when there was one.
bool strip_byte_order_mark(std::string& line);

// The lines of one input file, numbered from 1. A UTF-8 byte-order mark at
// the start of the file is skipped. A read error or a line longer than
// kMaxInputLineBytes ends the run (RunStop, status 1) with a console line
// naming the file and the line:
//   " Error reading <what> <name>, line <n>: <system reason>"
//   " Error in <what> <name>, line <n>: the line is longer than 65536 bytes"
class InputLines {
 public:
  // `what` is the kind of file ("specification file"); `name` its name as
  // the messages show it (trailing blanks are dropped).
  InputLines(Computation& ctx, std::istream& in, std::string_view what, std::string_view name);

  // The next line into `raw`; false at the end of the file.
  bool next(std::string& raw);

  // Number of the line last read (0 before the first).
  int line_number() const { return line_; }

 private:
  Computation& ctx_;
  std::istream& in_;
  std::string what_;
  std::string name_;
  int line_ = 0;
};

}  // namespace morvelan
