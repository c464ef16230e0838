/*
 * Records the console text as a stop diagnostic before throwing, so the line is already in
 * ctx.diagnostics when a handler catches the RunStop.
 */
#include "support/stop.h"

namespace morvelan {

namespace {

std::string record_stop(Computation& ctx, std::initializer_list<ConsoleItem> items) {
  std::string text = console_text(items);
  ctx.diagnostics.record(DiagnosticKind::stop, {}, text);
  return text;
}

}  // namespace

void stop_run(Computation& ctx, std::initializer_list<ConsoleItem> items) {
  throw RunStop(record_stop(ctx, items), 1);
}

// The recorded text is not carried by the exception here; its message is `what` alone.
void stop_run(Computation& ctx, std::initializer_list<ConsoleItem> items, std::string what) {
  record_stop(ctx, items);
  throw RunStop(std::move(what), 1);
}

void stop_run(Computation& ctx, std::initializer_list<ConsoleItem> items, std::string what, std::string hint) {
  record_stop(ctx, items);
  throw RunStop(std::move(what), 1, std::move(hint));
}

}  // namespace morvelan
