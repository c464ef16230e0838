/*
 * Reads lines byte by byte from a stream's buffer and tells a line, the end, a read error and an
 * overlong line apart. read_line_bounded does the reading, read_numbered_line adds the count and
 * the byte-order mark, and InputLines::next turns the two failures into a recorded diagnostic and
 * a RunStop.
 */
#include "input/line_reader.h"

#include <cerrno>
#include <ios>
#include <system_error>

#include "support/console.h"
#include "support/run_stop.h"

namespace morvelan {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// errno carried by a stream failure, EIO when it carries none.
int failure_errno(const std::ios_base::failure& e) {
  // Only these two categories hold errno values; the number of another category, such as the
  // iostream one, would be shown as an unrelated system message.
  const std::error_code& c = e.code();
  if (c.value() != 0 && (c.category() == std::generic_category() || c.category() == std::system_category()))
    return c.value();
  return EIO;
}

}  // namespace

LineStatus read_line_bounded(std::istream& in, std::string& line, std::size_t max_bytes, int* error_number) {
  line.clear();
  // Tested before eof, so a stream that has already failed reports an error again and never a
  // plain end.
  if (in.bad()) {
    if (error_number != nullptr) *error_number = EIO;
    return LineStatus::read_error;
  }
  if (in.eof()) return LineStatus::end;
  std::streambuf* sb = in.rdbuf();
  if (sb == nullptr) {
    in.setstate(std::ios::badbit);
    if (error_number != nullptr) *error_number = EIO;
    return LineStatus::read_error;
  }
  using traits = std::istream::traits_type;
  int err = 0;
  try {
    for (;;) {
      // Taken from the buffer directly, because the istream read functions catch an exception of
      // the buffer and by default leave only badbit, which loses the errno.
      const traits::int_type c = sb->sbumpc();
      if (traits::eq_int_type(c, traits::eof())) {
        // A last line without '\n' is still returned as a line; eofbit then makes the next call
        // return end.
        in.setstate(line.empty() ? (std::ios::eofbit | std::ios::failbit) : std::ios::eofbit);
        return line.empty() ? LineStatus::end : LineStatus::line;
      }
      const char ch = traits::to_char_type(c);
      if (ch == '\n') return LineStatus::line;
      // Stands after the '\n' test, so a line of exactly max_bytes passes and one more byte makes
      // it too long.
      if (line.size() >= max_bytes) return LineStatus::too_long;
      line.push_back(ch);
    }
  } catch (const std::ios_base::failure& e) {
    err = failure_errno(e);
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  } catch (...) {
    err = EIO;
  }
  in.setstate(std::ios::badbit);
  if (error_number != nullptr) *error_number = err;
  return LineStatus::read_error;
}

bool strip_byte_order_mark(std::string& line) {
  if (line.compare(0, kByteOrderMark.size(), kByteOrderMark) != 0) return false;
  line.erase(0, kByteOrderMark.size());
  return true;
}

InputLines::InputLines(Computation& ctx, std::istream& in, std::string_view what, std::string_view name)
    : ctx_(ctx), in_(in), what_(what) {
  std::size_t n = name.size();
  while (n > 0 && name[n - 1] == ' ') --n;
  name_ = std::string(name.substr(0, n));
}

LineStatus read_numbered_line(std::istream& in, std::string& raw, std::size_t max_bytes, int& line,
                              int* error_number) {
  const LineStatus st = read_line_bounded(in, raw, max_bytes, error_number);
  if (st == LineStatus::end) return st;
  ++line;
  if (st == LineStatus::line && line == 1) strip_byte_order_mark(raw);
  return st;
}

bool InputLines::next(std::string& raw) {
  int err = 0;
  const LineStatus st = read_numbered_line(in_, raw, kMaxInputLineBytes, line_, &err);
  if (st == LineStatus::end) return false;
  if (st == LineStatus::line) return true;
  std::string text;
  if (st == LineStatus::read_error) {
    text = console_text({ci("Error reading "), ci(what_), ci(" "), ci(name_), ci(", line "), ci(std::to_string(line_)), ci(": "),
                         ci(std::generic_category().message(err))});
  } else {
    text = console_text({ci("Error in "), ci(what_), ci(" "), ci(name_), ci(", line "), ci(std::to_string(line_)),
                         ci(": the line is longer than "), ci(std::to_string(kMaxInputLineBytes)), ci(" bytes")});
  }
  // Recorded before the throw, so the diagnostics hold the same text as the stop.
  ctx_.diagnostics.record(DiagnosticKind::stop, {}, text);
  throw RunStop(text, 1);
}

}  // namespace morvelan
