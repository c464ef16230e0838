// morvelan-probe: reads lines "NAME ARG..." from standard input and prints
// each routine's result(s) with 17 significant digits on one line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/context.h"

namespace morvelan::probe {

using ProbeFn = std::function<std::vector<double>(Context&, const std::vector<double>&)>;

struct ProbeEntry {
  std::string name;
  int nargs;  // -1: any number of arguments
  std::string usage;
  ProbeFn fn;
};

using ProbeRegistry = std::vector<ProbeEntry>;

// Each subsystem adds its routines in its own file.
void register_numerics_probes(ProbeRegistry& reg);
void register_p3_probes(ProbeRegistry& reg);
void register_ema_probes(ProbeRegistry& reg);
void register_lowout_probes(ProbeRegistry& reg);
void register_plotpos_probes(ProbeRegistry& reg);
void register_tdist_probes(ProbeRegistry& reg);
void register_fit_probes(ProbeRegistry& reg);

}  // namespace morvelan::probe
