#include "probe/probe.h"

namespace morvelan::probe {

void register_numerics_probes(ProbeRegistry& reg) {
  (void)reg;
}

}  // namespace morvelan::probe
