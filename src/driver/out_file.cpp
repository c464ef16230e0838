#include "driver/out_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace morvelan {

namespace detail {

void StdioBuf::record_failure() {
  // errno can have been cleared by a later library call; the C stream's
  // error indicator still says that the write failed.
  if (error == 0) error = errno != 0 ? errno : EIO;
}

StdioBuf::int_type StdioBuf::overflow(int_type c) {
  if (file == nullptr) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  errno = 0;
  if (std::fputc(traits_type::to_char_type(c), file) == EOF) {
    record_failure();
    return traits_type::eof();
  }
  if (std::ferror(file) != 0) record_failure();
  return c;
}

std::streamsize StdioBuf::xsputn(const char* s, std::streamsize n) {
  if (file == nullptr || n <= 0) return 0;
  errno = 0;
  const std::size_t written = std::fwrite(s, 1, static_cast<std::size_t>(n), file);
  // A buffer flush inside fwrite can fail while the call still takes all
  // of `s` into the buffer: the error indicator tells, with errno of now.
  if (written != static_cast<std::size_t>(n) || std::ferror(file) != 0) record_failure();
  return static_cast<std::streamsize>(written);
}

int StdioBuf::sync() {
  if (file == nullptr) return 0;
  errno = 0;
  if (std::fflush(file) != 0) {
    record_failure();
    return -1;
  }
  return 0;
}

}  // namespace detail

OutFile::Create OutFile::create_new(const std::string& name) {
  close();
  buf.error = 0;
  name_ = name;
  created_ = false;
  errno = 0;
  // "x": fail if the file exists (O_CREAT | O_EXCL).
  std::FILE* f = std::fopen(name.c_str(), "wx");
  if (f == nullptr) return errno == EEXIST ? Create::exists : Create::failed;
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    created_ = true;
  }
  buf.file = f;
  clear();
  return Create::ok;
}

void OutFile::adopt(std::FILE* file, std::string name) {
  close();
  buf.error = 0;
  name_ = std::move(name);
  created_ = false;
  buf.file = file;
  clear();
}

void OutFile::close() {
  if (buf.file != nullptr) {
    errno = 0;
    const bool flushed = std::fflush(buf.file) == 0 && std::ferror(buf.file) == 0;
    if (!flushed) buf.record_failure();
    errno = 0;
    if (std::fclose(buf.file) != 0) buf.record_failure();
    buf.file = nullptr;
  }
  clear();
}

bool OutFile::finish() {
  close();
  return !failed();
}

std::string OutFile::error_text() const { return failed() ? std::generic_category().message(buf.error) : std::string(); }

bool OutFile::remove_created() {
  close();
  if (!created_) return false;
  created_ = false;
  struct stat st {};
  if (::lstat(name_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) return false;
  return ::unlink(name_.c_str()) == 0;
}

}  // namespace morvelan
