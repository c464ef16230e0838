#include "probe/probe.h"

namespace morvelan::probe {

void register_tdist_probes(ProbeRegistry& reg) {
  (void)reg;
}

}  // namespace morvelan::probe
