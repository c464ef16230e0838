/*
 * Stores the line with the values named at the call.
 */
#include "support/trouble.h"

namespace morvelan {

void note_trouble(Context& ctx, std::string_view line) {
  ctx.troubles.push_back({std::string(line), ctx.trouble_values});
}

}  // namespace morvelan
