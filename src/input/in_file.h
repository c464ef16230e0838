// Input text files (specification, data and command files). They must be
// regular files: a FIFO, a device or a directory is refused with a message
// saying what it is, and the file is opened without blocking, so that a
// FIFO put in place of a checked name cannot hold the run. A read error of
// the file is raised as std::ios_base::failure carrying its errno, which
// the line reader turns into a stop naming the file and the line.
#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace morvelan {

// What a name refers to (symbolic links followed).
enum class FileKind { missing, regular, directory, fifo, char_device, block_device, socket, other };

FileKind file_kind(const std::string& path);

// "a directory", "a FIFO (named pipe)", "a character device", ...
std::string_view file_kind_text(FileKind kind);

namespace detail {

// Buffered reader of a file descriptor; a failed read(2) throws
// std::ios_base::failure with the errno as its code.
class FdReadBuf : public std::streambuf {
 public:
  FdReadBuf() = default;
  FdReadBuf(const FdReadBuf&) = delete;
  FdReadBuf& operator=(const FdReadBuf&) = delete;
  ~FdReadBuf() override { close(); }

  void attach(int fd);
  void close();
  bool is_open() const { return fd_ >= 0; }

 protected:
  int_type underflow() override;

 private:
  int fd_ = -1;
  std::vector<char> buffer_;
};

struct FdReadBufHolder {
  FdReadBuf buf;
};

}  // namespace detail

class InFile : private detail::FdReadBufHolder, public std::istream {
 public:
  enum class Open { ok, missing, not_regular, failed };

  InFile() : std::istream(&buf) {}
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  // Opens `path` for reading when it is a regular file. `not_regular`:
  // kind() says what it is instead; `failed`: error_number() says why it
  // could not be opened.
  Open open(const std::string& path);
  void close();

  FileKind kind() const { return kind_; }
  int error_number() const { return error_; }

 private:
  FileKind kind_ = FileKind::missing;
  int error_ = 0;
};

}  // namespace morvelan
