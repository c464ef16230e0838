// A plot module of another build: the entry point of the real module with a
// build key no program has (the loader must refuse it before using it).
#include "plot/cairo_module.h"

namespace {
const morvelan::plot::CairoModuleInfo kInfo{"0.0-another-build", nullptr};
}

extern "C" __attribute__((visibility("default"))) const morvelan::plot::CairoModuleInfo* morvelan_cairo_module() {
  return &kInfo;
}
