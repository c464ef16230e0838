// What a computation carries down to the routines it calls: the sink of its
// diagnostics, the memo of standard gamma quantiles and the worker threads
// it may share. The driver's console streams are not part of it
// (support/context.h).
#pragma once

#include <iosfwd>

#include "support/diagnostics.h"
#include "support/pair_memo.h"

namespace morvelan {

class TaskPool;

struct Computation {
  // `console`: where the sink writes each diagnostic's console text (none:
  // the diagnostics are only kept).
  explicit Computation(std::ostream* console) : diagnostics(console) {}
  Computation(const Computation&) = delete;
  Computation& operator=(const Computation&) = delete;
  // What the computation had to say, in order.
  Diagnostics diagnostics;
  // Standard gamma quantiles (level, shape) already computed, when the
  // caller set a memo for a computation that repeats them (the quantile
  // derivatives of the confidence limits); none by default.
  PairMemo* gamma_quantiles = nullptr;
  // Worker threads the computation may share its parallel work with (the
  // caller's pool of a batch or run); none: threads of its own.
  TaskPool* workers = nullptr;
};

// Sets `memo` as the computation's gamma-quantile memo for the lifetime of
// the object, and puts back the one before.
class GammaQuantileMemoScope {
 public:
  GammaQuantileMemoScope(Computation& comp, PairMemo& memo) : comp_(comp), saved_(comp.gamma_quantiles) {
    comp.gamma_quantiles = &memo;
  }
  ~GammaQuantileMemoScope() { comp_.gamma_quantiles = saved_; }
  GammaQuantileMemoScope(const GammaQuantileMemoScope&) = delete;
  GammaQuantileMemoScope& operator=(const GammaQuantileMemoScope&) = delete;

 private:
  Computation& comp_;
  PairMemo* saved_;
};

}  // namespace morvelan
