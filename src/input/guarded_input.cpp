/*
 * Opens and reads input files for callers that have no run context, turning each way a read can
 * fail into a RunStop::input that names the path. open_guarded must succeed before anything is
 * read; GuardedLines then hands out numbered lines, while read_guarded_file takes a whole document
 * at once.
 */
#include "input/guarded_input.h"

#include <cerrno>
#include <ios>
#include <system_error>

namespace morvelan {

void open_guarded(InFile& in, const std::string& path) {
  switch (in.open(path)) {
    case InFile::Open::ok: return;
    case InFile::Open::not_regular:
      throw RunStop::input(path, 0, "is " + std::string(file_kind_text(in.kind())) + ", not a regular file");
    case InFile::Open::missing:
    case InFile::Open::failed: break;
  }
  throw RunStop::input(path, 0, "cannot open the file: " + std::generic_category().message(in.error_number()));
}

bool GuardedLines::next(std::string& raw) {
  int err = 0;
  const LineStatus st = read_numbered_line(in_, raw, max_, line_, &err);
  if (st == LineStatus::end) return false;
  if (st == LineStatus::line) return true;
  if (st == LineStatus::read_error)
    throw RunStop::input(name_, line_, "read error: " + std::generic_category().message(err));
  throw RunStop::input(name_, line_, "the line is longer than " + std::to_string(max_) + " bytes");
}

std::string read_guarded_file(const std::string& path, std::size_t max_bytes) {
  InFile in;
  open_guarded(in, path);
  std::string text;
  std::streambuf* sb = in.rdbuf();
  char chunk[65536];
  try {
    // Reads from the buffer itself, so a failed read arrives as an exception with its errno and
    // not as a short count that looks like the end.
    for (;;) {
      const std::streamsize n = sb->sgetn(chunk, sizeof chunk);
      if (n <= 0) break;
      // Checked before the append, so text never grows past max_bytes; exactly max_bytes is
      // accepted.
      if (text.size() + static_cast<std::size_t>(n) > max_bytes)
        throw RunStop::input(path, 0, "the file is longer than " + std::to_string(max_bytes) + " bytes");
      text.append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::ios_base::failure& e) {
    // Zero would give a message for success, so EIO stands in.
    const int err = e.code().value() != 0 ? e.code().value() : EIO;
    throw RunStop::input(path, 0, "read error: " + std::generic_category().message(err));
  }
  std::string bom = text.substr(0, 3);
  if (strip_byte_order_mark(bom)) text.erase(0, 3);
  return text;
}

}  // namespace morvelan
