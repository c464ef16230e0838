// The plot module: cairo (and what it pulls in: pixman, fontconfig,
// FreeType, libpng) lives in a shared module of its own,
// libmorvelan-cairo.so, loaded with dlopen the first time a plot is drawn.
// A run that draws nothing never loads the drawing libraries.
//
// The module measures the plot's texts (every format, SVG included, lays
// its texts out with the widths cairo gives) and draws the PNG and PDF
// files. It is looked for, in order:
//   1. beside the object that holds this code (the program, the Python
//      extension or the shared library that links the plot library), found
//      with dladdr;
//   2. where `cmake --install` puts it, relative to that object (from the
//      installed program and from the installed Python package to the
//      library directory);
//   3. by the dynamic linker's search for its bare name (the program's
//      run path, LD_LIBRARY_PATH, the system's library directories).
// The module and the program must come from the same build: the module
// carries the build's key (version and a digest of the headers they share)
// and a module of another build is refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plot/canvas.h"
#include "plot/model.h"
#include "plot/plot.h"

namespace morvelan::plot {

inline constexpr const char* kCairoModuleFile = "libmorvelan-cairo.so";
inline constexpr const char* kCairoModuleEntry = "morvelan_cairo_module";

// Advance widths of texts in the plot's font, points, without hinting.
// Holds a cairo context: one per thread.
class TextMeter {
 public:
  virtual ~TextMeter() = default;
  virtual double advance(const std::string& text, double size, bool bold) = 0;
};

// What the module offers. Its functions may be called from any thread.
class CairoBackend {
 public:
  virtual std::unique_ptr<TextMeter> text_meter() const = 0;
  // The bytes of the PNG or PDF file (f is not svg) of the page of `m`,
  // painted by `paint`. Throws std::runtime_error when cairo fails.
  virtual std::string draw(Format f, const PlotModel& m, void (*paint)(const PlotModel&, Canvas&)) const = 0;

 protected:
  ~CairoBackend() = default;
};

// What the module's entry point (extern "C", named kCairoModuleEntry,
// without arguments) returns: plain C fields first, read before anything
// else of the module is used.
struct CairoModuleInfo {
  const char* build_key;        // MORVELAN_PLOT_MODULE_KEY of the module's build
  const CairoBackend* backend;  // valid for the life of the process
};
using CairoModuleEntryFn = const CairoModuleInfo* (*)();

// The build's key the loader expects.
const char* plot_module_key();

// The places the module is looked for, in order (the last is the bare file
// name, for the dynamic linker's search).
std::vector<std::string> plot_module_candidates();

// The first candidate that exists, loaded. On failure `backend` is null
// and `error` one line: the module was found nowhere (naming where it was
// looked for), or the one found cannot be loaded or is of another build.
struct LoadedPlotModule {
  const CairoBackend* backend = nullptr;
  std::string error;
};
LoadedPlotModule load_plot_module(const std::vector<std::string>& candidates);

// The module of this process, loaded on first use (once; a failure is kept
// as well). Throws std::runtime_error with the loader's message.
const CairoBackend& cairo_backend();

}  // namespace morvelan::plot
