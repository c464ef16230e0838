// Whole runs of build/morvelan on a record with a step change and on a
// stationary one: the significant trend is a note on standard error (not a
// warning: --strict runs the station to its report, exit 0), standard
// output and the report are those of the run without it, and the summary
// table carries the tests' p-values, slope and change year as the JSON
// document holds them; the requested rows' diagnostics are notes too.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "test_files.h"

namespace fs = std::filesystem;

namespace {

using morvelan::test::read_file;

struct RunOutput {
  int status = -1;
  std::string out, err;
};

class TrendRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "morvelan-trend-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes site.spc and site.txt (peaks from 1961) into `sub` and runs the
  // program there with `options`.
  RunOutput run(const std::string& sub, const std::vector<double>& peaks, const std::string& options) {
    const fs::path d = dir_ / sub;
    fs::create_directories(d);
    std::ofstream(d / "site.spc") << "STATION  Trend Creek (synthetic)\nI site.txt\nBEGYEAR 1961\nENDYEAR "
                                  << 1960 + static_cast<int>(peaks.size()) << "\nTHRESHOLD 1961 "
                                  << 1960 + static_cast<int>(peaks.size()) << " 0 1e20\n";
    std::ofstream data(d / "site.txt");
    for (std::size_t i = 0; i < peaks.size(); ++i) data << "Q " << 1961 + i << " " << peaks[i] << "\n";
    data.close();
    const std::string cmd = "cd '" + d.string() + "' && '" + (morvelan::test::kBinaryDir / "morvelan").string() +
                            "' " + options + " site.spc > out.txt 2> err.txt < /dev/null";
    const int rc = std::system(cmd.c_str());
    RunOutput r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = read_file(d / "out.txt");
    r.err = read_file(d / "err.txt");
    return r;
  }

  fs::path dir_;
};

// 40 peaks: 1961-1980 about 2,000 cfs, 1981-2000 about 4,500 cfs.
std::vector<double> step_record() {
  const double wiggle[] = {310, -220, 140, -90, 260, -310, 40, 180, -150, 70};
  std::vector<double> q;
  for (int i = 0; i < 40; ++i) q.push_back((i < 20 ? 2000.0 : 4500.0) + wiggle[i % 10]);
  return q;
}

// A record without trend: the peaks in an order unrelated to time.
std::vector<double> stationary_record() {
  return {2650, 5160, 1470, 4450, 2160, 2160, 7500, 2750, 2450, 3820, 4810, 2470, 3520, 1440,
          2030, 1950, 1170, 1050, 985,  2190, 2280, 2090, 2610, 1160, 2400, 2880, 3870, 1540,
          2000, 787,  1880, 710,  1110, 4730, 708,  3980, 3030, 2100, 3270, 3410};
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  for (std::string x; std::getline(s, x, '\t');) f.push_back(x);
  if (!line.empty() && line.back() == '\t') f.push_back("");  // an empty last field
  return f;
}

TEST_F(TrendRun, SignificantTrendIsANoteThatStrictIgnores) {
  const RunOutput plain = run("plain", step_record(), "");
  const RunOutput strict = run("strict", step_record(), "--strict --json --summary sum.tsv");
  EXPECT_EQ(strict.status, 0) << strict.out << strict.err;
  const std::string note =
      "note: site.spc: the systematic record (40 peaks) shows a trend and a change point at the 5 % level: "
      "Mann-Kendall p = ";
  EXPECT_NE(strict.err.find(note), std::string::npos) << strict.err;
  EXPECT_NE(strict.err.find("(change after water year 1980)"), std::string::npos) << strict.err;
  EXPECT_EQ(strict.err.find("warning:"), std::string::npos) << strict.err;
  EXPECT_EQ(plain.out, strict.out);
  EXPECT_EQ(plain.out.find("note:"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "strict" / "site.out"));

  // The summary's trend columns are the JSON document's values.
  const auto doc = nlohmann::json::parse(read_file(dir_ / "strict" / "site.json"));
  const auto& t = doc["trend"];
  ASSERT_TRUE(t.is_object());
  EXPECT_LT(t["mann_kendall"]["p_value"].get<double>(), 0.05);
  EXPECT_LT(t["pettitt"]["p_value"].get<double>(), 0.05);
  EXPECT_EQ(t["pettitt"]["year"], 1980);
  EXPECT_EQ(t["pettitt"]["k"], 400);  // every later peak exceeds every earlier one: 20 x 20
  std::istringstream sum(read_file(dir_ / "strict" / "sum.tsv"));
  std::string head, line;
  std::getline(sum, head);
  std::getline(sum, line);
  const std::vector<std::string> h = split(head), v = split(line);
  ASSERT_EQ(h.size(), v.size());
  const std::size_t c = static_cast<std::size_t>(std::find(h.begin(), h.end(), "mann_kendall_p") - h.begin());
  ASSERT_LE(c + 4, h.size());
  EXPECT_EQ(h[c + 1], "sen_slope");
  EXPECT_EQ(h[c + 2], "pettitt_p");
  EXPECT_EQ(h[c + 3], "pettitt_year");
  EXPECT_EQ(std::stod(v[c]), t["mann_kendall"]["p_value"].get<double>());
  EXPECT_EQ(std::stod(v[c + 1]), t["sen_slope"].get<double>());
  EXPECT_EQ(std::stod(v[c + 2]), t["pettitt"]["p_value"].get<double>());
  EXPECT_EQ(v[c + 3], "1980");
}

// Diagnostics of the requested rows (a level beyond what the t quantile
// resolves) go to standard error as notes; standard output is that of the
// run without the request. The trouble they report is numerical trouble of
// the requested rows: a warning (an error under --strict).
TEST_F(TrendRun, RequestedRowDiagnosticsAreNotesOnStandardError) {
  const RunOutput plain = run("plain", stationary_record(), "");
  const RunOutput asked = run("asked", stationary_record(), "--aep 1e-15 --confidence 0.9999999");
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(asked.out, plain.out);
  EXPECT_NE(asked.err.find("note: site.spc: requested rows:  ERROR IN FP_TNC_ICDF"), std::string::npos) << asked.err;
  EXPECT_NE(asked.err.find("warning: site.spc: numerical trouble in the requested rows"), std::string::npos)
      << asked.err;
  EXPECT_EQ(plain.err.find("note:"), std::string::npos) << plain.err;
  const RunOutput strict = run("strict", stationary_record(), "--strict --aep 1e-15 --confidence 0.9999999");
  EXPECT_EQ(strict.status, 1) << strict.err;
}

TEST_F(TrendRun, StationaryRecordHasNoNote) {
  const RunOutput r = run("flat", stationary_record(), "--strict");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;
}

}  // namespace
