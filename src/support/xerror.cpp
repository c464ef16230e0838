// SLATEC error package with its default control values (control flag 2:
// recoverable errors are fatal; output on the error-message unit, the
// console; a message printed at most ten times). The messages are
// diagnostics; their console text (and the table that decides it) is
// formatted by support/diagnostics.
#include "support/xerror.h"

#include <ostream>
#include <string>

namespace morvelan {

namespace {

[[noreturn]] void abort_run(Computation& ctx, std::string_view abort_line, std::string_view why) {
  ctx.diagnostics.record(DiagnosticKind::reporter_abort, {}, std::string(abort_line));
  ctx.diagnostics.flush();
  throw RunStop(std::string(why), 1);
}

}  // namespace

void xerror(Computation& ctx, std::string_view msg, int nerr, int level) {
  if (msg.empty() || nerr == 0 || level < -1 || level > 2) {
    ctx.diagnostics.record(DiagnosticKind::reporter_invalid);
    abort_run(ctx, "JOB ABORT DUE TO FATAL ERROR.", "XERROR -- INVALID INPUT");
  }
  ctx.diagnostics.record(DiagnosticKind::reporter_message, {static_cast<double>(nerr), static_cast<double>(level)}, std::string(msg));
  if (level <= 0) return;
  abort_run(ctx, level == 1 ? "JOB ABORT DUE TO UNRECOVERED ERROR." : "JOB ABORT DUE TO FATAL ERROR.", msg);
}

}  // namespace morvelan
