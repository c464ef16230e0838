// Output text files that are always created new: the file is opened with
// exclusive creation (O_EXCL semantics), so an existing file is never
// truncated, not even one that appears between a test and the creation.
// Every write, the flush and the close are checked: the first failure is
// kept with its system error number, so that a full disk or a quota is
// reported instead of leaving a cut file behind a normal end.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

namespace morvelan {

namespace detail {

// Unbuffered stream buffer over a C stream (the C stream does the buffering).
// A short write or a failed flush records errno in `error`.
class StdioBuf : public std::streambuf {
 public:
  std::FILE* file = nullptr;
  int error = 0;  // errno of the first failed write, flush or close; 0 when none

  void record_failure();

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

  // Attaches an opened C stream (which this object then closes); `name`
  // names it in messages. Such a file is never removed by remove_created().
  void adopt(std::FILE* file, std::string name);

  // Flushes and closes the file; the stream state is reset for reuse. A
  // failure of the flush or the close is recorded (see failed()).
  void close();

  // Flushes and closes the file; true when every write, the flush and the
  // close succeeded.
  bool finish();

  bool is_open() const { return buf.file != nullptr; }

  // True when a write, flush or close of the current (or just closed) file
  // failed; error_number() is its errno, error_text() the system's reason.
  bool failed() const { return buf.error != 0; }
  int error_number() const { return buf.error; }
  std::string error_text() const;

  // The name given to create_new() or adopt(); empty before.
  const std::string& name() const { return name_; }

  // Closes the file and removes it when this object created it and the
  // name still refers to that same file (not one put in its place since).
  // Returns true when the file was removed.
  bool remove_created();

 private:
  std::string name_;
  bool created_ = false;  // created by create_new (not adopted)
  dev_t dev_ = 0;         // identity of the created file
  ino_t ino_ = 0;
};


}  // namespace morvelan
