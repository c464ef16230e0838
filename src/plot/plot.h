// Frequency plot of a station: the input value type, the output formats and
// the entry points that draw it on an SVG, PNG or PDF surface (cairo, in
// the plot module: plot/cairo_module.h).
//
// The page holds two panels: on top the frequency plot (annual exceedance
// probability on a normal-probability scale against discharge on a log
// scale: the fitted curve through the fifteen quantiles, the 95 % band, the
// observations at their plotting positions, perception thresholds), below it
// the record plot (water year against discharge: what the analysis knew in
// each year). All three formats show the same single page.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvelan/types.h"
#include "support/checked.h"

namespace morvelan::plot {

// What one observation is, as the analysis treated it.
enum class ObsKind {
  systematic,   // a peak of the systematic record (exact value)
  historic,     // a peak recorded during a historical period (exact value)
  censored,     // only known to lie in [lower, upper]: below (or above) a threshold
  interval,     // an interval observation (QINT) or a recorded range
  low_outlier,  // a peak the low-outlier screening recoded as censored
};

// One row of the frequency table, flow units.
struct FreqRow {
  double aep = 0.0;       // annual exceedance probability, 0 < aep < 1
  double estimate = 0.0;  // the final estimate of the quantile
  double ci_low = 0.0;    // lower 95 % confidence limit
  double ci_high = 0.0;   // upper 95 % confidence limit
};

// One year of the record as the analysis saw it, flow units. An upper bound
// or threshold of 1e19 or more means "none" (unbounded); a lower bound or
// threshold of zero or less means "none" (from zero). For a low outlier,
// lower = upper = the recorded peak (the recoded interval is shown by the
// low-outlier threshold instead).
struct PlotObs {
  int year = 0;
  double lower = 0.0;
  double upper = 0.0;
  double threshold_lower = 0.0;
  double threshold_upper = 1e20;
  ObsKind kind = ObsKind::systematic;
};

// One observation at its plotting position (frequency plot), flow units.
// `flow` is the recorded peak or the lower bound of a range; `upper` equals
// `flow` for an exact peak and is the range's upper bound otherwise
// (censored and interval observations are drawn as vertical bars).
struct PlotPoint {
  int year = 0;
  double aep = 0.0;  // plotting position as an exceedance probability
  double flow = 0.0;
  double upper = 0.0;
  ObsKind kind = ObsKind::systematic;
};

inline constexpr std::size_t kPlotRows = 15;

// The skew of the fitted curve: the station's own, the station skew
// weighted with a regional skew, or the regional skew itself.
enum class SkewUsed { station, weighted, regional };

// The low-outlier screening of the fit: the analysis's method.
using LowOutlierTest = LowOutlierMethod;

struct PlotData {
  std::string station;         // station name (title); blanks around it are trimmed
  std::string units = "cfs";   // discharge units of every flow value
  double mean = 0.0;           // fitted log10 moments of the final estimate
  double sd = 0.0;
  double skew = 0.0;
  std::array<FreqRow, kPlotRows> rows{};  // any order; rows with unusable values are skipped
  std::vector<PlotObs> years;             // the record plot, one entry per year with information
  // The observations at their plotting positions; the frequency plot draws
  // the exact peaks and the ranges with both bounds, and counts the
  // censored years and open-ended ranges (shown in the record plot).
  std::vector<PlotPoint> sorted;
  double low_outlier_threshold = 0.0;     // 0 (or less) when the analysis has none
  // What the subtitle and the legend say of the fit: the skew used (with
  // the station skew, and the regional skew and the MSE it was given
  // where one was used), the low-outlier test and the peaks it recoded.
  SkewUsed skew_used = SkewUsed::station;
  std::optional<double> station_skew;
  std::optional<double> regional_skew;
  std::optional<double> regional_skew_mse;
  std::optional<LowOutlierTest> low_outlier_test;  // unset: not said
  int low_outliers = 0;
  // Rows at requested AEPs (frequency plot: the estimate and its limits at
  // `requested_confidence`, a two-sided level in (0, 1)).
  std::vector<FreqRow> requested;
  double requested_confidence = 0.95;
  // Sen's line of the systematic record, flow = intercept + slope * year
  // from first_year to last_year (record plot), with the Mann-Kendall
  // p-value; unset: not drawn.
  struct TrendLine {
    double slope = 0.0, intercept = 0.0;
    int first_year = 0, last_year = 0;
    double p_value = 1.0;
  };
  std::optional<TrendLine> trend;
  // A change point of the record: the last water year before it, and
  // Pettitt's p-value (record plot: a line after that year); unset: none.
  struct ChangePoint {
    int year = 0;
    double p_value = 1.0;
  };
  std::optional<ChangePoint> change;
};

enum class Format { svg, png, pdf };

// "svg", "png", "pdf" for a format; the file extension without the dot.
std::string_view format_name(Format f);

// Reads a comma-separated list of format names (case-insensitive, each at
// most once, e.g. "svg,png"); refused with a message naming the offending
// item.
Checked<std::vector<Format>> parse_formats(std::string_view list);

// The plot as the bytes of a file of format `f`. Throws std::runtime_error
// when cairo fails or the plot module cannot be loaded (the loader's
// message). The bytes depend only on the data and the format.
std::string plot_bytes(const PlotData& data, Format f);

// The plot as an <svg> element for an HTML page that holds many: the
// drawing of the SVG file without its XML declaration, every id beginning
// with `id_prefix` (unique on the page), coordinates to 1/10 point and
// the font named once, with fallbacks. Throws as plot_bytes.
std::string svg_element(const PlotData& data, std::string_view id_prefix);

// Renders the plot and writes it to `path`: under a temporary name beside
// it, published whole, never replacing an existing file. Returns an empty
// string on success, otherwise a message naming the file and the reason;
// nothing is left under either name then.
std::string write_plot(const PlotData& data, Format f, const std::string& path);

}  // namespace morvelan::plot
