// The cairo renderer of the plot model: one drawing routine for the SVG,
// PNG and PDF surfaces. The page is one sheet with the frequency plot on top
// and the record plot below.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "plot/model.h"
#include "plot/plot.h"

namespace morvelan::plot {
namespace {

// Turns the page geometry of a plot into the bytes of an SVG, PDF or PNG document and stores them
// in a new file. The model is built first, with text widths measured on a throwaway context that
// has the same font settings as the real one. A single drawing routine then paints that model on
// whichever surface the format needs, and the surface streams its output into a string. The
// helpers share the state of one cairo context, so colour, dash, line width and path carry over
// from one call to the next, and the order of calls matters.
constexpr const char* kFont = "DejaVu Sans";
// At 72 points to the inch this gives 90 pixels per inch; a page 600 points wide becomes 750
// pixels.
constexpr double kPngScale = 1.25;  // pixels per point of the PNG

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBlack{0.0, 0.0, 0.0};
constexpr Rgb kGrid{0.86, 0.86, 0.86};
constexpr Rgb kCurve{0.05, 0.20, 0.62};
constexpr Rgb kBand{0.55, 0.70, 0.95};
constexpr Rgb kSystematic{0.12, 0.12, 0.12};
constexpr Rgb kHistoric{0.82, 0.10, 0.10};
constexpr Rgb kLowOutlier{0.92, 0.50, 0.00};
constexpr Rgb kCensored{0.45, 0.45, 0.45};
constexpr Rgb kInterval{0.52, 0.22, 0.65};
constexpr Rgb kThreshold{0.10, 0.55, 0.25};

void color(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// The pattern stays in the context until it is changed, so helpers that choose a broken style
// return to solid before they end. The curve strokes set no dash of their own and rely on that.
void dash(cairo_t* cr, LineStyle s) {
  static constexpr double dashed[] = {6.0, 4.0};
  static constexpr double dotted[] = {1.5, 3.0};
  switch (s) {
    case LineStyle::solid: cairo_set_dash(cr, nullptr, 0, 0.0); break;
    case LineStyle::dashed: cairo_set_dash(cr, dashed, 2, 0.0); break;
    case LineStyle::dotted: cairo_set_dash(cr, dotted, 2, 0.0); break;
  }
}

void font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Metrics without hinting, so that every surface lays out the same text
// with the same widths.
void unhinted(cairo_t* cr) {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  // The context keeps its own copy, so the options object can be destroyed straight away.
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

// Returns the pen advance, not the inked width, so blanks at the ends count. It leaves the
// requested font selected, which text() relies on when it shows the string.
double advance(cairo_t* cr, const std::string& s, double size, bool bold) {
  font(cr, size, bold);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

void text(cairo_t* cr, const Text& t) {
  color(cr, kBlack);
  const double w = advance(cr, t.text, t.size, t.bold);
  // Distance from the start of the baseline back to the anchor: a text 40 points wide starts 0, 20
  // or 40 points before it for start, middle and end.
  const double off = t.anchor == Anchor::start ? 0.0 : t.anchor == Anchor::middle ? w / 2 : w;
  cairo_save(cr);
  // Moving the origin to the anchor before turning makes the anchor the pivot, so the same offset
  // works along a horizontal or a vertical baseline.
  cairo_translate(cr, t.x, t.y);
  if (t.vertical) cairo_rotate(cr, -std::numbers::pi / 2);
  cairo_move_to(cr, -off, 0.0);
  cairo_show_text(cr, t.text.c_str());
  // Showing text leaves a current point at its end, and cairo_restore does not bring back the old
  // path. Without this reset, the arc of the next legend circle would be joined to the label by a
  // line.
  cairo_new_path(cr);
  cairo_restore(cr);
}

// Only adds to the current path; the caller closes, fills or strokes it. An empty list adds
// nothing.
void polyline(cairo_t* cr, const std::vector<Pt>& pts) {
  for (std::size_t i = 0; i < pts.size(); ++i)
    (i == 0 ? cairo_move_to : cairo_line_to)(cr, pts[i].x, pts[i].y);
}

Rgb kind_color(ObsKind k) {
  switch (k) {
    case ObsKind::systematic: return kSystematic;
    case ObsKind::historic: return kHistoric;
    case ObsKind::low_outlier: return kLowOutlier;
    case ObsKind::censored: return kCensored;
    case ObsKind::interval: return kInterval;
  }
  // Reached only by a value that is none of the enumerators.
  return kBlack;
}

void marker(cairo_t* cr, Pt p, ObsKind k, double r, double alpha) {
  color(cr, kind_color(k), alpha);
  dash(cr, LineStyle::solid);
  switch (k) {
    case ObsKind::historic: {
      // The triangle is enlarged to look as heavy as the circle: with r = 3.5, s is 4.725, so the
      // tip lies 4.725 above the point and the base about 3.07 below it.
      const double s = 1.35 * r;
      cairo_move_to(cr, p.x, p.y - s);
      cairo_line_to(cr, p.x + 0.95 * s, p.y + 0.65 * s);
      cairo_line_to(cr, p.x - 0.95 * s, p.y + 0.65 * s);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    }
    case ObsKind::low_outlier: {
      const double s = 0.9 * r;
      // The square is hollow, so its outline must stay visible when markers shrink: r = 3.5 gives
      // a width of 1.225, and below about r = 1.7 the floor of 0.6 applies.
      cairo_set_line_width(cr, std::max(0.6, 0.35 * r));
      cairo_rectangle(cr, p.x - s, p.y - s, 2 * s, 2 * s);
      cairo_stroke(cr);
      break;
    }
    default:
      cairo_arc(cr, p.x, p.y, r, 0.0, 2 * std::numbers::pi);
      cairo_fill(cr);
      break;
  }
}

void bar(cairo_t* cr, const Bar& b, double r, double alpha) {
  // Censored ranges are drawn fainter than the other kinds, at 0.45 of the requested opacity.
  color(cr, kind_color(b.kind), b.kind == ObsKind::censored ? 0.45 * alpha : alpha);
  dash(cr, LineStyle::solid);
  cairo_set_line_width(cr, std::max(0.5, 0.4 * r));
  cairo_move_to(cr, b.x, b.y_bottom);
  cairo_line_to(cr, b.x, b.y_top);
  cairo_stroke(cr);
  // Caps mark a bound that is known (an open end has none).
  const double c = 0.7 * r;
  // Caps reach 0.7 r to each side, 2.45 points for r = 3.5. When both ends are open the path stays
  // empty and the last stroke paints nothing.
  if (!b.open_top) {
    cairo_move_to(cr, b.x - c, b.y_top);
    cairo_line_to(cr, b.x + c, b.y_top);
  }
  if (!b.open_bottom) {
    cairo_move_to(cr, b.x - c, b.y_bottom);
    cairo_line_to(cr, b.x + c, b.y_bottom);
  }
  cairo_stroke(cr);
}

// The confidence band (the current path): shaded, with a dashed edge, in
// the panel and in the legend alike.
void paint_band(cairo_t* cr) {
  color(cr, kBand, 0.45);
  // Filling must keep the path, because the dashed edge below strokes the same outline; that
  // stroke then clears it.
  cairo_fill_preserve(cr);
  color(cr, kCurve, 0.6);
  cairo_set_line_width(cr, 0.6);
  dash(cr, LineStyle::dashed);
  cairo_stroke(cr);
  dash(cr, LineStyle::solid);
}

void segments(cairo_t* cr, const std::vector<Segment>& segs, Rgb c, double width) {
  color(cr, c);
  cairo_set_line_width(cr, width);
  for (const Segment& s : segs) {
    // A dash applies to a whole stroke, so segments of different styles have to be stroked one at
    // a time.
    dash(cr, s.style);
    cairo_move_to(cr, s.a.x, s.a.y);
    cairo_line_to(cr, s.b.x, s.b.y);
    cairo_stroke(cr);
  }
  dash(cr, LineStyle::solid);
}

// Paints from back to front: grid, then clipped data with the markers uppermost, then the frame,
// ticks and labels over everything.
void panel(cairo_t* cr, const Panel& p, const PlotModel& m) {
  const Box& a = p.area;
  // Grid.
  color(cr, kGrid);
  cairo_set_line_width(cr, 0.5);
  for (const Tick& t : p.x_ticks)
    if (t.major) {
      cairo_move_to(cr, t.pos, a.y);
      cairo_line_to(cr, t.pos, a.bottom());
    }
  for (const Tick& t : p.y_ticks)
    if (t.major) {
      cairo_move_to(cr, a.x, t.pos);
      cairo_line_to(cr, a.right(), t.pos);
    }
  cairo_stroke(cr);

  // Data, clipped to the plot area.
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  // The clip holds until the restore below and also clears the rectangle from the path. It cuts
  // off whatever runs past the plot area, such as open-ended bars.
  cairo_clip(cr);
  if (!p.band.empty()) {
    polyline(cr, p.band);
    // Joins the last point to the first, so that the dashed edge runs all the way round the
    // polygon.
    cairo_close_path(cr);
    paint_band(cr);
  }
  segments(cr, p.thresholds, kThreshold, 1.2);
  segments(cr, p.low_outlier, kLowOutlier, 1.4);
  for (const Bar& b : p.bars) bar(cr, b, m.marker_radius, m.marker_alpha);
  if (!p.curve.empty()) {
    polyline(cr, p.curve);
    color(cr, kCurve);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  for (const Marker& mk : p.markers) marker(cr, mk.at, mk.kind, m.marker_radius, m.marker_alpha);
  // Lifts the clip; the ticks and labels that follow lie outside the plot area and would otherwise
  // vanish.
  cairo_restore(cr);

  // Frame, ticks, labels.
  color(cr, kBlack);
  cairo_set_line_width(cr, 0.8);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 0.6);
  for (const Tick& t : p.x_ticks) {
    cairo_move_to(cr, t.pos, a.bottom());
    // Ticks point outwards, and labelled ones are longer. Page y grows downwards, so bottom ticks
    // add to y and top ticks subtract from it.
    cairo_line_to(cr, t.pos, a.bottom() + (t.labelled ? 4.0 : 2.5));
  }
  for (const Tick& t : p.top_ticks) {
    cairo_move_to(cr, t.pos, a.y);
    cairo_line_to(cr, t.pos, a.y - (t.labelled ? 4.0 : 2.5));
  }
  for (const Tick& t : p.y_ticks) {
    cairo_move_to(cr, a.x, t.pos);
    cairo_line_to(cr, a.x - (t.labelled ? 4.0 : 2.5), t.pos);
  }
  cairo_stroke(cr);
  for (const auto* group : {&p.x_labels, &p.y_labels, &p.top_labels, &p.titles})
    for (const Text& t : *group) text(cr, t);
}

void legend(cairo_t* cr, const PlotModel& m) {
  if (m.legend.empty() && m.legend_notes.empty()) return;
  const Box& b = m.legend_box;
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
  cairo_fill_preserve(cr);
  color(cr, {0.5, 0.5, 0.5});
  cairo_set_line_width(cr, 0.6);
  cairo_stroke(cr);
  // Legend symbols have a fixed size and full opacity, whatever radius and alpha the model sets
  // for the markers in the panels.
  const double r = 3.5;
  for (const LegendEntry& e : m.legend) {
    const Pt s = e.symbol;
    switch (e.item) {
      case LegendItem::curve:
        color(cr, kCurve);
        cairo_set_line_width(cr, 1.8);
        cairo_move_to(cr, s.x - 10, s.y);
        cairo_line_to(cr, s.x + 10, s.y);
        cairo_stroke(cr);
        break;
      case LegendItem::band:
        cairo_rectangle(cr, s.x - 10, s.y - 4, 20, 8);
        paint_band(cr);
        break;
      case LegendItem::systematic: marker(cr, s, ObsKind::systematic, r, 1.0); break;
      case LegendItem::historic: marker(cr, s, ObsKind::historic, r, 1.0); break;
      case LegendItem::low_outlier: marker(cr, s, ObsKind::low_outlier, r, 1.0); break;
      // The sample bar runs from 5 points above the centre to 5 below; both ends count as known,
      // so it shows both caps.
      case LegendItem::censored: bar(cr, Bar{s.x, s.y - 5, s.y + 5, false, false, ObsKind::censored}, r, 1.0); break;
      case LegendItem::interval: bar(cr, Bar{s.x, s.y - 5, s.y + 5, false, false, ObsKind::interval}, r, 1.0); break;
      case LegendItem::threshold:
        // A one-segment list goes through the panel's own routine, with the colour and width used
        // there, so sample and plot match.
        segments(cr, {{{s.x - 10, s.y}, {s.x + 10, s.y}, LineStyle::dashed}}, kThreshold, 1.2);
        break;
      case LegendItem::low_outlier_threshold:
        segments(cr, {{{s.x - 10, s.y}, {s.x + 10, s.y}, LineStyle::dotted}}, kLowOutlier, 1.4);
        break;
    }
    text(cr, e.label);
  }
  for (const Text& t : m.legend_notes) text(cr, t);
}

// The font options must equal those of the measuring context in plot_bytes, or the widths used for
// the layout would not fit the drawn text. The legend comes last because its box covers what lies
// under it.
void draw(cairo_t* cr, const PlotModel& m) {
  unhinted(cr);
  // A new RGB24 image starts out black, so the PNG needs this white ground.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  panel(cr, m.freq, m);
  panel(cr, m.record, m);
  for (const Text& t : m.title) text(cr, t);
  legend(cr, m);
}

// Stream callback of the surfaces: closure is the std::string that collects the output, which
// arrives in pieces and in order.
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

// A cairo object keeps its first error and ignores later drawing calls, so one check after a run
// of calls is enough to catch a failure anywhere in it.
void check(cairo_status_t st, const char* what) {
  if (st != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot draw the plot (") + what + "): " + cairo_status_to_string(st));
}

// cairo names the groups of an SVG document after a process-wide surface
// counter; renumbering them in order of appearance makes the document
// depend on the drawing alone.
std::string renumber_svg_surfaces(const std::string& svg) {
  static constexpr std::string_view key = "surface";
  std::unordered_map<std::string, int> ids;
  std::string out;
  out.reserve(svg.size());
  std::size_t i = 0;
  while (i < svg.size()) {
    const std::size_t k = svg.find(key, i);
    if (k == std::string::npos) break;
    std::size_t e = k + key.size();
    while (e < svg.size() && svg[e] >= '0' && svg[e] <= '9') ++e;
    // Copies everything up to and including the key; the digits after it are replaced below, or
    // nothing is added if there are none.
    out.append(svg, i, k + key.size() - i);
    if (e > k + key.size()) {
      const std::string num = svg.substr(k + key.size(), e - k - key.size());
      // The first sight of a number gives it the next id, counting from 1, and repeats reuse it:
      // surface12, surface15, surface12 become surface1, surface2, surface1.
      const auto [it, fresh] = ids.try_emplace(num, static_cast<int>(ids.size()) + 1);
      out += std::to_string(it->second);
    }
    i = e;
  }
  // Adds the rest after the last key, or the whole text if the key never occurs.
  out.append(svg, i, std::string::npos);
  return out;
}

}  // namespace

std::string_view format_name(Format f) {
  switch (f) {
    case Format::svg: return "svg";
    case Format::png: return "png";
    case Format::pdf: return "pdf";
  }
  return "";
}

std::string parse_formats(std::string_view list, std::vector<Format>& out) {
  out.clear();
  std::vector<Format> got;
  std::size_t i = 0;
  while (true) {
    const std::size_t c = list.find(',', i);
    // Items are taken as they stand, without trimming. An empty list, a trailing comma or a blank
    // as in "svg, png" therefore yields an item that is rejected as unknown.
    const std::string_view item = list.substr(i, c == std::string_view::npos ? std::string_view::npos : c - i);
    std::string low;
    // Folds ASCII letters only, so the result does not depend on the locale.
    for (const char ch : item) low += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    Format f;
    if (low == "svg")
      f = Format::svg;
    else if (low == "png")
      f = Format::png;
    else if (low == "pdf")
      f = Format::pdf;
    else
      return "unknown plot format \"" + std::string(item) + "\" (use svg, png, pdf)";
    for (const Format g : got)
      if (g == f) return "plot format \"" + std::string(item) + "\" given twice";
    got.push_back(f);
    if (c == std::string_view::npos) break;
    i = c + 1;
  }
  // Filled only once the whole list has passed, which keeps it empty on each error return.
  out = std::move(got);
  return {};
}

std::string plot_bytes(const PlotData& data, Format f) {
  // Texts are measured on a scratch context with the renderer's font
  // settings.
  Surface scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  Ctx mc(cairo_create(scratch.get()));
  // A context created on a failed surface carries that surface's error, so this covers both calls
  // above.
  check(cairo_status(mc.get()), "text measurement");
  unhinted(mc.get());
  cairo_t* mcr = mc.get();
  const PlotModel m = build_model(
      data, [mcr](const std::string& s, double size, bool bold) { return advance(mcr, s, size, bold); });

  // Declared before the surface so that it is destroyed after it: the surface holds its address
  // and may write to it until it is finished.
  std::string bytes;
  Surface surface;
  switch (f) {
    case Format::svg:
      surface.reset(cairo_svg_surface_create_for_stream(append, &bytes, m.width, m.height));
      break;
    case Format::pdf:
      surface.reset(cairo_pdf_surface_create_for_stream(append, &bytes, m.width, m.height));
      // No creation date: the file depends on the data alone.
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
      if (!m.title.empty()) cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, m.title.front().text.c_str());
      break;
    case Format::png:
      // Pixel size is rounded to whole numbers: 612 by 792 points gives 765 by 990 pixels.
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(m.width * kPngScale)),
                                               static_cast<int>(std::lround(m.height * kPngScale))));
      break;
  }
  check(cairo_surface_status(surface.get()), "surface");
  {
    Ctx cr(cairo_create(surface.get()));
    // Lets draw() work in points on the image as it does on the vector surfaces.
    if (f == Format::png) cairo_scale(cr.get(), kPngScale, kPngScale);
    draw(cr.get(), m);
    check(cairo_status(cr.get()), "drawing");
  }
  if (f == Format::png) {
    // Pending drawing must reach the pixels before they are encoded.
    cairo_surface_flush(surface.get());
    check(cairo_surface_write_to_png_stream(surface.get(), append, &bytes), "PNG encoding");
  }
  // SVG and PDF surfaces write their remaining output here, so bytes is complete only after this
  // call.
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), "finishing the file");
  if (f == Format::svg) return renumber_svg_surfaces(bytes);
  return bytes;
}

std::string write_plot(const PlotData& data, Format f, const std::string& path) {
  // The whole document is made in memory first, so a drawing failure leaves no file behind.
  std::string bytes;
  try {
    bytes = plot_bytes(data, f);
  } catch (const std::exception& e) {
    return std::string(e.what()) + " for " + path;
  }
  // "x": exclusive creation, an existing file is never truncated.
  std::FILE* out = std::fopen(path.c_str(), "wbx");
  if (!out) {
    // Saved at once, since building the message could change errno.
    const int err = errno;
    return "cannot create plot file " + path + ": " + (err == EEXIST ? "file exists" : std::strerror(err));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered data may reach the disk only on closing, so a full disk can show up here even when
  // fwrite succeeded.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    // Exclusive creation means the file removed is the one this call made.
    std::remove(path.c_str());
    return "cannot write plot file " + path;
  }
  return {};
}

}  // namespace morvelan::plot
