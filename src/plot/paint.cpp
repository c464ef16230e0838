// The painter of the plot model: the one description of the picture that
// every surface draws (canvas.h).
#include <algorithm>
#include <cmath>

#include "plot/canvas.h"

namespace morvelan::plot {
namespace {

// Turns a finished plot model into drawing calls on a canvas, adding only fixed colours, stroke
// widths and symbol shapes to the positions the model gives. The entry point fills the page white,
// draws the two panels, then the titles and last the legend, so later elements cover earlier ones.
// Panels and legend share the same helpers for markers, bars, bands, spans, hatching and clip
// marks, so a change to a helper changes the data and its key together. Groups and clips are
// opened and closed in pairs, and clips are not nested.
constexpr Rgb kBlack{0.0, 0.0, 0.0};
constexpr Rgb kWhite{1.0, 1.0, 1.0};
constexpr Rgb kGrid{0.86, 0.86, 0.86};
constexpr Rgb kShade{0.96, 0.96, 0.96};
constexpr Rgb kHatch{0.62, 0.62, 0.62};
constexpr Rgb kLegendFrame{0.5, 0.5, 0.5};
constexpr Rgb kCurve{0.05, 0.20, 0.62};
constexpr Rgb kBand{0.55, 0.70, 0.95};
constexpr Rgb kSystematic{0.12, 0.12, 0.12};
constexpr Rgb kHistoric{0.82, 0.10, 0.10};
constexpr Rgb kLowOutlier{0.92, 0.50, 0.00};
constexpr Rgb kCensored{0.45, 0.45, 0.45};
constexpr Rgb kInterval{0.52, 0.22, 0.65};
constexpr Rgb kThreshold{0.10, 0.55, 0.25};
constexpr Rgb kMark{0.25, 0.25, 0.25};
constexpr Rgb kRequested{0.00, 0.50, 0.55};
constexpr Rgb kTrend{0.78, 0.12, 0.52};

Rgb kind_color(ObsKind k) {
  switch (k) {
    case ObsKind::systematic: return kSystematic;
    case ObsKind::historic: return kHistoric;
    case ObsKind::low_outlier: return kLowOutlier;
    case ObsKind::censored: return kCensored;
    case ObsKind::interval: return kInterval;
  }
  // A value outside the listed kinds is drawn in black.
  return kBlack;
}

Rgb ink_color(Ink i) {
  switch (i) {
    case Ink::curve: return kCurve;
    case Ink::threshold: return kThreshold;
    case Ink::low_outlier: return kLowOutlier;
    case Ink::mark: return kMark;
    case Ink::text: return kBlack;
    case Ink::requested: return kRequested;
    case Ink::trend: return kTrend;
  }
  // The switch names each Ink enumerator; a new one added without a case would come out black
  // here.
  return kBlack;
}

// The closing flag joins the last corner to the first, so four points are enough for fill and
// outline.
Path rect_path(const Box& b) {
  return {{{{b.x, b.y}, {b.right(), b.y}, {b.right(), b.bottom()}, {b.x, b.bottom()}}, true}};
}

Path line_path(Pt a, Pt b) { return {{{a, b}, false}}; }

// Shape as well as colour separates the kinds: filled triangle, open square, or filled disc for
// the rest. All are centred on p and scale with r.
void marker(Canvas& c, Pt p, ObsKind k, double r, double alpha) {
  const Rgb col = kind_color(k);
  switch (k) {
    case ObsKind::historic: {
      // The apex is s above p and the base 0.65 s below it, since y grows downwards. With r = 3.5,
      // s is 4.725, so the triangle reaches 4.7 points up, 3.1 down and 4.5 to either side.
      const double s = 1.35 * r;
      c.path({{{{p.x, p.y - s}, {p.x + 0.95 * s, p.y + 0.65 * s}, {p.x - 0.95 * s, p.y + 0.65 * s}}, true}},
             Fill{col, alpha}, std::nullopt);
      break;
    }
    case ObsKind::low_outlier: {
      // The square stays unfilled, so what lies beneath shows through. With r = 3.5 it has sides
      // of 6.3 and a line of 1.225; below r of about 1.7 the line width stops shrinking at 0.6.
      const double s = 0.9 * r;
      c.path(rect_path({p.x - s, p.y - s, 2 * s, 2 * s}), std::nullopt,
             Stroke{col, alpha, std::max(0.6, 0.35 * r)});
      break;
    }
    default: c.disc(p, r, Fill{col, alpha}); break;
  }
}

void bar(Canvas& c, const Bar& b, double r, double alpha) {
  // The stem and its caps go into one path, so that they are stroked in a single call.
  Path p{{{{b.x, b.y_bottom}, {b.x, b.y_top}}, false}};
  // Caps mark a bound that is known (an open end has none).
  const double cap = 0.7 * r;
  if (!b.open_top) p.push_back({{{b.x - cap, b.y_top}, {b.x + cap, b.y_top}}, false});
  if (!b.open_bottom) p.push_back({{{b.x - cap, b.y_bottom}, {b.x + cap, b.y_bottom}}, false});
  // Censored bars get 0.45 of the given opacity, which keeps them fainter than the other kinds.
  // The width is 1.4 at r = 3.5 and does not fall below 0.5.
  c.path(p, std::nullopt,
         Stroke{kind_color(b.kind), b.kind == ObsKind::censored ? 0.45 * alpha : alpha, std::max(0.5, 0.4 * r)});
}

// The confidence band: shaded, with a dashed edge, in the panel and in the
// legend alike.
void band(Canvas& c, const Path& p) {
  c.path(p, Fill{kBand, 0.45}, Stroke{kCurve, 0.6, 0.6, LineStyle::dashed});
}

void segments(Canvas& c, const std::vector<Segment>& segs, Rgb col, double width) {
  for (const Segment& s : segs) c.path(line_path(s.a, s.b), std::nullopt, Stroke{col, 1.0, width, s.style});
}

// A limit beyond the axis: a small arrow head at the edge, pointing out.
void clip_mark(Canvas& c, Pt at, bool above) {
  // The sign turns the offsets towards the inside of the panel: downwards from the top edge,
  // upwards from the bottom edge. The tip lies 1 point and the base 8 points inside, so the
  // panel's clip does not cut the head off.
  const double d = above ? 1.0 : -1.0;
  c.path({{{{at.x, at.y + d * 1.0}, {at.x + 4.0, at.y + d * 8.0}, {at.x - 4.0, at.y + d * 8.0}}, true}},
         Fill{kCurve, 1.0}, std::nullopt);
}

// Years without information: a pale fill hatched with thin diagonals.
void hatch(Canvas& c, const Box& b) {
  c.path(rect_path(b), Fill{kShade, 1.0}, std::nullopt);
  // The diagonals overshoot the box at both ends, and this clip trims them. The panel calls this
  // before opening its own clip.
  c.begin_clip(b);
  Path lines;
  constexpr double step = 6.0;
  // Each line climbs b.h while moving b.h to the right, hence 45 degrees. Starting b.h left of the
  // box is what fills its upper left corner; starting at b.x would leave a bare triangle there.
  for (double x = b.x - b.h; x < b.right(); x += step) lines.push_back({{{x, b.bottom()}, {x + b.h, b.y}}, false});
  c.path(lines, std::nullopt, Stroke{kHatch, 1.0, 0.5});
  c.end_clip();
}

// A run of censored years with one range: a light fill, a line at each
// bound inside the plot area.
void span(Canvas& c, const Box& b, const Box& area) {
  c.path(rect_path(b), Fill{kCensored, 0.2}, std::nullopt);
  Path edges;
  // An edge lying on the border of the area is no bound of the range, as the range was cut there,
  // so it gets no line. The tolerance of 1e-6 absorbs rounding in the coordinates.
  if (b.y > area.y + 1e-6) edges.push_back({{{b.x, b.y}, {b.right(), b.y}}, false});
  if (b.bottom() < area.bottom() - 1e-6) edges.push_back({{{b.x, b.bottom()}, {b.right(), b.bottom()}}, false});
  if (!edges.empty()) c.path(edges, std::nullopt, Stroke{kCensored, 1.0, 1.0});
}

void panel(Canvas& c, const Panel& p, const PlotModel& m, std::string_view name) {
  c.begin_group(name);
  const Box& a = p.area;
  // Shades come before the grid because their fill is opaque and would hide the grid lines.
  for (const Box& s : p.shades) hatch(c, s);
  // Grid.
  Path grid;
  for (const Tick& t : p.x_ticks)
    if (t.major) grid.push_back({{{t.pos, a.y}, {t.pos, a.bottom()}}, false});
  for (const Tick& t : p.y_ticks)
    if (t.major) grid.push_back({{{a.x, t.pos}, {a.right(), t.pos}}, false});
  if (!grid.empty()) c.path(grid, std::nullopt, Stroke{kGrid, 1.0, 0.5});

  // Data, clipped to the plot area.
  c.begin_clip(a);
  // From here the order is the stacking order: the translucent band lies lowest, and markers
  // follow the curve and extra lines so that these do not cross out the observations.
  if (!p.band.empty()) band(c, {{p.band, true}});
  for (const Box& s : p.spans) span(c, s, a);
  segments(c, p.thresholds, kThreshold, 1.2);
  segments(c, p.low_outlier, kLowOutlier, 1.4);
  for (const Bar& b : p.bars) bar(c, b, m.marker_radius, m.marker_alpha);
  if (!p.curve.empty()) c.path({{p.curve, false}}, std::nullopt, Stroke{kCurve, 1.0, 1.8, LineStyle::solid, true});
  for (const Line& l : p.extra_lines)
    c.path({{l.points, false}}, std::nullopt, Stroke{ink_color(l.ink), 1.0, l.width, l.style});
  for (const Marker& mk : p.markers) marker(c, mk.at, mk.kind, m.marker_radius, m.marker_alpha);
  for (const ClipMark& k : p.clipped) clip_mark(c, k.at, k.above);
  for (const Text& t : p.extra_texts) c.text(t);
  c.end_clip();

  // Frame, ticks, labels.
  c.path(rect_path(a), std::nullopt, Stroke{kBlack, 1.0, 0.8});
  Path ticks;
  // Ticks point outwards from the frame, so they must be drawn after the clip has ended. Labelled
  // ones are 4 points long, the others 2.5.
  for (const Tick& t : p.x_ticks) ticks.push_back({{{t.pos, a.bottom()}, {t.pos, a.bottom() + (t.labelled ? 4.0 : 2.5)}}, false});
  for (const Tick& t : p.top_ticks) ticks.push_back({{{t.pos, a.y}, {t.pos, a.y - (t.labelled ? 4.0 : 2.5)}}, false});
  for (const Tick& t : p.y_ticks) ticks.push_back({{{a.x, t.pos}, {a.x - (t.labelled ? 4.0 : 2.5), t.pos}}, false});
  if (!ticks.empty()) c.path(ticks, std::nullopt, Stroke{kBlack, 1.0, 0.6});
  for (const auto* group : {&p.x_labels, &p.y_labels, &p.top_labels, &p.titles})
    for (const Text& t : *group) c.text(t);
  c.end_group();
}

void legend(Canvas& c, const PlotModel& m) {
  // Notes alone still need the box, so only a legend without entries and notes is skipped.
  if (m.legend.empty() && m.legend_notes.empty()) return;
  c.begin_group("legend");
  c.path(rect_path(m.legend_box), Fill{kWhite, 0.92}, Stroke{kLegendFrame, 1.0, 0.6});
  // The symbols keep a fixed radius and full opacity, whatever marker_radius and marker_alpha the
  // panels use.
  const double r = 3.5;
  for (const LegendEntry& e : m.legend) {
    const Pt s = e.symbol;
    // There is no default case: an item added to LegendItem without a case here would show its
    // label but no symbol.
    switch (e.item) {
      case LegendItem::curve:
        c.path(line_path({s.x - 10, s.y}, {s.x + 10, s.y}), std::nullopt, Stroke{kCurve, 1.0, 1.8});
        break;
      case LegendItem::band: band(c, rect_path({s.x - 10, s.y - 4, 20, 8})); break;
      case LegendItem::systematic: marker(c, s, ObsKind::systematic, r, 1.0); break;
      case LegendItem::historic: marker(c, s, ObsKind::historic, r, 1.0); break;
      case LegendItem::low_outlier: marker(c, s, ObsKind::low_outlier, r, 1.0); break;
      case LegendItem::censored:  // a span below its bound, as the runs of censored years are drawn
        // The pretend area starts 2 points above the span and ends level with it at s.y + 5, so
        // span draws the upper line and omits the lower one.
        span(c, {s.x - 10, s.y - 4, 20, 9}, {s.x - 10, s.y - 6, 20, 11});
        break;
      case LegendItem::interval: bar(c, Bar{s.x, s.y - 5, s.y + 5, false, false, ObsKind::interval}, r, 1.0); break;
      case LegendItem::threshold:
        // The line style is fixed here, while the panels take it from each Segment, so a change of
        // style in the model has to be repeated here.
        segments(c, {{{s.x - 10, s.y}, {s.x + 10, s.y}, LineStyle::dashed}}, kThreshold, 1.2);
        break;
      case LegendItem::low_outlier_threshold:
        segments(c, {{{s.x - 10, s.y}, {s.x + 10, s.y}, LineStyle::dotted}}, kLowOutlier, 1.4);
        break;
      case LegendItem::no_information: hatch(c, {s.x - 10, s.y - 5, 20, 10}); break;
      // The shift of 4.5 centres the head on the symbol: its tip falls at s.y - 3.5 and its base
      // at s.y + 3.5.
      case LegendItem::limit_above: clip_mark(c, {s.x, s.y - 4.5}, true); break;
      case LegendItem::limit_below: clip_mark(c, {s.x, s.y + 4.5}, false); break;
      case LegendItem::requested: {
        const Stroke st{kRequested, 1.0, 1.2};
        c.path({{{{s.x, s.y - 6}, {s.x, s.y + 6}}, false},
                {{{s.x - 2.5, s.y - 6}, {s.x + 2.5, s.y - 6}}, false},
                {{{s.x - 2.5, s.y + 6}, {s.x + 2.5, s.y + 6}}, false},
                {{{s.x, s.y - 3.5}, {s.x + 3.5, s.y}, {s.x, s.y + 3.5}, {s.x - 3.5, s.y}}, true}},
               std::nullopt, st);
        break;
      }
      case LegendItem::trend_line:
        c.path(line_path({s.x - 10, s.y + 3}, {s.x + 10, s.y - 3}), std::nullopt, Stroke{kTrend, 1.0, 1.6});
        break;
      case LegendItem::change_year:
        c.path(line_path({s.x, s.y - 6}, {s.x, s.y + 6}), std::nullopt, Stroke{kTrend, 1.0, 1.2, LineStyle::dashed});
        break;
    }
    c.text(e.label);
  }
  for (const Text& t : m.legend_notes) c.text(t);
  c.end_group();
}

}  // namespace

void paint(const PlotModel& m, Canvas& c) {
  // This opaque fill must come first, as it would cover anything drawn before it.
  c.path(rect_path({0.0, 0.0, m.width, m.height}), Fill{kWhite, 1.0}, std::nullopt);
  panel(c, m.freq, m, "frequency-plot");
  panel(c, m.record, m, "record-plot");
  c.begin_group("title");
  for (const Text& t : m.title) c.text(t);
  c.end_group();
  legend(c, m);
}

}  // namespace morvelan::plot
