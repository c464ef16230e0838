// Numerical trouble lines: each routine that writes one to the console also
// records it in the context with the values being computed, so that a
// station whose computation hit one is not reported as a clean success.
#pragma once

#include <string>
#include <string_view>

#include "support/context.h"

namespace morvelan {

// Records a trouble line (its fixed text) written to ctx's console.
void note_trouble(Context& ctx, std::string_view line);

// Names the values computed while the object lives (trouble lines are
// recorded with it), and puts back the name before.
class TroubleScope {
 public:
  TroubleScope(Context& ctx, std::string values) : ctx_(ctx), saved_(std::move(ctx.trouble_values)) {
    ctx.trouble_values = std::move(values);
  }
  ~TroubleScope() { ctx_.trouble_values = std::move(saved_); }
  TroubleScope(const TroubleScope&) = delete;
  TroubleScope& operator=(const TroubleScope&) = delete;

 private:
  Context& ctx_;
  std::string saved_;
};

}  // namespace morvelan
