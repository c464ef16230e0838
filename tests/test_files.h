// Files for the tests that run whole programs: the source and build trees,
// and a file read whole.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvelan::test {

inline const std::filesystem::path kSourceDir = MORVELAN_SOURCE_DIR;
inline const std::filesystem::path kBinaryDir = MORVELAN_BINARY_DIR;

// The bytes of the file at `p` (empty when it cannot be read).
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace morvelan::test
