// Replays fuzz inputs (files, or every file of the directories named)
// through a target of the fuzzer (targets.h; --target NAME, the station run
// by default), in an ordinary build: the corpus stays a regression test
// whatever the compiler. Prints one line per input; exits 1 when an input
// escapes with an exception (a broken invariant aborts).
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "station_input.h"
#include "targets.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  std::string target_name = "station";
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--target") {
    target_name = argv[2];
    first = 3;
  }
  const morvelan::fuzz::Target target = morvelan::fuzz::target_named(target_name);
  if (target == nullptr) {
    std::cout << "no fuzz target " << target_name << '\n';
    return 2;
  }
  for (int i = first; i < argc; ++i) {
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
      if (target_name == "station") {
        const auto r = morvelan::fuzz::run_station_text(text.str());
        std::cout << f.filename().string() << ": " << (r.stopped ? "stop" : "report") << ", " << r.report.size()
                  << " report bytes\n";
      } else {
        target(text.str());
        std::cout << f.filename().string() << ": ok\n";
      }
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
