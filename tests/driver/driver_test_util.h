// Helpers of the driver tests: a fresh temporary directory per test, file
// writing and reading, and an in-process run with string streams.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run_driver.h"
#include "support/context.h"

namespace morvelan::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morvelan-drv-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute path of `name` inside the directory.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline std::string pad80(const std::string& s) {
  std::string t = s.substr(0, 80);
  t.resize(80, ' ');
  return t;
}

struct RunResult {
  int status = -1;
  std::string console;
};

// Runs the program in-process with the given argument (none when
// `have_arg` is false) and console input.
inline RunResult run_program(const std::string& arg, const std::string& input = "", bool have_arg = true) {
  std::ostringstream out;
  std::istringstream in(input);
  Context ctx(out, in);
  std::string prog = "morvelan";
  std::string a = arg;
  char* argv[] = {prog.data(), a.data(), nullptr};
  RunResult r;
  r.status = run(ctx, have_arg ? 2 : 1, argv);
  r.console = out.str();
  return r;
}

// The program's options from `args` (the program name is put in front);
// `err` receives what parse_options wrote.
inline std::optional<RunOptions> parse_args(std::vector<std::string> args, std::string& err) {
  args.insert(args.begin(), "morvelan");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream e;
  auto o = parse_options(static_cast<int>(argv.size()), argv.data(), e);
  err = e.str();
  return o;
}

}  // namespace morvelan::testing
