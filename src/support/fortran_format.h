// Field-code formatter: renders a Fortran-style layout such as
// "(t30,' Systematic Peaks',t59,i9)" with a list of values, the way the
// report and CSV files and the numerical routines' messages are laid out.
//
// Supported codes (either case, blanks between codes ignored, commas
// optional where unambiguous):
//   'text' or "text"  literal (a doubled quote mark stands for one)
//   Tn, TLn, TRn      tab to column n / n columns left / right
//   nX                skip n columns (blanks written only if something follows)
//   /                 end the current line and begin a new one
//   :                 stop here when no values remain
//   n(...)            group repeated n times
//   Iw  Fw.d  Ew.d  Dw.d  Gw.d  Aw  A
//   kP                scale factor (1P: one digit before the point in the
//                     exponent form; scales F fields by 10^k), held for the
//                     rest of the layout
// Numbers are rounded to nearest from the exact stored binary value; a value
// that does not fit its field is written as w asterisks. NaN and infinities
// are written as NaN / Inf / Infinity. When the values outnumber the data
// codes, the layout is reused from the last top-level group (or from its
// start) on a new line, as Fortran format reversion does.
#pragma once

#include <initializer_list>
#include <cstddef>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvelan {

struct FmtArg {
  FmtArg(int v) : value(static_cast<long long>(v)) {}
  FmtArg(long long v) : value(v) {}
  FmtArg(double v) : value(v) {}
  FmtArg(const char* s) : value(std::string(s)) {}
  FmtArg(std::string s) : value(std::move(s)) {}
  FmtArg(std::string_view s) : value(std::string(s)) {}

  std::variant<long long, double, std::string> value;
};

// Renders `layout` with `args`; returns the output lines without newlines.
// (Rendering many lines, append them to one text with CompiledLayout::append
// or FormattedOutput instead: no string per line.)
// Throws std::invalid_argument for a malformed layout, a value whose type
// does not suit its code (a text for a number code or the reverse, a real
// for an I code), or values left over for a layout without data codes.
std::vector<std::string> fortran_format(std::string_view layout,
                                        std::span<const FmtArg> args);

// Renders and writes each line followed by '\n'.
void write_fmt(std::ostream& out, std::string_view layout,
               std::initializer_list<FmtArg> args);

// A layout parsed once and rendered many times, with the output and errors
// of fortran_format / write_fmt.  The constructor throws
// std::invalid_argument for a malformed layout.  Immutable after
// construction, so one object may be shared between threads; the report
// keeps its layouts as function-local `static const` objects (fixed_layout).
class CompiledLayout {
 public:
  explicit CompiledLayout(std::string_view layout);
  std::vector<std::string> format(std::span<const FmtArg> args) const;
  void write(std::ostream& out, std::initializer_list<FmtArg> args) const;
  // Appends the rendered lines to `out`, each followed by '\n'. On an error
  // `out` is left as it was.
  void append(std::string& out, std::span<const FmtArg> args) const;
  void append(std::string& out, std::initializer_list<FmtArg> args) const;

 private:
  struct Tree;
  void render(std::string& out, std::span<const FmtArg> args, std::vector<std::size_t>* line_ends) const;
  std::string layout_;
  std::shared_ptr<const Tree> tree_;
};

// A layout text as a template argument: fixed_layout<"(t40,a12)">() is
// that layout compiled once, on first use, and shared from then on.
template <std::size_t N>
struct LayoutText {
  constexpr LayoutText(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return std::string_view(text, N - 1); }
  char text[N];
};

template <LayoutText L>
const CompiledLayout& fixed_layout() {
  static const CompiledLayout layout(L.view());
  return layout;
}

// The lines of a file rendered into one text and handed to the stream in
// blocks of about 64 KiB (the report and the CSV file): no string per
// line, few writes. finish() writes the rest and flushes the stream; text
// not finished is dropped with the object.
class FormattedOutput {
 public:
  explicit FormattedOutput(std::ostream& out) : out_(out) {}
  FormattedOutput(const FormattedOutput&) = delete;
  FormattedOutput& operator=(const FormattedOutput&) = delete;

  void put(const CompiledLayout& layout, std::initializer_list<FmtArg> args);
  template <LayoutText L>
  void put(std::initializer_list<FmtArg> args) {
    put(fixed_layout<L>(), args);
  }
  // A line as it stands, followed by '\n'.
  void put_line(std::string_view line);
  // k empty lines.
  void empty_lines(int k);
  void finish();

 private:
  static constexpr std::size_t kBlockBytes = 1 << 16;
  void drain();
  std::ostream& out_;
  std::string text_;
};

}  // namespace morvelan
