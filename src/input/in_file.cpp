/*
 * Gives the program an input stream over a file descriptor, limited to regular files. InFile::open
 * opens the name, checks the type of what it got and hands the descriptor to FdReadBuf, which owns
 * it from then on and refills its buffer with read calls when the stream runs dry. An open must
 * succeed before anything can be read, and a new open or a close drops the previous file.
 */
#include "input/in_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace morvelan {

namespace {

constexpr std::size_t kReadBufferBytes = 65536;

FileKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISCHR(mode)) return FileKind::char_device;
  if (S_ISBLK(mode)) return FileKind::block_device;
  if (S_ISSOCK(mode)) return FileKind::socket;
  return FileKind::other;
}

}  // namespace

FileKind file_kind(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return FileKind::missing;
  return kind_of_mode(st.st_mode);
}

std::string_view file_kind_text(FileKind kind) {
  switch (kind) {
    case FileKind::missing: return "missing";
    case FileKind::regular: return "a regular file";
    case FileKind::directory: return "a directory";
    case FileKind::fifo: return "a FIFO (named pipe)";
    case FileKind::char_device: return "a character device";
    case FileKind::block_device: return "a block device";
    case FileKind::socket: return "a socket";
    case FileKind::other: break;
  }
  return "not a regular file";
}

namespace detail {

void FdReadBuf::attach(int fd) {
  close();
  fd_ = fd;
  buffer_.resize(kReadBufferBytes);
  // The empty get area sends the first read of the stream to underflow.
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

void FdReadBuf::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  setg(nullptr, nullptr, nullptr);
}

FdReadBuf::int_type FdReadBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) return traits_type::eof();
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // errno is saved first because building the exception could change it.
    const int err = errno;
    throw std::ios_base::failure("read error", std::error_code(err, std::generic_category()));
  }
  if (n == 0) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

}  // namespace detail

InFile::Open InFile::open(const std::string& path) {
  close();
  kind_ = FileKind::missing;
  error_ = 0;
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    if (error_ == ENOENT || error_ == ENOTDIR) return Open::missing;
    // A FIFO or device that cannot be opened is still refused for what it is.
    kind_ = file_kind(path);
    // When the name is missing or regular after all, its type explains nothing and error_number()
    // gives the reason.
    return kind_ == FileKind::missing || kind_ == FileKind::regular ? Open::failed : Open::not_regular;
  }
  // The type comes from the open descriptor, not from the name, so it describes the very file that
  // will be read even if the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error_ = errno;
    ::close(fd);
    return Open::failed;
  }
  kind_ = kind_of_mode(st.st_mode);
  if (kind_ != FileKind::regular) {
    ::close(fd);
    return Open::not_regular;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  buf.attach(fd);
  clear();
  return Open::ok;
}

void InFile::close() {
  buf.close();
  // An end-of-file bit left from this file would block reading of the next one.
  clear();
}

}  // namespace morvelan
