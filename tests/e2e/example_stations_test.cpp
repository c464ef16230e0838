// Whole runs of build/morvelan on the example stations: the report and the
// CSV file are compared with the reviewed references line by line (only the
// date on the header line may differ), the console transcript in full.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = MORVELAN_SOURCE_DIR;
const fs::path kBinary = MORVELAN_BINARY_DIR;

std::vector<std::string> read_lines(const fs::path& p) {
  std::ifstream in(p);
  EXPECT_TRUE(in.good()) << "cannot read " << p;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The report's date line: blanks to column 34, the date and time, 6 blanks.
const std::regex kDateLine(R"(^ {34}[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} {6}$)");

void expect_same_lines(const fs::path& got_path, const fs::path& want_path, bool date_allowed) {
  const auto got = read_lines(got_path);
  const auto want = read_lines(want_path);
  int dates = 0;
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (date_allowed && std::regex_match(want[i], kDateLine)) {
      EXPECT_TRUE(std::regex_match(got[i], kDateLine)) << got_path << " line " << i + 1 << ": " << got[i];
      ++dates;
      continue;
    }
    EXPECT_EQ(got[i], want[i]) << got_path.filename() << " line " << i + 1;
  }
  EXPECT_EQ(got.size(), want.size()) << got_path;
  if (date_allowed) {
    EXPECT_EQ(dates, 1) << "the header has one date line";
  }
}

// Copies the example into a fresh directory and runs the program there on
// `args`; returns the exit status.
int run_in(const fs::path& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.string() + "' && '" + (kBinary / "morvelan").string() + "' " + args +
                          " > console.txt 2> stderr.txt < /dev/null";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

fs::path fresh_copy(const std::string& name, const std::string& tag) {
  const fs::path dir = kBinary / "e2e-work" / (name + tag);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(kSource / "examples" / name))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
  return dir;
}

class ExampleStation : public ::testing::TestWithParam<const char*> {};

TEST_P(ExampleStation, ReportCsvAndConsoleMatchReference) {
  const std::string name = GetParam();
  const fs::path dir = fresh_copy(name, "");
  const fs::path ref = kSource / "tests" / "e2e" / "reference" / name;
  ASSERT_EQ(run_in(dir, name + ".spc"), 0);
  expect_same_lines(dir / (name + ".out"), ref / (name + ".out"), true);
  expect_same_lines(dir / "console.txt", ref / "console.txt", false);
  EXPECT_EQ(fs::exists(dir / (name + ".csv")), fs::exists(ref / (name + ".csv")));
  if (fs::exists(ref / (name + ".csv"))) expect_same_lines(dir / (name + ".csv"), ref / (name + ".csv"), false);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleStation,
                         ::testing::Values("plain", "historical", "zeroflow", "regional"));

// A command file of two stations: both reports and CSV files, and the count.
// A second run in the same directory never overwrites: it writes numbered names.
TEST(ExampleBatch, CommandFileRunsEveryStationAndNumbersRepeatedNames) {
  const fs::path dir = fresh_copy("historical", "-batch");
  for (const auto& e : fs::directory_iterator(kSource / "examples" / "zeroflow"))
    fs::copy_file(e.path(), dir / e.path().filename());
  {
    std::ofstream cmd(dir / "two.cmd");
    cmd << "historical.spc\nzeroflow.spc\n";
  }
  ASSERT_EQ(run_in(dir, "two.cmd"), 0);
  ASSERT_EQ(run_in(dir, "two.cmd"), 0);
  const auto console = read_lines(dir / "console.txt");
  ASSERT_GE(console.size(), 2u);
  EXPECT_EQ(console[console.size() - 2], "Processed   2 specification files");
  for (const char* f : {"historical.out", "historical1.out", "zeroflow.csv", "zeroflow1.csv"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  const fs::path ref = kSource / "tests" / "e2e" / "reference";
  expect_same_lines(dir / "historical1.out", ref / "historical" / "historical.out", true);
  expect_same_lines(dir / "zeroflow1.csv", ref / "zeroflow" / "zeroflow.csv", false);
}

}  // namespace
