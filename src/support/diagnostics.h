// The diagnostics of a computation: each event a routine has to tell (a
// failed search or series, a singular matrix, an error reporter's message,
// a notice, the line of a stop) is recorded as a Diagnostic, in order, with
// the values being computed; its console text is formatted from it here,
// in one place, when it is recorded. The sink is the only way the
// computation writes to the console.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvelan/diagnostic.h"

namespace morvelan {

// State of the SLATEC-style error reporter, one record for the run: its
// message table decides which of its messages the console shows.
struct XerrorEntry {
  std::string message;  // first 20 characters of the message text
  int nerr = 0;
  int level = 0;
  int count = 0;
  bool operator==(const XerrorEntry&) const = default;
};

struct XerrorState {
  int current_nerr = 0;  // control value 1: current error number
  int control = 2;       // control value 2: control flag
  int unit = 0;          // control value 3: output unit (0 = console)
  int max_print = 10;    // control value 4: times one message is printed
  int nunits = 1;        // control value 5: number of output units
  std::array<XerrorEntry, 10> table{};
  int ntable = 0;        // entries used in `table`
  int overflow = 0;      // occurrences that did not fit in the table
  bool operator==(const XerrorState&) const = default;
};

// A diagnostic of `kind` (its values being computed are set when it is
// recorded).
inline Diagnostic diagnostic(DiagnosticKind kind, std::vector<double> numbers = {}, std::string text = {}) {
  Diagnostic d;
  d.kind = kind;
  d.numbers = std::move(numbers);
  d.text = std::move(text);
  return d;
}

// The console text of `d` (whole lines, each ending in a newline; empty
// when the console shows nothing of it). The error reporter's kinds read
// and update `reporter` (its message counts and summary table).
std::string console_text(const Diagnostic& d, XerrorState& reporter);

// The fixed text of a diagnostic of numerical trouble (e.g. "ERROR IN
// FP_TNC_ICDF", or the error reporter's message); empty for one that is not
// trouble.
std::string_view trouble_line(const Diagnostic& d);

class Diagnostics {
 public:
  // `console`: where the console text goes (none: kept only).
  explicit Diagnostics(std::ostream* console) : console_(console) {}
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // Records `d` with the values now being computed and writes its console
  // text.
  void record(Diagnostic d);
  void record(DiagnosticKind kind, std::vector<double> numbers = {}, std::string text = {}) {
    record(diagnostic(kind, std::move(numbers), std::move(text)));
  }
  // Records each of `ds` (the diagnostics a routine returned), in order.
  void record(std::span<const Diagnostic> ds) {
    for (const Diagnostic& d : ds) record(d);
  }
  // Records the diagnostics of another computation (their own `where`)
  // without writing them.
  void keep(std::span<const Diagnostic> ds);
  // Records `ds` again, as computing them once more would: with the values
  // now being computed, and their console text; for diagnostics that do not
  // involve the error reporter.
  void repeat(std::span<const Diagnostic> ds);
  // Flushes the console (before the run ends).
  void flush();

  const std::vector<Diagnostic>& all() const { return items_; }
  std::size_t size() const { return items_.size(); }
  // The diagnostics recorded from position `mark` (an earlier size()) on.
  std::span<const Diagnostic> since(std::size_t mark) const {
    return std::span<const Diagnostic>(items_).subspan(mark);
  }

  // The error reporter's state, and the values now being computed
  // (DiagnosticScope).
  XerrorState reporter;
  std::string where;

 private:
  std::ostream* console_;
  std::vector<Diagnostic> items_;
};

// Whether any of `ds` came from the error reporter (whose counts a second
// computation would start from).
bool involves_reporter(std::span<const Diagnostic> ds);

// Names the values computed while the object lives (diagnostics are
// recorded with it), and puts back the name before.
class DiagnosticScope {
 public:
  DiagnosticScope(Diagnostics& sink, std::string values) : sink_(sink), saved_(std::move(sink.where)) {
    sink.where = std::move(values);
  }
  ~DiagnosticScope() { sink_.where = std::move(saved_); }
  DiagnosticScope(const DiagnosticScope&) = delete;
  DiagnosticScope& operator=(const DiagnosticScope&) = delete;

 private:
  Diagnostics& sink_;
  std::string saved_;
};

}  // namespace morvelan
