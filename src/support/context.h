// Run context handed down explicitly to every routine that writes to the
// console, reads from it, or can end the run.
#pragma once

#include <array>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "morvelan/types.h"
#include "support/pair_memo.h"
#include "support/run_stop.h"  // RunStop, which most users of a context can throw

namespace morvelan {

class TaskPool;

// State of the SLATEC-style error reporter (xerror), one record for the run.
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

// A console line of numerical trouble (an error reporter's message, a
// failed search or series, a singular matrix, a non-positive variance) and
// the values that were being computed when it was written.
struct TroubleLine {
  std::string line;    // the line's fixed text, e.g. "ERROR IN FP_TNC_ICDF"
  std::string values;  // e.g. "the confidence limits of AEP 0.01"
};

struct Context {
  Context(std::ostream& o, std::istream& i) : out(o), in(i) {}
  std::ostream& out;  // the console (standard output in production)
  std::istream& in;   // console input (standard input in production)
  XerrorState xerr;
  // The trouble lines written to this console, in order (note_trouble), and
  // the values now being computed (TroubleScope).
  std::vector<TroubleLine> troubles;
  std::string trouble_values;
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
