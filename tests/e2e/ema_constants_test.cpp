// The small-sample constants of the exact observations (EMA_CONSTANTS EXACT,
// --ema-constants) and the iteration taken to its fixed point
// (EMA_CONVERGENCE FIXED_POINT, --ema-convergence) in whole runs: the report
// lines that only the options add, the JSON document and the summary that
// show the settings, the command-line options over the keywords.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "support/version.h"
#include "test_files.h"

namespace morvelan {
namespace {

namespace fs = std::filesystem;
using test::kBinaryDir;
using test::kSourceDir;
using test::read_file;

const fs::path kPublished = kSourceDir / "examples" / "published";

struct RunOutput {
  int status = -1;
  std::string out, err;
};

RunOutput run_in(const fs::path& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.string() + "' && '" + (kBinaryDir / "morvelan").string() + "' " + args +
                          " > stdout.txt 2> stderr.txt < /dev/null";
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir / "stdout.txt"), read_file(dir / "stderr.txt")};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> f;
  std::size_t b = 0;
  for (std::size_t e; (e = line.find('\t', b)) != std::string::npos; b = e + 1) f.push_back(line.substr(b, e - b));
  f.push_back(line.substr(b));
  return f;
}

// A report without its date line (the line that differs from run to run)
// and the name of its specification file.
std::vector<std::string> report_lines(const fs::path& p) {
  std::vector<std::string> lines = lines_of(read_file(p));
  for (std::string& l : lines) {
    if (l.size() == 64 && l.compare(0, 34, std::string(34, ' ')) == 0 && l.find(':') != std::string::npos) l = "DATE";
    if (l.find(" Spec. file ") != std::string::npos) l = "SPEC";
  }
  return lines;
}

// A fresh work folder with Back Creek's files and keyword.spc, Back Creek's
// specification file with one more line.
fs::path backcreek_folder(const std::string& name, const std::string& keyword_line) {
  const fs::path dir = kBinaryDir / "e2e-work" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"backcreek.spc", "backcreek.txt"}) fs::copy_file(kPublished / "backcreek" / f, dir / f);
  std::ofstream keyword(dir / "keyword.spc");
  keyword << read_file(dir / "backcreek.spc") << keyword_line << "\n";
  return dir;
}

// Back Creek: 56 peaks, of which the test recodes 2 below 2,000 cfs, and 28
// years of the gaps known only to lie below 21,000 cfs: 54 exact observations.
TEST(EmaConstantsOption, ReportLineJsonAndSummaryShowTheConstantsAndOnlyTheOptionAddsTheLine) {
  const fs::path dir = backcreek_folder("ema-constants", "EMA_CONSTANTS EXACT");
  for (const char* d : {"default", "option", "keyword", "keyword-all"}) fs::create_directories(dir / d);
  ASSERT_EQ(run_in(dir, "--out-dir default --json --summary default/summary.tsv backcreek.spc").status, 0);
  ASSERT_EQ(run_in(dir, "--out-dir option --json --summary option/summary.tsv --ema-constants exact backcreek.spc")
                .status,
            0);
  ASSERT_EQ(run_in(dir, "--out-dir keyword keyword.spc").status, 0);
  ASSERT_EQ(run_in(dir, "--out-dir keyword-all --ema-constants ALL keyword.spc").status, 0);

  const std::vector<std::string> plain = report_lines(dir / "default" / "backcreek.out");
  const std::vector<std::string> exact = report_lines(dir / "option" / "backcreek.out");
  // The keyword gives the option's report; the option overrides the keyword.
  EXPECT_EQ(report_lines(dir / "keyword" / "keyword.out"), exact);
  EXPECT_EQ(report_lines(dir / "keyword-all" / "keyword.out"), plain);

  const std::string want = "         Small-sample n   54 (exact obs.); Morvelan " + program_version_text() + "; MGBT L-O    2000.0";
  ASSERT_EQ(exact.size(), plain.size() + 1);
  int added = 0;
  for (std::size_t i = 0, j = 0; i < exact.size(); ++i) {
    if (exact[i].find("Small-sample") != std::string::npos) {
      EXPECT_EQ(exact[i], want);
      // Under the three moment lines.
      EXPECT_EQ(exact[i - 1].rfind("         EMA w/Reg. Skew & EMA MSE(G)", 0), 0u) << exact[i - 1];
      ++added;
      continue;
    }
    // Every other line is there by default, with other moments and flows.
    EXPECT_EQ(exact[i].size(), plain[j].size()) << exact[i];
    ++j;
  }
  EXPECT_EQ(added, 1);
  for (const std::string& l : plain) EXPECT_EQ(l.find("Small-sample"), std::string::npos) << l;

  for (const char* d : {"default", "option"}) {
    SCOPED_TRACE(d);
    const bool on = std::string(d) == "option";
    const nlohmann::json doc = nlohmann::json::parse(read_file(dir / d / "backcreek.json"));
    const nlohmann::json& p = doc["provenance"];
    EXPECT_EQ(p["program_version"], program_version_text());
    EXPECT_EQ(p["ema_constants"], on ? "exact" : "all");
    EXPECT_EQ(p["small_sample_n"], on ? 54 : 84);
    EXPECT_EQ(p["low_outlier_method"], "multiple_grubbs_beck");
    EXPECT_NEAR(p["low_outlier_threshold"].get<double>(), 2000.0, 1e-9);
    EXPECT_EQ(doc["options"]["ema_constants"], on ? "exact" : "all");

    const std::vector<std::string> rows = lines_of(read_file(dir / d / "summary.tsv"));
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> head = fields_of(rows[0]), row = fields_of(rows[1]);
    ASSERT_EQ(head.size(), row.size());
    const std::vector<std::string> tail(head.end() - 6, head.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"program_version", "ema_constants", "small_sample_n",
                                              "low_outlier_method", "low_outlier_threshold", "ema_convergence"}));
    EXPECT_EQ(std::vector<std::string>(row.end() - 6, row.end() - 2),
              (std::vector<std::string>{program_version_text(), on ? "exact" : "all", on ? "54" : "84", "MGBT"}));
    EXPECT_NEAR(std::stod(row.end()[-2]), 2000.0, 1e-9);
    EXPECT_EQ(row.back(), "standard");
  }

  const RunOutput bad = run_in(dir, "--ema-constants some backcreek.spc");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--ema-constants: unknown value 'some' (all, exact)"), std::string::npos) << bad.err;
}

// The iteration taken to its fixed point (EMA_CONVERGENCE FIXED_POINT,
// --ema-convergence) in whole runs of Back Creek: its own report line, alone
// and under the constants' line, other moments; the JSON and the summary;
// the option over the keyword both ways.
TEST(EmaConvergenceOption, ReportLineJsonAndSummaryShowTheRuleAndTheOptionOverridesTheKeyword) {
  const fs::path dir = backcreek_folder("ema-convergence", "EMA_CONVERGENCE fixed_point");
  for (const char* d : {"default", "option", "both", "keyword", "keyword-standard"}) fs::create_directories(dir / d);
  ASSERT_EQ(run_in(dir, "--out-dir default backcreek.spc").status, 0);
  ASSERT_EQ(run_in(dir, "--out-dir option --json --summary option/summary.tsv --ema-convergence fixed_point"
                        " backcreek.spc")
                .status,
            0);
  ASSERT_EQ(run_in(dir, "--out-dir both --ema-constants exact --ema-convergence FIXED_POINT backcreek.spc").status, 0);
  ASSERT_EQ(run_in(dir, "--out-dir keyword --json keyword.spc").status, 0);
  ASSERT_EQ(run_in(dir, "--out-dir keyword-standard --ema-convergence standard keyword.spc").status, 0);

  const std::string want = "         EMA iterated to its fixed point (to rounding)";
  const std::vector<std::string> plain = report_lines(dir / "default" / "backcreek.out");
  const std::vector<std::string> on = report_lines(dir / "option" / "backcreek.out");
  const std::vector<std::string> both = report_lines(dir / "both" / "backcreek.out");
  EXPECT_EQ(report_lines(dir / "keyword" / "keyword.out"), on);
  EXPECT_EQ(report_lines(dir / "keyword-standard" / "keyword.out"), plain);
  ASSERT_EQ(on.size(), plain.size() + 1);
  ASSERT_EQ(both.size(), plain.size() + 2);
  std::size_t at = 0;
  for (std::size_t i = 0; i < on.size(); ++i)
    if (on[i] == want) at = i;
  ASSERT_GT(at, 0u);
  EXPECT_EQ(on[at - 1].rfind("         EMA w/Reg. Skew & EMA MSE(G)", 0), 0u) << on[at - 1];
  // Without it the lines are the default's; the at-site moments move.
  std::vector<std::string> without = on;
  without.erase(without.begin() + static_cast<std::ptrdiff_t>(at));
  EXPECT_NE(without, plain);
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(without[i].size(), plain[i].size()) << plain[i];
  for (const std::string& l : plain) EXPECT_EQ(l.find("fixed point"), std::string::npos) << l;
  // With the constants' line, under it.
  std::size_t both_at = 0;
  for (std::size_t i = 0; i < both.size(); ++i)
    if (both[i] == want) both_at = i;
  ASSERT_GT(both_at, 0u);
  EXPECT_EQ(both[both_at - 1].rfind("         Small-sample n   54 (exact obs.)", 0), 0u) << both[both_at - 1];

  for (const fs::path& json : {dir / "option" / "backcreek.json", dir / "keyword" / "keyword.json"}) {
    const nlohmann::json doc = nlohmann::json::parse(read_file(json));
    EXPECT_EQ(doc["provenance"]["ema_convergence"], "fixed_point");
    EXPECT_EQ(doc["options"]["ema_convergence"], "fixed_point");
    EXPECT_EQ(doc["provenance"]["ema_constants"], "all");
  }
  const std::vector<std::string> rows = lines_of(read_file(dir / "option" / "summary.tsv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(fields_of(rows[0]).back(), "ema_convergence");
  EXPECT_EQ(fields_of(rows[1]).back(), "fixed_point");

  const RunOutput bad = run_in(dir, "--ema-convergence tight backcreek.spc");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--ema-convergence: unknown value 'tight' (standard, fixed_point)"), std::string::npos)
      << bad.err;
}

}  // namespace
}  // namespace morvelan
