// The outputs of an analysed station, in one list that the program, the
// API and the Python module share: each format's name, its file extension,
// how the program names its file, and its writer. A new format is a
// formatter of the result (a file of its own) and one line in the list of
// writers.cpp; the program's option that asks for it is in driver/options.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "morvelan/types.h"

namespace morvelan {

struct OutputWriter {
  std::string_view name;       // "report", "csv", "json", "svg", "png", "pdf"
  std::string_view extension;  // of the station's file: ".out", ".csv", ...
  std::string_view label;      // the file as messages name it: "report file"
  std::string_view failure;    // what a failure could not do: "draw the svg plot"
  // The program's option that asks for the file: a flag ("--json"), or an
  // option whose value lists formats by name ("--plot" svg,png); empty for
  // the report and the CSV file, which every station writes (the CSV when
  // its specification file asks for it).
  std::string_view option;
  // The file lists the p-value of every candidate of the low-outlier test
  // (the analysis computes them all in full when it is asked for).
  bool every_pvalue;
  // The program formats it on the worker that analysed the station, with
  // the report; otherwise when the station's files are published.
  bool with_analysis;
  // Writes the format's bytes of `result`; may throw std::exception (which
  // output_bytes turns into a RunStop).
  void (*write)(const StationResult& result, std::ostream& out);
};

// Every writer, the report first.
std::span<const OutputWriter> output_writers();

// The writer named `name`; nullptr for an unknown name.
const OutputWriter* output_writer(std::string_view name);

// The bytes the writer writes of `result`. A failure of the formatter (a
// plot that cannot be drawn) is a RunStop: "Cannot draw the svg plot: ...".
std::string output_bytes(const OutputWriter& writer, const StationResult& result);

}  // namespace morvelan
