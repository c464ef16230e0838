// The example stations of examples/ analysed through the public API, read
// from their own folders (their data-file names are relative to it).
#pragma once

#include <filesystem>
#include <string>

#include "morvelan/morvelan.h"
#include "test_files.h"

namespace morvelan::test {

inline StationResult example_result(const std::string& name) {
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(kSourceDir / "examples" / name);
  try {
    StationResult r = analyse_station(read_station(name + ".spc"));
    std::filesystem::current_path(here);
    return r;
  } catch (...) {
    std::filesystem::current_path(here);
    throw;
  }
}

}  // namespace morvelan::test
