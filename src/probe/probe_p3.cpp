#include "probe/probe.h"

namespace morvelan::probe {

void register_p3_probes(ProbeRegistry& reg) {
  (void)reg;
}

}  // namespace morvelan::probe
