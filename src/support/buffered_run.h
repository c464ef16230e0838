// Running part of a computation on a private console, to learn whether it
// wrote anything, without changing what the run's console shows.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/context.h"

namespace morvelan {

struct BufferedRun {
  bool silent = false;      // nothing was written to the console
  bool state_kept = false;  // the error reporter's state is as it was
  std::string text;         // what was written to the console
  std::vector<TroubleLine> troubles;  // the trouble lines noted
};

// Writes a run's console text and trouble lines to ctx once more: what a
// second run of the same deterministic computation writes when the first
// kept the error reporter's state (state_kept).
inline void replay(Context& ctx, const BufferedRun& run) {
  ctx.out << run.text;
  ctx.troubles.insert(ctx.troubles.end(), run.troubles.begin(), run.troubles.end());
}

// Runs f(quiet) on a context whose console is a private buffer and whose
// error reporter starts from ctx's, then writes the buffer to ctx's console
// and hands the reporter state and the trouble lines back; a stop of f does
// the same before it goes on up. The run's console bytes, reporter state and
// trouble lines are those of f(ctx).
template <class F>
BufferedRun run_buffered(Context& ctx, F&& f) {
  std::ostringstream text;
  Context quiet(text, ctx.in);
  quiet.xerr = ctx.xerr;
  quiet.gamma_quantiles = ctx.gamma_quantiles;
  quiet.trouble_values = ctx.trouble_values;
  const auto hand_back = [&](const std::string& written) {
    ctx.out << written;
    ctx.xerr = quiet.xerr;
    ctx.troubles.insert(ctx.troubles.end(), quiet.troubles.begin(), quiet.troubles.end());
  };
  try {
    f(quiet);
  } catch (const RunStop&) {
    hand_back(text.str());
    throw;
  }
  BufferedRun r{text.tellp() == std::streampos(0), quiet.xerr == ctx.xerr, std::move(text).str(), quiet.troubles};
  hand_back(r.text);
  return r;
}

}  // namespace morvelan
