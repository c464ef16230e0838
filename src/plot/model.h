// The drawing model of the frequency plot: pure page geometry in points
// (1/72 inch, y downwards), computed from PlotData without any surface. The
// cairo renderer only strokes and fills what is here, so tests check the
// geometry on the model.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "plot/plot.h"

namespace morvelan::plot {

// Standard normal quantile of the probability axis: Acklam's rational
// approximation (relative error below 1.2e-9) refined by one Halley step on
// std::erfc, so that it is accurate to about 1e-15 over
// 1e-300 < p < 1 - 1e-16. p outside (0, 1) gives -inf / +inf / NaN.
// A different contract from the computations' normal_quantile
// (numerics/normal.h, NORPPF in single precision, within 4e-7): the axis
// places ticks, points and curves in double precision, and the plot layer
// does not depend on the numerics; the single-precision quantile would move
// the drawn coordinates.
double axis_normal_quantile(double p);

// The monotone piecewise-cubic Hermite interpolant of Fritsch and Carlson
// (SIAM J. Numer. Anal. 17, 1980, 238-246) through (x[i], y[i]), x strictly
// increasing: monotone wherever the data are, no overshoot between nodes.
class MonotoneCubic {
 public:
  MonotoneCubic(std::vector<double> x, std::vector<double> y);
  double operator()(double x) const;  // clamped to the end values outside the nodes
  const std::vector<double>& nodes() const { return x_; }

 private:
  std::vector<double> x_, y_, m_;
};

struct Pt {
  double x = 0.0;
  double y = 0.0;
};

struct Box {
  double x = 0.0;  // left
  double y = 0.0;  // top
  double w = 0.0;
  double h = 0.0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
  bool overlaps(const Box& o, double gap = 0.0) const {
    return x < o.right() + gap && o.x < right() + gap && y < o.bottom() + gap && o.y < bottom() + gap;
  }
};

// Width of a text in points at `size`; the renderer passes the font's own
// advance widths, the default uses the DejaVu Sans advances of the
// characters of tick labels and a wide average for others.
using TextMeasure = std::function<double(const std::string& text, double size, bool bold)>;
double default_text_width(const std::string& text, double size, bool bold);

// Annual exceedance probability on a normal-probability scale: the
// non-exceedance probability 1 - aep goes through its standard normal
// deviate, linearly onto [x0, x1]; small exceedance probabilities lie right.
struct ProbAxis {
  double z_min = 0.0, z_max = 1.0;  // deviate range of the plot area
  double x0 = 0.0, x1 = 1.0;        // page x of z_min, z_max
  double x_of_aep(double aep) const;
  double x_of_z(double z) const { return x0 + (z - z_min) / (z_max - z_min) * (x1 - x0); }
};

// Discharge on a log10 scale onto [y_bottom, y_top] (page y grows downward).
struct LogAxis {
  double lmin = 0.0, lmax = 1.0;      // log10 flow range of the plot area
  double y_bottom = 1.0, y_top = 0.0;
  double y_of(double q) const;        // q > 0
  double y_of_log(double l) const { return y_bottom + (l - lmin) / (lmax - lmin) * (y_top - y_bottom); }
};

// Water year, linear.
struct YearAxis {
  double y_min = 0.0, y_max = 1.0;
  double x0 = 0.0, x1 = 1.0;
  double x_of(double year) const { return x0 + (year - y_min) / (y_max - y_min) * (x1 - x0); }
};

enum class Anchor { start, middle, end };

struct Text {
  std::string text;
  double x = 0.0, y = 0.0;  // anchor point; y is the baseline
  double size = 9.0;
  Anchor anchor = Anchor::start;
  bool bold = false;
  bool vertical = false;  // rotated a quarter turn counter-clockwise (anchor along the rotated baseline)
  Box box;                // the page area it covers
};

struct Tick {
  double pos = 0.0;   // page coordinate along the axis
  double value = 0.0; // aep, flow or year
  bool labelled = false;
  bool major = false; // drawn with a grid line
};

enum class LineStyle { solid, dashed, dotted };

struct Segment {
  Pt a, b;
  LineStyle style = LineStyle::solid;
};

struct Marker {
  Pt at;
  ObsKind kind = ObsKind::systematic;
};

struct Bar {  // vertical range of a censored or interval observation
  double x = 0.0, y_top = 0.0, y_bottom = 0.0;
  bool open_top = false;     // the range continues above the plot area
  bool open_bottom = false;  // ... or below it
  ObsKind kind = ObsKind::interval;
};

// A 95 % limit beyond the flow axis, marked at the edge it leaves through.
struct ClipMark {
  Pt at;              // on the panel's top (above) or bottom (below) edge
  bool above = true;
  double aep = 0.0;
  double value = 0.0; // the limit, flow units
};

// What else a panel draws (added features: lines and texts of their own);
// the painter draws them and the legend avoids them like the data.
enum class Ink { curve, threshold, low_outlier, mark, text, requested, trend };
struct Line {
  std::vector<Pt> points;
  LineStyle style = LineStyle::solid;
  Ink ink = Ink::mark;
  double width = 1.0;
};

enum class LegendItem {
  curve, band, systematic, historic, low_outlier, censored, interval, threshold, low_outlier_threshold,
  no_information, limit_above, limit_below, requested, trend_line, change_year
};

struct LegendEntry {
  LegendItem item;
  Pt symbol;  // centre of the symbol
  Text label;
};

struct Panel {
  Box area;                       // plot area (clip region)
  std::vector<Tick> x_ticks, y_ticks, top_ticks;
  std::vector<Text> x_labels, y_labels, top_labels, titles;
  std::vector<Pt> curve;          // fitted curve polyline
  std::vector<Pt> band;           // closed polygon of the 95 % band
  std::vector<Bar> bars;
  std::vector<Marker> markers;
  std::vector<Segment> thresholds;    // perception thresholds
  std::vector<Segment> low_outlier;   // low-outlier threshold
  std::vector<Box> spans;             // record plot: runs of censored years with the same range
  std::vector<Box> shades;            // record plot: the years without information (hatched)
  std::vector<ClipMark> clipped;      // frequency plot: limits beyond the flow axis
  std::vector<Line> extra_lines;      // further lines (drawn over the data, under the markers)
  std::vector<Text> extra_texts;      // further texts inside the plot area
};

// The page areas the drawn elements of a panel's plot area cover, widened
// by `gap`: markers, bars, lines (split into short pieces), the curve, the
// band (with `band`), clip marks, shades and further elements. Every drawn
// point lies in one of the boxes; the legend is placed clear of them.
std::vector<Box> drawn_boxes(const Panel& p, double marker_radius, double gap, bool band);

struct PlotModel {
  double width = 0.0, height = 0.0;  // page, points
  std::vector<Text> title;
  Panel freq;    // frequency plot
  Panel record;  // record plot
  Box legend_box;
  bool legend_below = false;  // no place in the frequency plot: under the record plot
  std::vector<LegendEntry> legend;
  double marker_radius = 3.5;
  double marker_alpha = 1.0;
  std::string note;  // e.g. zero flows that a log axis cannot show
  std::vector<Text> legend_notes;  // notes after the entries of the legend box
  int censored_left_out = 0;       // censored years and open ranges, not in the frequency plot
  int open_left_out = 0;
  ProbAxis prob;
  LogAxis freq_y, record_y;
  YearAxis years;
};

// The fixed probability ticks and their return-period labels.
struct ProbTick {
  double aep;
  const char* label;
  const char* return_period;
};
inline constexpr std::array<ProbTick, 13> kProbTicks = {{
    {0.995, "0.995", "1.005"}, {0.99, "0.99", "1.01"}, {0.95, "0.95", "1.05"}, {0.9, "0.9", "1.11"},
    {0.8, "0.8", "1.25"},     {0.5, "0.5", "2"},      {0.2, "0.2", "5"},     {0.1, "0.1", "10"},
    {0.04, "0.04", "25"},     {0.02, "0.02", "50"},   {0.01, "0.01", "100"}, {0.005, "0.005", "200"},
    {0.002, "0.002", "500"}}};

// Further ticks, drawn where they fall inside the axis of a plot with
// requested AEPs.
inline constexpr std::array<ProbTick, 8> kFarProbTicks = {{
    {0.001, "0.001", "1,000"},       {0.0001, "0.0001", "10,000"}, {0.00001, "0.00001", "100,000"},
    {0.000001, "0.000001", "10^6"},  {0.999, "0.999", "1.001"},    {0.0005, "0.0005", "2,000"},
    {0.0002, "0.0002", "5,000"},     {0.9999, "0.9999", "1.0001"}}};

// Flow label of a tick: 1-2-5 values with thousands separators.
std::string flow_label(double q);

// A flow in a text: whole units with thousands separators from 100 up,
// three significant digits below.
std::string flow_text(double q);

// Builds the model of `data` on the page; `measure` sizes every text.
PlotModel build_model(const PlotData& data, const TextMeasure& measure = default_text_width);

}  // namespace morvelan::plot
