/*
 * Keeps one constant table of output formats; a caller walks it or finds an entry by name, then
 * hands that entry to output_bytes, which runs its formatter into memory and returns the bytes.
 */
#include "output/writers.h"

#include <sstream>

#include "output/csv_output.h"
#include "output/json.h"
#include "output/plot_output.h"
#include "output/report.h"
#include "plot/plot.h"
#include "support/run_stop.h"

namespace morvelan {

namespace {

// The format is a template argument because OutputWriter::write is a plain function pointer with
// no parameter for it.
template <plot::Format F>
void write_plot(const StationResult& result, std::ostream& out) {
  out << plot::plot_bytes(plot_data(result), F);
}

// Entries are filled by position, so swapping the two adjacent bools still compiles: csv's false,
// true means every_pvalue off, with_analysis on.
constexpr OutputWriter kWriters[] = {
    {"report", ".out", "report file", "write the report", "", false, true, write_report},
    {"csv", ".csv", "CSV file", "write the CSV file", "", false, true, write_csv},
    {"json", ".json", "JSON file", "write the JSON document", "--json", true, true, write_json},
    {"svg", ".svg", "plot file", "draw the svg plot", "--plot", false, false, write_plot<plot::Format::svg>},
    {"png", ".png", "plot file", "draw the png plot", "--plot", false, false, write_plot<plot::Format::png>},
    {"pdf", ".pdf", "plot file", "draw the pdf plot", "--plot", false, false, write_plot<plot::Format::pdf>},
};

}  // namespace

std::span<const OutputWriter> output_writers() { return kWriters; }

// The match is exact: "svg" is found, "SVG" and ".svg" are not. The pointer refers to static
// storage and stays valid.
const OutputWriter* output_writer(std::string_view name) {
  for (const OutputWriter& w : kWriters)
    if (w.name == name) return &w;
  return nullptr;
}

std::string output_bytes(const OutputWriter& writer, const StationResult& result) {
  // Buffering means a formatter that throws midway leaves the caller no partial output.
  std::ostringstream out;
  try {
    writer.write(result, out);
  } catch (const std::exception& e) {
    // The drawing library's failure (or memory) becomes the stop of the
    // station's output.
    throw RunStop("Cannot " + std::string(writer.failure) + ": " + e.what(), 1);
  }
  return out.str();
}

}  // namespace morvelan
