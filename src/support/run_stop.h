// The one stop type: whatever ends the run of a station, or a read, an
// import or a download, is a RunStop carrying its exit status, the message,
// a hint (what to change in the specification file), the cause and, for a
// fault of an input file, the file and the line; and the warnings and the
// diagnostics of the analysis before it. It is caught once per station (the program: the exit status;
// the API: morvelan::Error; the Python module: morvelan.Error).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "morvelan/types.h"

namespace morvelan {

// What stopped.
enum class StopCause {
  run,       // the analysis or the run (its message is on the console)
  input,     // the content or the reading of an input file (file, line)
  download,  // a download: the service's answer, the connection, the options
};

class RunStop : public std::runtime_error {
 public:
  // A stop of the run: thrown where it happens, after its message has been
  // written to the console; `status` is 1 for an error stop, 0 for a
  // normal end.
  RunStop(std::string message, int status = 1, std::string hint = {})
      : std::runtime_error(std::move(message)), status_(status), hint_(std::move(hint)) {}

  // Bad or unreadable input: the message names the file and, where there
  // is one, the line ("FILE:LINE: text", "FILE: text").
  static RunStop input(std::string file, int line, const std::string& text) {
    RunStop s(compose(file, line, text));
    s.cause_ = StopCause::input;
    s.file_ = std::move(file);
    s.line_ = line;
    s.text_ = text;
    return s;
  }
  // A failed download (the caller says "download failed").
  static RunStop download(std::string message) {
    RunStop s(std::move(message));
    s.cause_ = StopCause::download;
    return s;
  }

  int status() const { return status_; }
  StopCause cause() const { return cause_; }
  // What to change, for the driver's line naming the specification file
  // (empty when the message says it all).
  const std::string& hint() const { return hint_; }
  // An input's fault: the file, its line (0 when the fault has none) and
  // the text without them; empty for the other causes.
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& text() const { return text_; }
  // The warnings on the input that the analysis had found when it stopped
  // (they would have been in its result), for the driver to print.
  const std::vector<Warning>& warnings() const { return warnings_; }
  // What the analysis had recorded when it stopped, in order (among them
  // the console line of the stop, where it wrote one).
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

  // Filled in on the way up, by the routine that knows the cause.
  void set_hint(std::string hint) { hint_ = std::move(hint); }
  void add_warnings(const std::vector<Warning>& w) { warnings_.insert(warnings_.end(), w.begin(), w.end()); }
  void set_diagnostics(std::vector<Diagnostic> d) { diagnostics_ = std::move(d); }

 private:
  static std::string compose(const std::string& file, int line, const std::string& text) {
    std::string s = file;
    if (line > 0) {
      s += ':';
      s += std::to_string(line);
    }
    s += ": ";
    s += text;
    return s;
  }
  int status_;
  StopCause cause_ = StopCause::run;
  std::string hint_;
  std::string file_;
  int line_ = 0;
  std::string text_;
  std::vector<Warning> warnings_;
  std::vector<Diagnostic> diagnostics_;
};

}  // namespace morvelan
