// Replays fuzz inputs (files, or every file of the directories named)
// through the same station run as the fuzzer, in an ordinary build: the
// corpus stays a regression test whatever the compiler. Prints one line per
// input; exits 1 when an input escapes with an exception.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "station_input.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path p = argv[i];
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  int failures = 0;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    try {
      const auto r = morvelan::fuzz::run_station_text(text.str());
      std::cout << f.filename().string() << ": " << (r.stopped ? "stop" : "report") << ", "
                << r.report.size() << " report bytes\n";
    } catch (const std::exception& e) {
      std::cout << f.filename().string() << ": exception " << e.what() << '\n';
      ++failures;
    }
  }
  if (files.empty()) {
    std::cout << "no inputs\n";
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
