// The surface the plot is painted on: paths, discs and texts in page
// points, with clipping and named groups. The painter (paint) describes the
// picture once; the cairo surfaces (PNG, PDF) and the SVG writer each
// implement a canvas, so that every format shows the same picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/model.h"

namespace morvelan::plot {

struct Rgb {
  double r = 0.0, g = 0.0, b = 0.0;
};

struct Fill {
  Rgb color;
  double alpha = 1.0;
};

struct Stroke {
  Rgb color;
  double alpha = 1.0;
  double width = 1.0;
  LineStyle style = LineStyle::solid;
  bool round_join = false;  // otherwise mitred (limit 10)
};

// Open or closed polylines; lines have butt ends.
struct SubPath {
  std::vector<Pt> points;
  bool closed = false;
};
using Path = std::vector<SubPath>;

// Dash patterns, points: dash and gap.
inline constexpr double kDashed[2] = {6.0, 4.0};
inline constexpr double kDotted[2] = {1.5, 3.0};

// The font of every text: DejaVu Sans, regular or bold, black.
inline constexpr const char* kFontFamily = "DejaVu Sans";

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void begin_group(std::string_view name) = 0;  // a named part of the page (SVG: a group with that id)
  virtual void end_group() = 0;
  virtual void begin_clip(const Box& area) = 0;  // what follows is clipped to `area`
  virtual void end_clip() = 0;
  virtual void path(const Path& p, const std::optional<Fill>& fill, const std::optional<Stroke>& stroke) = 0;
  virtual void disc(Pt centre, double radius, const Fill& fill) = 0;
  virtual void text(const Text& t) = 0;
};

// Paints the model: white page, the two panels, the title and the legend.
void paint(const PlotModel& m, Canvas& canvas);

// How the SVG is written: a file of its own (the defaults), or an element
// of an HTML page that holds many plots (ids prefixed so that they stay
// unique, no XML declaration, coarser coordinates, the font named once).
struct SvgStyle {
  std::string_view id_prefix;  // before every id (groups, clip paths)
  bool declaration = true;     // the XML declaration first
  int decimals = 3;            // of coordinates, 1 to 3
  bool relative_paths = false; // path points after the first as steps (shorter)
  bool text_font = true;       // every <text> names the font (the group names it anyway)
  std::string_view font_family;  // of the group: kFontFamily when empty (a page adds fallbacks)
};

// The SVG document of the model: every text a <text> element in the
// named font, the same drawing as the other surfaces.
std::string svg_document(const PlotModel& m, const SvgStyle& style = {});

}  // namespace morvelan::plot
