// morvelan-probe: reads lines "NAME ARG..." from standard input and prints
// each routine's result(s) with 17 significant digits on one line.
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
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

// An argument that must be a whole number in the int range (after rounding
// to the nearest); anything else (NaN, infinities, 1e300) is a bad line.
inline int int_arg(double v) {
  const double r = std::round(v);
  if (!(r >= static_cast<double>(std::numeric_limits<int>::min()) &&
        r <= static_cast<double>(std::numeric_limits<int>::max())))
    throw std::invalid_argument("an integer argument is not a whole number in the int range");
  return static_cast<int>(r);
}

// Each subsystem adds its routines in its own file.
void register_numerics_probes(ProbeRegistry& reg);
void register_p3_probes(ProbeRegistry& reg);
void register_ema_probes(ProbeRegistry& reg);
void register_lowout_probes(ProbeRegistry& reg);
void register_plotpos_probes(ProbeRegistry& reg);
void register_tdist_probes(ProbeRegistry& reg);
void register_fit_probes(ProbeRegistry& reg);

}  // namespace morvelan::probe
