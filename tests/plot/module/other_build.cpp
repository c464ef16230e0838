// A plot module of another build: the entry point of the real module with a
// build key no program has (the loader must refuse it before using it).
#include "support/module_loader.h"

namespace {
const morvelan::ModuleInfo kInfo{"0.0-another-build", nullptr};
}

extern "C" __attribute__((visibility("default"))) const morvelan::ModuleInfo* morvelan_cairo_module() {
  return &kInfo;
}
