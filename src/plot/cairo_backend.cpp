// The plot module of the process (plot/cairo_module.h).
#include <stdexcept>

#include "plot/cairo_module.h"

namespace morvelan::plot {

const CairoBackend& cairo_backend() {
  // Loaded once, by the first thread that draws; never changed after.
  static const LoadedModule module = load_module(kPlotModule, module_candidates(kPlotModule));
  if (module.api == nullptr) throw std::runtime_error(module.error);
  return *static_cast<const CairoBackend*>(module.api);
}

}  // namespace morvelan::plot
