#include "driver/out_file.h"

#include <cerrno>

namespace morvelan {

namespace detail {

StdioBuf::int_type StdioBuf::overflow(int_type c) {
  if (file == nullptr) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (std::fputc(traits_type::to_char_type(c), file) == EOF) return traits_type::eof();
  return c;
}

std::streamsize StdioBuf::xsputn(const char* s, std::streamsize n) {
  if (file == nullptr) return 0;
  return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file));
}

int StdioBuf::sync() {
  if (file == nullptr) return 0;
  return std::fflush(file) == 0 ? 0 : -1;
}

}  // namespace detail

OutFile::Create OutFile::create_new(const std::string& name) {
  close();
  errno = 0;
  // "x": fail if the file exists (O_CREAT | O_EXCL).
  std::FILE* f = std::fopen(name.c_str(), "wx");
  if (f == nullptr) return errno == EEXIST ? Create::exists : Create::failed;
  buf.file = f;
  clear();
  return Create::ok;
}

void OutFile::close() {
  if (buf.file != nullptr) {
    std::fclose(buf.file);
    buf.file = nullptr;
  }
  clear();
}

}  // namespace morvelan
