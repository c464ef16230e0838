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
  // Writes the format's bytes of `result`; may throw std::exception.
  void (*write)(const StationResult& result, std::ostream& out);
};

// Every writer, the report first.
std::span<const OutputWriter> output_writers();

// The writer named `name`; nullptr for an unknown name.
const OutputWriter* output_writer(std::string_view name);

// The bytes the writer writes of `result`.
std::string output_bytes(const OutputWriter& writer, const StationResult& result);

}  // namespace morvelan
