// The fuzz targets besides the station run (station_input.h), each a
// function of one input that returns normally for every input: a sanitizer
// report, an exception that escapes, or a broken invariant (abort) is the
// failure. They open and create no file.
//   peaks      a peak file (RDB, Water Data GeoJSON or CSV) through the
//              reader and the import, and the written station files back
//              through the program's readers (as many records as peaks)
//   json       a station (as station_input.h) analysed and written as JSON,
//              which must parse, with the schema key
//   plot-model a plot's data decoded from the bytes (any doubles, NaN and
//              infinities included), through the plot model and the SVG
//              writer
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvelan::fuzz {

void peaks_target(std::string_view input);
void json_target(std::string_view input);
void plot_model_target(std::string_view input);

// The target of a name ("station", "peaks", "json", "plot-model"); null for
// another name.
using Target = void (*)(std::string_view);
Target target_named(std::string_view name);

}  // namespace morvelan::fuzz
