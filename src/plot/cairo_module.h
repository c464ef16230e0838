// The plot module: cairo (and what it pulls in: pixman, fontconfig,
// FreeType, libpng) lives in a shared module of its own,
// libmorvelan-cairo.so, loaded with dlopen the first time a plot is drawn
// (support/module_loader.h: where it is looked for, the build key). A run
// that draws nothing never loads the drawing libraries.
//
// The module measures the plot's texts (every format, SVG included, lays
// its texts out with the widths cairo gives) and draws the PNG and PDF
// files; the model, the painter and the SVG writer stay in this library.
#pragma once

#include <memory>
#include <string>

#include "plot/canvas.h"
#include "plot/model.h"
#include "plot/plot.h"
#include "support/module_loader.h"

namespace morvelan::plot {

inline constexpr ModuleKind kPlotModule{"libmorvelan-cairo.so", "morvelan_cairo_module", "plot module"};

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

// The module of this process, loaded on first use (once; a failure is kept
// as well). Throws std::runtime_error with the loader's message.
const CairoBackend& cairo_backend();

}  // namespace morvelan::plot
