#include "probe/probe.h"

namespace morvelan::probe {

void register_fit_probes(ProbeRegistry& reg) {
  (void)reg;
}

}  // namespace morvelan::probe
