// Output text files that are always created new: the file is opened with
// exclusive creation (O_EXCL semantics), so an existing file is never
// truncated, not even one that appears between a test and the creation.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

namespace morvelan {

namespace detail {

// Unbuffered stream buffer over a C stream (the C stream does the buffering).
class StdioBuf : public std::streambuf {
 public:
  std::FILE* file = nullptr;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
};

struct StdioBufHolder {
  StdioBuf buf;
};

}  // namespace detail

class OutFile : private detail::StdioBufHolder, public std::ostream {
 public:
  enum class Create { ok, exists, failed };

  OutFile() : std::ostream(&buf) {}
  ~OutFile() override { close(); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Creates `name` as a new file and attaches the stream to it. Returns
  // `exists` when a file (or directory) of that name is already there and
  // `failed` for any other reason the file cannot be created.
  Create create_new(const std::string& name);

  // Flushes and closes the file; the stream state is reset for reuse.
  void close();

  bool is_open() const { return buf.file != nullptr; }
};

// The CSV file of the run: created by a CSV YES line and kept open until the
// next CSV file replaces it or the run ends.
struct CsvOutput {
  OutFile stream;
  std::string name;  // trimmed file name; empty when no CSV file was created
};

}  // namespace morvelan
