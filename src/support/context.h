// Run context handed down explicitly to every routine that writes to the
// console, reads from it, or can end the run.
#pragma once

#include <array>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "morvelan/types.h"
#include "support/diagnostics.h"
#include "support/pair_memo.h"
#include "support/run_stop.h"  // RunStop, which most users of a context can throw

namespace morvelan {

class TaskPool;

struct Context {
  Context(std::ostream& o, std::istream& i) : out(o), in(i), diagnostics(&o) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  std::ostream& out;  // the console (standard output in production)
  std::istream& in;   // console input (standard input in production)
  // What the computation had to say, in order; the sink writes each
  // diagnostic's console text to `out`.
  Diagnostics diagnostics;
  // Standard gamma quantiles (level, shape) already computed, when the
  // caller set a memo for a computation that repeats them (the quantile
  // derivatives of the confidence limits); none by default.
  PairMemo* gamma_quantiles = nullptr;
  // Worker threads the computation may share its parallel work with (the
  // caller's pool of a batch or run); none: threads of its own.
  TaskPool* workers = nullptr;
};

// Sets `memo` as the context's gamma-quantile memo for the lifetime of the
// object, and puts back the one before.
class GammaQuantileMemoScope {
 public:
  GammaQuantileMemoScope(Context& ctx, PairMemo& memo) : ctx_(ctx), saved_(ctx.gamma_quantiles) {
    ctx.gamma_quantiles = &memo;
  }
  ~GammaQuantileMemoScope() { ctx_.gamma_quantiles = saved_; }
  GammaQuantileMemoScope(const GammaQuantileMemoScope&) = delete;
  GammaQuantileMemoScope& operator=(const GammaQuantileMemoScope&) = delete;

 private:
  Context& ctx_;
  PairMemo* saved_;
};

}  // namespace morvelan
