// The one guarded way in for every input file, for readers without a run
// context (the importer, the library and the Python module; the program's
// own readers go through InputLines, which shares these checks): regular
// files only (a FIFO, a device or a directory is refused for what it is,
// without blocking), lines bounded by kMaxInputLineBytes, a UTF-8
// byte-order mark at the start skipped, and a read error reported with its
// cause, never taken as the end of the file.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "input/in_file.h"
#include "input/line_reader.h"
#include "support/run_stop.h"

namespace morvelan {

// Opens `path` for reading through `in`, or throws an input stop (RunStop::input):
//   "PATH: cannot open the file: No such file or directory"
//   "PATH: is a FIFO (named pipe), not a regular file" (a directory, a device...)
//   "PATH: cannot open the file: Permission denied"
void open_guarded(InFile& in, const std::string& path);

// The lines of an input, numbered from 1: a byte-order mark at the start
// is skipped; a read error or a line longer than `max_line_bytes` throws
// an input stop (RunStop::input) naming the file and the line ("read error: Input/output
// error", "the line is longer than 65536 bytes"). A final carriage return
// is left to the caller.
class GuardedLines {
 public:
  GuardedLines(std::istream& in, std::string name, std::size_t max_line_bytes = kMaxInputLineBytes)
      : in_(in), name_(std::move(name)), max_(max_line_bytes) {}

  // The next line into `raw`; false at the end of the input.
  bool next(std::string& raw);
  int line_number() const { return line_; }
  const std::string& name() const { return name_; }

 private:
  std::istream& in_;
  std::string name_;
  std::size_t max_;
  int line_ = 0;
};

// The whole of a regular file of at most `max_bytes`, its byte-order mark
// skipped (a document such as JSON, not read by lines). Throws an input stop (RunStop::input)
// as open_guarded, for a read error, or for a longer file ("the file is
// longer than N bytes").
std::string read_guarded_file(const std::string& path, std::size_t max_bytes);

}  // namespace morvelan
