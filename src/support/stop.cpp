#include "support/stop.h"

namespace morvelan {

void stop_run(Context& ctx, std::initializer_list<ConsoleItem> items) {
  std::string text = console_text(items);
  ctx.out << text << '\n';
  throw RunStop(std::move(text), 1);
}

void stop_run(Context& ctx, std::initializer_list<ConsoleItem> items, std::string what) {
  console_line(ctx.out, items);
  throw RunStop(std::move(what), 1);
}

void stop_run(Context& ctx, std::initializer_list<ConsoleItem> items, std::string what, std::string hint) {
  console_line(ctx.out, items);
  throw RunStop(std::move(what), 1, std::move(hint));
}

}  // namespace morvelan
