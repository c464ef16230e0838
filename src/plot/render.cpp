// The plot's files of the three formats and the format list. The texts are
// measured, and the PNG and PDF files drawn, by the plot module
// (plot/cairo_module.h), loaded when the first plot is drawn; the SVG is
// written here.
#include <cerrno>
#include <string>

#include "plot/cairo_module.h"
#include "plot/canvas.h"
#include "plot/model.h"
#include "plot/plot.h"
#include "support/publish.h"

namespace morvelan::plot {
namespace {

// The model of the plot, its texts measured with the plot module's
// font settings.
PlotModel measured_model(const PlotData& data) {
  const std::unique_ptr<TextMeter> meter = cairo_backend().text_meter();
  return build_model(data, [&meter](const std::string& s, double size, bool bold) {
    return meter->advance(s, size, bold);
  });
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

Checked<std::vector<Format>> parse_formats(std::string_view list) {
  std::vector<Format> got;
  std::size_t i = 0;
  while (true) {
    const std::size_t c = list.find(',', i);
    const std::string_view item = list.substr(i, c == std::string_view::npos ? std::string_view::npos : c - i);
    std::string low;
    for (const char ch : item) low += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    Format f;
    if (low == "svg")
      f = Format::svg;
    else if (low == "png")
      f = Format::png;
    else if (low == "pdf")
      f = Format::pdf;
    else
      return Refusal{"unknown plot format \"" + std::string(item) + "\" (use svg, png, pdf)"};
    for (const Format g : got)
      if (g == f) return Refusal{"plot format \"" + std::string(item) + "\" given twice"};
    got.push_back(f);
    if (c == std::string_view::npos) break;
    i = c + 1;
  }
  return got;
}

std::string svg_element(const PlotData& data, std::string_view id_prefix) {
  SvgStyle style;
  style.id_prefix = id_prefix;
  style.declaration = false;
  style.decimals = 1;
  style.relative_paths = true;
  style.text_font = false;
  style.font_family = "'DejaVu Sans', Verdana, sans-serif";
  return svg_document(measured_model(data), style);
}

std::string plot_bytes(const PlotData& data, Format f) {
  const PlotModel m = measured_model(data);
  if (f == Format::svg) return svg_document(m);
  return cairo_backend().draw(f, m, paint);
}

std::string write_plot(const PlotData& data, Format f, const std::string& path) {
  std::string bytes;
  try {
    bytes = plot_bytes(data, f);
  } catch (const std::exception& e) {
    return std::string(e.what()) + " for " + path;
  }
  // Written under a temporary name beside it and published whole; an
  // existing file is never replaced.
  PendingFile out;
  if (const int err = out.create(path); err != 0) return "cannot create plot file " + path + ": " + errno_text(err);
  out.write(bytes);
  if (!out.finish()) return "cannot write plot file " + path + ": " + out.error_text();
  if (const int err = out.publish_as(path); err != 0)
    return "cannot create plot file " + path + ": " + (err == EEXIST ? "file exists" : errno_text(err));
  return {};
}

}  // namespace morvelan::plot
