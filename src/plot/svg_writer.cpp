// The SVG document of the plot, written from the painter's calls: paths,
// circles and real <text> elements in the named font (searchable and
// editable in a report), numbers to 1/1000 point.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "plot/canvas.h"

namespace morvelan::plot {
namespace {

// A number in shortest fixed form with at most `decimals` (1 to 3) decimals.
void num(std::string& out, double v, int decimals = 3) {
  // "inf" and "nan" are not SVG numbers, so a non-finite value is written as 0.
  if (!std::isfinite(v)) v = 0.0;
  const double scale = decimals == 1 ? 10.0 : decimals == 2 ? 100.0 : 1000.0;
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::round(v * scale) / scale, std::chars_format::fixed, decimals);
  // With at least one decimal the text holds a point, so stripping zeros cannot reach the integer
  // digits: 100 gives "100.000", then "100.", then "100".
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  while (s.back() == '0') s.remove_suffix(1);
  if (s.back() == '.') s.remove_suffix(1);
  // A small negative value rounds to minus zero: -0.0004 becomes "-0.000", is stripped to "-0" and
  // ends as "0".
  if (s == "-0") s = "0";
  out += s;
}

// Begins with a space, so calls can be chained straight after an element's name. The name is not
// escaped.
void attr(std::string& out, const char* name, double v, int decimals = 3) {
  out += ' ';
  out += name;
  out += "=\"";
  num(out, v, decimals);
  out += '"';
}

void color(std::string& out, const char* name, Rgb c) {
  static constexpr char hex[] = "0123456789abcdef";
  out += ' ';
  out += name;
  out += "=\"#";
  for (const double v : {c.r, c.g, c.b}) {
    // Clamping keeps the byte within 0 to 255, so both hex digits index inside the table: 0.5
    // gives 127.5, rounded to 128, written "80".
    const int b = static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  out += '"';
}

// Text content and attribute values: XML's special characters escaped,
// control characters (not allowed in XML) left out.
void escaped(std::string& out, std::string_view s) {
  for (const char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // The cast matters where char is signed: bytes of UTF-8 sequences would compare as
        // negative and be dropped. Line breaks are dropped too; only the tab is kept.
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') out += ch;
        break;
    }
  }
}

// SVG fills a shape black when no fill is given, so an absent fill has to be written as "none".
// Opacity is written only below 1, its default.
void fill_attrs(std::string& out, const std::optional<Fill>& fill) {
  if (!fill) {
    out += " fill=\"none\"";
    return;
  }
  color(out, "fill", fill->color);
  if (fill->alpha < 1.0) attr(out, "fill-opacity", fill->alpha);
}

// Appends markup to the caller's string in the order of the calls, so later shapes cover earlier
// ones. The constructor opens the svg element and an outer group that finish() closes; the begin
// and end calls between them must balance.
class SvgCanvas final : public Canvas {
 public:
  SvgCanvas(std::string& out, const PlotModel& m, const SvgStyle& style) : out_(out), style_(style) {
    if (style_.declaration) out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    // Size in points and viewBox carry the same numbers, so one user unit is one point and
    // coordinates need no scaling.
    out_ += " width=\"";
    num(out_, m.width);
    out_ += "pt\" height=\"";
    num(out_, m.height);
    out_ += "pt\" viewBox=\"0 0 ";
    num(out_, m.width);
    out_ += ' ';
    num(out_, m.height);
    out_ += "\">\n";
    if (!m.title.empty()) {
      out_ += "<title>";
      escaped(out_, m.title.front().text);
      out_ += "</title>\n";
    }
    // Inherited by everything drawn. The miter limit has to be stated because SVG's default is 4.
    out_ += "<g stroke-linecap=\"butt\" stroke-miterlimit=\"10\" font-family=\"";
    escaped(out_, style_.font_family.empty() ? std::string_view(kFontFamily) : style_.font_family);
    out_ += "\">\n";
  }
  void finish() { out_ += "</g>\n</svg>\n"; }

  void begin_group(std::string_view name) override {
    out_ += "<g id=\"";
    escaped(out_, style_.id_prefix);
    escaped(out_, name);
    out_ += "\">\n";
  }
  void end_group() override { out_ += "</g>\n"; }
  void begin_clip(const Box& a) override {
    std::string id;
    escaped(id, style_.id_prefix);
    // The counter is never reset, so each clip of the document gets its own id, and the prefix is
    // part of both the definition and the reference to it.
    id += "clip" + std::to_string(++clips_);
    out_ += "<clipPath id=\"" + id + "\"><rect";
    coord(out_, "x", a.x);
    coord(out_, "y", a.y);
    coord(out_, "width", a.w);
    coord(out_, "height", a.h);
    out_ += "/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
  }
  void end_clip() override { out_ += "</g>\n"; }

  void path(const Path& p, const std::optional<Fill>& fill, const std::optional<Stroke>& stroke) override {
    out_ += "<path d=\"";
    if (style_.relative_paths) {
      relative_path_data(p);
    } else {
      absolute_path_data(p);
    }
    out_ += '"';
    fill_attrs(out_, fill);
    if (stroke) {
      color(out_, "stroke", stroke->color);
      if (stroke->alpha < 1.0) attr(out_, "stroke-opacity", stroke->alpha);
      attr(out_, "stroke-width", stroke->width);
      if (stroke->round_join) out_ += " stroke-linejoin=\"round\"";
      if (stroke->style != LineStyle::solid) {
        const double* d = stroke->style == LineStyle::dashed ? kDashed : kDotted;
        out_ += " stroke-dasharray=\"";
        num(out_, d[0]);
        out_ += ' ';
        num(out_, d[1]);
        out_ += '"';
      }
    }
    out_ += "/>\n";
  }

  void disc(Pt c, double r, const Fill& fill) override {
    out_ += "<circle";
    coord(out_, "cx", c.x);
    coord(out_, "cy", c.y);
    attr(out_, "r", r);
    fill_attrs(out_, fill);
    out_ += "/>\n";
  }

  void text(const Text& t) override {
    out_ += "<text";
    coord(out_, "x", t.x);
    coord(out_, "y", t.y);
    // A family named here overrides the outer group's; without it the text inherits that one.
    if (style_.text_font) {
      out_ += " font-family=\"";
      out_ += kFontFamily;
      out_ += "\"";
    }
    attr(out_, "font-size", t.size);
    if (t.bold) out_ += " font-weight=\"bold\"";
    if (t.anchor == Anchor::middle) out_ += " text-anchor=\"middle\"";
    if (t.anchor == Anchor::end) out_ += " text-anchor=\"end\"";
    // Turned a quarter counterclockwise about its own anchor, so it reads upwards. The pivot is
    // rounded like x and y and so stays on the written point.
    if (t.vertical) {
      out_ += " transform=\"rotate(-90 ";
      num(out_, t.x, style_.decimals);
      out_ += ' ';
      num(out_, t.y, style_.decimals);
      out_ += ")\"";
    }
    out_ += '>';
    escaped(out_, t.text);
    out_ += "</text>\n";
  }

 private:
  // Positions and clip boxes follow the style's decimals; radii, stroke widths and font sizes go
  // through attr directly and keep three.
  void coord(std::string& out, const char* name, double v) const { attr(out, name, v, style_.decimals); }

  // `first` spans the subpaths, so a space separates all commands but none leads: "M0 0 L10 5 Z".
  void absolute_path_data(const Path& p) {
    bool first = true;
    for (const SubPath& s : p) {
      for (std::size_t i = 0; i < s.points.size(); ++i) {
        if (!first) out_ += ' ';
        first = false;
        out_ += i == 0 ? "M" : "L";
        num(out_, s.points[i].x, style_.decimals);
        out_ += ' ';
        num(out_, s.points[i].y, style_.decimals);
      }
      if (s.closed && !s.points.empty()) out_ += " Z";
    }
  }

  // Each subpath's first point absolute, the others as steps from the one
  // before, all on the grid of the decimals: the steps are differences of
  // rounded coordinates, so that they add up to the rounded points exactly.
  void relative_path_data(const Path& p) {
    const long long scale = style_.decimals == 1 ? 10 : style_.decimals == 2 ? 100 : 1000;
    const auto grid = [scale](double v) {
      if (!std::isfinite(v)) return 0LL;
      // The clamp keeps the scaled value within 1e12, so neither the rounding nor a difference of
      // two grid values can overflow.
      return std::llround(std::clamp(v, -1e9, 1e9) * static_cast<double>(scale));
    };
    const auto put = [this, scale](long long units) {
      // The sign is written apart because the integer division would lose it: -3 at scale 10 is
      // "-", "0" and ".3".
      if (units < 0) out_ += '-';
      const unsigned long long a = static_cast<unsigned long long>(units < 0 ? -units : units);
      out_ += std::to_string(a / static_cast<unsigned long long>(scale));
      std::string frac = std::to_string(a % static_cast<unsigned long long>(scale));
      // Leading zeros of the fraction are restored: 1005 at scale 1000 leaves remainder 5, padded
      // to "005", giving "1.005".
      frac.insert(0, static_cast<std::size_t>(style_.decimals) - frac.size(), '0');
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
      if (!frac.empty()) out_ += '.' + frac;
    };
    for (const SubPath& s : p) {
      if (s.points.empty()) continue;
      long long x = grid(s.points[0].x), y = grid(s.points[0].y);
      out_ += 'M';
      put(x);
      out_ += ' ';
      put(y);
      for (std::size_t i = 1; i < s.points.size(); ++i) {
        // With one decimal, x values 0.04, 0.08 and 0.12 lie on the grid at 0, 1 and 1, giving
        // steps 0.1 and 0; rounding each 0.04 step by itself would never leave 0.
        const long long nx = grid(s.points[i].x), ny = grid(s.points[i].y);
        // One "l" serves the whole subpath, as further coordinate pairs repeat the command.
        out_ += i == 1 ? "l" : " ";
        put(nx - x);
        out_ += ' ';
        put(ny - y);
        x = nx;
        y = ny;
      }
      if (s.closed) out_ += 'Z';
    }
  }

  // Both references must outlive the canvas.
  std::string& out_;
  const SvgStyle& style_;
  int clips_ = 0;
};

}  // namespace

// The canvas writes into `out` by reference, so the string is complete only after finish() has
// closed the outer group and the svg element.
std::string svg_document(const PlotModel& m, const SvgStyle& style) {
  std::string out;
  SvgCanvas canvas(out, m, style);
  paint(m, canvas);
  canvas.finish();
  return out;
}

}  // namespace morvelan::plot
