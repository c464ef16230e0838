// The plot module (libmorvelan-cairo.so, see plot/cairo_module.h): a
// canvas on a cairo context, the PNG and PDF surfaces and the measurement
// of texts. Only the module's entry point is visible outside it.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "plot/cairo_module.h"
#include "plot/canvas.h"
#include "plot/model.h"
#include "plot/plot.h"

namespace morvelan::plot {
namespace {

// A page 720 points wide becomes 900 pixels.
constexpr double kPngScale = 1.25;  // pixels per point of the PNG

void font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Metrics without hinting, so that every surface lays out the same text
// with the same widths.
void unhinted(cairo_t* cr) {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  // Cairo copies the options into the context, so they can be destroyed right after.
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

// Leaves the measured font selected in the context, which CairoCanvas::text relies on when it
// shows the string. The advance, unlike the ink extents, counts leading and trailing spaces.
double advance(cairo_t* cr, const std::string& s, double size, bool bold) {
  font(cr, size, bold);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// Borrows the context, which must outlive the canvas. Colour, line width, dash and font persist in
// a cairo context, so each drawing method sets the ones it uses and depends on no earlier call.
class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
    unhinted(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_miter_limit(cr_, 10.0);
  }
  // Groups only name parts of the page; these surfaces draw nothing for them.
  void begin_group(std::string_view) override {}
  void end_group() override {}
  void begin_clip(const Box& a) override {
    // The saved state is what end_clip restores, so the calls must pair up; a nested clip
    // intersects the outer one.
    cairo_save(cr_);
    cairo_rectangle(cr_, a.x, a.y, a.w, a.h);
    cairo_clip(cr_);
  }
  void end_clip() override { cairo_restore(cr_); }
  void path(const Path& p, const std::optional<Fill>& fill, const std::optional<Stroke>& stroke) override {
    cairo_new_path(cr_);
    for (const SubPath& s : p) {
      for (std::size_t i = 0; i < s.points.size(); ++i)
        (i == 0 ? cairo_move_to : cairo_line_to)(cr_, s.points[i].x, s.points[i].y);
      if (s.closed) cairo_close_path(cr_);
    }
    if (fill) {
      source(fill->color, fill->alpha);
      // Preserving the path lets the stroke below reuse it. The fill comes first so that the inner
      // half of the line stays on top of it.
      cairo_fill_preserve(cr_);
    }
    if (stroke) {
      source(stroke->color, stroke->alpha);
      cairo_set_line_width(cr_, stroke->width);
      cairo_set_line_join(cr_, stroke->round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
      switch (stroke->style) {
        // Zero dashes switch off a pattern left by an earlier stroke.
        case LineStyle::solid: cairo_set_dash(cr_, nullptr, 0, 0.0); break;
        case LineStyle::dashed: cairo_set_dash(cr_, kDashed, 2, 0.0); break;
        case LineStyle::dotted: cairo_set_dash(cr_, kDotted, 2, 0.0); break;
      }
      cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
  }
  void disc(Pt c, double r, const Fill& fill) override {
    // cairo_arc joins an existing current point to the arc with a line, so the path must start
    // empty.
    cairo_new_path(cr_);
    cairo_arc(cr_, c.x, c.y, r, 0.0, 2 * std::numbers::pi);
    source(fill.color, fill.alpha);
    cairo_fill(cr_);
  }
  void text(const Text& t) override {
    source({0.0, 0.0, 0.0}, 1.0);
    const double w = advance(cr_, t.text, t.size, t.bold);
    // Distance from the start of the text back to its anchor: a text 40 points wide anchored in
    // the middle starts 20 before it.
    const double off = t.anchor == Anchor::start ? 0.0 : t.anchor == Anchor::middle ? w / 2 : w;
    cairo_save(cr_);
    // Moving the origin to the anchor first makes the rotation turn about it. The offset then runs
    // along the baseline, so one move serves horizontal and vertical texts; with y pointing down,
    // the negative angle makes a vertical text read upward.
    cairo_translate(cr_, t.x, t.y);
    if (t.vertical) cairo_rotate(cr_, -std::numbers::pi / 2);
    cairo_move_to(cr_, -off, 0.0);
    cairo_show_text(cr_, t.text.c_str());
    // Showing text leaves a current point behind, and cairo_restore does not bring back an earlier
    // path, so it is dropped here.
    cairo_new_path(cr_);
    cairo_restore(cr_);
  }

 private:
  void source(Rgb c, double alpha) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, alpha); }
  cairo_t* cr_;
};

// Cairo's write callback for both formats. The closure is the std::string that collects the file,
// and successive chunks are added at its end.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Ctx = std::unique_ptr<cairo_t, ContextDeleter>;

// A cairo object keeps its first error and ignores later drawing, so one check after a run of
// calls reports a failure in any of them.
void check(cairo_status_t st, const char* what) {
  if (st != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot draw the plot (") + what + "): " + cairo_status_to_string(st));
}

class CairoTextMeter final : public TextMeter {
 public:
  CairoTextMeter()
      : scratch_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr_(cairo_create(scratch_.get())) {
    // A context created on a failed surface carries that surface's error, so this covers both
    // members.
    check(cairo_status(cr_.get()), "text measurement");
    unhinted(cr_.get());
  }
  double advance(const std::string& text, double size, bool bold) override {
    // Qualified because the member's own name hides the free function.
    return plot::advance(cr_.get(), text, size, bold);
  }

 private:
  // Declared before the context: it is created first and destroyed last. One pixel is enough, as
  // texts are only measured on it.
  Surface scratch_;
  Ctx cr_;
};

class Backend final : public CairoBackend {
 public:
  std::unique_ptr<TextMeter> text_meter() const override { return std::make_unique<CairoTextMeter>(); }
  std::string draw(Format f, const PlotModel& m, void (*paint)(const PlotModel&, Canvas&)) const override;
};

std::string Backend::draw(Format f, const PlotModel& m, void (*paint)(const PlotModel&, Canvas&)) const {
  if (f != Format::png && f != Format::pdf) throw std::runtime_error("the plot module draws PNG and PDF only");
  // Must outlive the surface, which holds its address and may still write to it while being
  // destroyed, also when a check throws. Hence it is declared first.
  std::string bytes;
  Surface surface;
  if (f == Format::pdf) {
    surface.reset(cairo_pdf_surface_create_for_stream(append, &bytes, m.width, m.height));
    // No creation date: the file depends on the data alone.
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
    if (!m.title.empty())
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, m.title.front().text.c_str());
  } else {
    // Pixel dimensions are whole numbers: a page 1001 points high gives 1251.25, rounded to 1251.
    // The format has no transparency and starts out black, so the background comes from the white
    // page the painter draws.
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(m.width * kPngScale)),
                                             static_cast<int>(std::lround(m.height * kPngScale))));
  }
  check(cairo_surface_status(surface.get()), "surface");
  {
    // The inner scope releases the context before the surface is encoded or finished.
    Ctx cr(cairo_create(surface.get()));
    // The painter works in points for both formats; only the PNG needs them scaled to pixels.
    if (f == Format::png) cairo_scale(cr.get(), kPngScale, kPngScale);
    CairoCanvas canvas(cr.get());
    paint(m, canvas);
    check(cairo_status(cr.get()), "drawing");
  }
  if (f == Format::png) {
    cairo_surface_flush(surface.get());
    check(cairo_surface_write_to_png_stream(surface.get(), append, &bytes), "PNG encoding");
  }
  // For a PDF, finishing writes what remains of the file through append, so the bytes are complete
  // only after this call and the check must follow it.
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), "finishing the file");
  return bytes;
}

const Backend kBackend;
// The pointer travels through an untyped field that cairo_backend casts back to CairoBackend, so
// it has to be converted to that base type here rather than stored as a Backend pointer.
const ModuleInfo kInfo{MORVELAN_MODULE_KEY, static_cast<const CairoBackend*>(&kBackend)};

}  // namespace
}  // namespace morvelan::plot

// The entry point (plot/cairo_module.h: kPlotModule).
extern "C" __attribute__((visibility("default"))) const morvelan::ModuleInfo* morvelan_cairo_module() {
  // Points to a static object of the module, so the caller must not free it.
  return &morvelan::plot::kInfo;
}
