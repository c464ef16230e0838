// Large unattended runs of build/morvelan: a 30-station command file with
// faulty stations and a missing name under --keep-going, the same run with
// four stations at once, an output directory, the summary table against the
// reports, and one process per station started by xargs -P 4 into one
// directory.
#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

const fs::path& kSource = morvelan::test::kSourceDir;
const fs::path& kBinary = morvelan::test::kBinaryDir;
using morvelan::test::read_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

int sh(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The report's date line differs from run to run.
std::string without_date(const std::string& text) {
  static const std::regex date(R"(\n {34}[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} {6}\n)");
  return std::regex_replace(text, date, "\n<date>\n");
}

const char* const kExamples[] = {"plain", "historical", "zeroflow", "regional"};

// 30 names: 27 stations made from the examples, two faulty specification
// files (an unknown method code, a data file that does not exist) and a name
// that does not exist. Returns the command-file lines.
std::vector<std::string> make_study(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* ex : kExamples) fs::copy_file(kSource / "examples" / ex / (std::string(ex) + ".txt"), dir / (std::string(ex) + ".txt"));
  std::vector<std::string> names;
  for (int k = 0; k < 30; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "st%02d.spc", k);
    names.push_back(name);
    if (k == 17) continue;  // listed, never written
    const std::string ex = kExamples[k % 4];
    std::string spec = read_file(kSource / "examples" / ex / (ex + ".spc"));
    spec = "STATION  Study station " + std::to_string(k) + "\n" + spec.substr(spec.find('\n') + 1);
    if (k == 5) spec += "A_S_SKEW_OPT XXXX\n";
    if (k == 11) spec += "I no-such-file.txt\n";
    std::ofstream(dir / name) << spec;
  }
  std::ofstream cmd(dir / "study.cmd");
  for (const std::string& n : names) cmd << n << "\n";
  return names;
}

struct RunOutput {
  int status = -1;
  std::string out, err;
};

RunOutput run_in(const fs::path& dir, const std::string& args) {
  RunOutput r;
  r.status = sh("cd '" + dir.string() + "' && '" + (kBinary / "morvelan").string() + "' " + args +
                " > stdout.txt 2> stderr.txt < /dev/null");
  r.out = read_file(dir / "stdout.txt");
  r.err = read_file(dir / "stderr.txt");
  return r;
}

// Every file of a directory except the run's own captures, by name.
std::map<std::string, std::string> outputs(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (e.is_regular_file() && n != "stdout.txt" && n != "stderr.txt") files[n] = without_date(read_file(e.path()));
  }
  return files;
}

TEST(Batch, KeepGoingRunsEveryStationAndTheSummaryListsThemInOrder) {
  const fs::path dir = kBinary / "e2e-work" / "study-serial";
  const std::vector<std::string> names = make_study(dir);
  const RunOutput r = run_in(dir, "--keep-going --jobs 1 --summary summary.tsv study.cmd");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("Enter SPECIFICATION"), std::string::npos) << "no prompt";
  int reports = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".out" || ext == ".csv") {
      EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
    }
    reports += ext == ".out";
  }
  EXPECT_EQ(reports, 27);
  for (const char* gone : {"st05.out", "st11.out", "st11.csv", "st17.out"}) EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  EXPECT_NE(r.out.find("Processed  27 specification files"), std::string::npos);
  EXPECT_NE(r.err.find("30 stations: 27 ok, 3 failed (st05.spc, st11.spc, st17.spc)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("st01.spc: wrote st01.out, st01.csv"), std::string::npos) << r.err;

  const std::vector<std::string> rows = lines_of(read_file(dir / "summary.tsv"));
  ASSERT_EQ(rows.size(), 31u);
  const std::vector<std::string> header = split(rows[0], '\t');
  ASSERT_EQ(header.size(), 74u);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::vector<std::string> f = split(rows[k + 1], '\t');
    ASSERT_EQ(f.size(), header.size()) << rows[k + 1];
    EXPECT_EQ(f[0], names[k]);
    const bool bad = k == 5 || k == 11 || k == 17;
    EXPECT_EQ(f[1] == "ok", !bad) << f[1];
  }
  EXPECT_NE(rows[6].find("A_S_SKEW_OPT"), std::string::npos) << rows[6];
  EXPECT_NE(rows[18].find("File does not exist"), std::string::npos) << rows[18];
}

// Every column of the summary, found by its header name, is the value of
// the station's JSON document: counts, moments, MSEs, quantiles (the same
// doubles), the texts, and an empty field where the document has null.
TEST(Batch, SummaryColumnsAreTheJsonDocumentsByTheirHeaders) {
  using nlohmann::json;
  const fs::path dir = kBinary / "e2e-work" / "study-columns";
  make_study(dir);
  ASSERT_EQ(run_in(dir, "--keep-going --json --summary summary.tsv study.cmd").status, 1);
  const std::vector<std::string> rows = lines_of(read_file(dir / "summary.tsv"));
  const std::vector<std::string> header = split(rows[0], '\t');
  std::map<std::string, std::size_t> col;
  for (std::size_t i = 0; i < header.size(); ++i) EXPECT_TRUE(col.emplace(header[i], i).second) << header[i];
  const auto number = [](const std::string& field, const json& want, const std::string& what) {
    if (want.is_null()) {
      EXPECT_EQ(field, "") << what;
    } else {
      ASSERT_FALSE(field.empty()) << what;
      EXPECT_EQ(std::stod(field), want.get<double>()) << what;
    }
  };
  int checked = 0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const std::vector<std::string> f = split(rows[k], '\t');
    ASSERT_EQ(f.size(), header.size()) << rows[k];
    const auto at = [&](const std::string& name) { return f.at(col.at(name)); };
    if (at("status") != "ok") {
      for (const char* name : {"systematic", "mean", "q_0.01", "station", "site_no", "skew_option"})
        EXPECT_EQ(at(name), "") << name;
      continue;
    }
    const std::string stem = at("spec_file").substr(0, at("spec_file").find('.'));
    const json d = json::parse(read_file(dir / (stem + ".json")));
    SCOPED_TRACE(stem);
    EXPECT_EQ(at("warnings"), std::to_string(d["warnings"].size()));
    for (const char* key : {"systematic", "historic"}) EXPECT_EQ(at(key), std::to_string(d["counts"][key].get<int>()));
    EXPECT_EQ(at("low_outliers"), std::to_string(d["low_outliers"]["count"].get<int>()));
    const json& m = d["moments"];
    number(at("mean"), m["final"]["mean"], "mean");
    number(at("sd"), m["final"]["sd"], "sd");
    number(at("skew"), m["final"]["skew"], "skew");
    number(at("at_site_skew"), m["at_site"]["skew"], "at_site_skew");
    number(at("at_site_skew_mse"), m["mse"]["ema_at_site"], "at_site_skew_mse");
    number(at("regional_skew"), d["options"]["genskew"], "regional_skew");
    number(at("regional_skew_mse"), m["mse"]["regional"], "regional_skew_mse");
    number(at("b17b_at_site_skew_mse"), m["mse"]["b17b_at_site"], "b17b_at_site_skew_mse");
    for (const json& row : d["frequency"]) {
      // The labels are the probabilities to four decimals ("0.6667", "0.01").
      char label[16];
      std::snprintf(label, sizeof label, "%.4f", row["aep"].get<double>());
      std::string a = label;
      while (a.back() == '0') a.pop_back();
      number(at("q_" + a), row["estimate"], "q_" + a);
      number(at("ci_low_" + a), row["ci_low"], "ci_low_" + a);
      number(at("ci_high_" + a), row["ci_high"], "ci_high_" + a);
    }
    const json& t = d["trend"];
    number(at("mann_kendall_p"), t.is_null() ? t : t["mann_kendall"]["p_value"], "mann_kendall_p");
    number(at("sen_slope"), t.is_null() ? t : t["sen_slope"], "sen_slope");
    number(at("pettitt_p"), t.is_null() ? t : t["pettitt"]["p_value"], "pettitt_p");
    number(at("pettitt_year"), t.is_null() ? t : t["pettitt"]["year"], "pettitt_year");
    EXPECT_EQ(at("station"), d["station"]["name"]);
    EXPECT_EQ(at("site_no"), "");  // no SITE_NO line
    EXPECT_EQ(at("skew_option"), d["options"]["skew_option"]);
    EXPECT_EQ(at("record_flags"), "");
    ++checked;
  }
  EXPECT_EQ(checked, 27);
}

// A STATION line cut at column 80 inside a UTF-8 character (an e acute in
// columns 80-81): the report keeps the line's bytes; the JSON document, the
// summary (and the plot, whose titles take the same text) end the name
// before the broken character, and a
// byte that is no UTF-8 elsewhere becomes U+FFFD, never a Latin-1 letter.
TEST(Names, CutInsideACharacterAtColumn80) {
  const fs::path dir = kBinary / "e2e-work" / "cut-name";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kSource / "examples" / "plain" / "plain.txt", dir / "plain.txt");
  const std::string name = "Rivi\xE8re " + std::string(60, 'x') + "Caf\xC3\xA9";  // 71 bytes, then 2 of the e acute
  std::string spec = read_file(kSource / "examples" / "plain" / "plain.spc");
  spec = "STATION " + name + "\n" + spec.substr(spec.find('\n') + 1);
  std::ofstream(dir / "cut.spc") << spec;
  ASSERT_EQ(run_in(dir, "--json --summary s.tsv cut.spc").status, 0);
  const std::string kept = name.substr(0, 72);  // columns 9-80
  ASSERT_EQ(kept.back(), '\xC3');
  EXPECT_NE(read_file(dir / "cut.out").find("     " + kept + "    \n"), std::string::npos);  // (5x,a80)
  const std::string shown = "Rivi\xEF\xBF\xBDre " + std::string(60, 'x') + "Caf";
  const nlohmann::json d = nlohmann::json::parse(read_file(dir / "cut.json"));
  EXPECT_EQ(d["station"]["name"], shown);
  EXPECT_NE(read_file(dir / "s.tsv").find("\t" + shown + "\t"), std::string::npos);
}

// Each frequency estimate and limit of the summary, printed as the report
// prints it (F13.2), is the report's figure; the moments print as F10.6.
TEST(Batch, SummaryNumbersAreTheReportsUnrounded) {
  const fs::path dir = kBinary / "e2e-work" / "study-summary";
  make_study(dir);
  ASSERT_EQ(run_in(dir, "--keep-going --summary summary.tsv study.cmd").status, 1);
  const std::vector<std::string> rows = lines_of(read_file(dir / "summary.tsv"));
  const std::vector<std::string> header = split(rows[0], '\t');
  int checked = 0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const std::vector<std::string> f = split(rows[k], '\t');
    if (f[1] != "ok") continue;
    const std::string stem = f[0].substr(0, f[0].find('.'));
    const std::vector<std::string> report = lines_of(read_file(dir / (stem + ".out")));
    std::vector<std::string> freq;
    for (const std::string& l : report)
      if (l.rfind("EMA-Q ", 0) == 0) freq.push_back(l);
    ASSERT_EQ(freq.size(), 15u);
    for (int i = 0; i < 15; ++i) {
      // Columns of a row: estimate at 13..25, limits at 52..64 and 65..77.
      const std::size_t col = 15 + 3 * static_cast<std::size_t>(i);
      char got[64];
      std::snprintf(got, sizeof got, "%13.2f%13.2f", std::stod(f[col + 1]), std::stod(f[col + 2]));
      std::snprintf(got + 26, sizeof got - 26, "%13.2f", std::stod(f[col]));
      EXPECT_EQ(freq[static_cast<std::size_t>(i)].substr(51, 26), std::string(got, 26)) << stem << " row " << i;
      EXPECT_EQ(freq[static_cast<std::size_t>(i)].substr(12, 13), std::string(got + 26)) << stem << " row " << i;
    }
    for (const std::string& l : report) {
      if (l.rfind("         EMA w/Reg. Skew & EMA MSE(G)", 0) != 0) continue;
      char m[64];
      std::snprintf(m, sizeof m, "%10.6f%10.6f%10.6f", std::stod(f[7]), std::stod(f[8]), std::stod(f[9]));
      EXPECT_EQ(l.substr(44, 30), m) << stem;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 27);
}

// Four stations at once: the same console, files, names and summary as the
// serial run.
TEST(Batch, FourJobsGiveTheSerialRunsBytes) {
  const fs::path serial = kBinary / "e2e-work" / "study-jobs1";
  const fs::path parallel = kBinary / "e2e-work" / "study-jobs4";
  make_study(serial);
  make_study(parallel);
  // A report name already taken, so that numbered names are exercised.
  for (const fs::path& d : {serial, parallel}) std::ofstream(d / "st03.out") << "kept";
  const RunOutput a = run_in(serial, "--keep-going --jobs 1 --summary summary.tsv study.cmd");
  const RunOutput b = run_in(parallel, "--keep-going --jobs 4 --summary summary.tsv study.cmd");
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.out, b.out);
  const auto fa = outputs(serial), fb = outputs(parallel);
  ASSERT_EQ(fa.size(), fb.size());
  for (const auto& [name, text] : fa) {
    ASSERT_TRUE(fb.count(name)) << name;
    EXPECT_EQ(text, fb.at(name)) << name;
  }
  EXPECT_EQ(read_file(serial / "st03.out"), "kept");
  EXPECT_TRUE(fs::exists(serial / "st031.out"));
}

// Without --keep-going the first failure ends the run, at any --jobs: no
// station after it leaves a file.
TEST(Batch, WithoutKeepGoingTheFirstFailureEndsTheRunAtAnyJobs) {
  for (const char* jobs : {"1", "4"}) {
    const fs::path dir = kBinary / "e2e-work" / (std::string("study-stop") + jobs);
    make_study(dir);
    const RunOutput r = run_in(dir, std::string("--jobs ") + jobs + " study.cmd");
    EXPECT_EQ(r.status, 1) << jobs;
    for (int k = 0; k < 30; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "st%02d.out", k);
      EXPECT_EQ(fs::exists(dir / name), k < 5) << jobs << " " << name;
    }
    EXPECT_EQ(r.out.find("Processed"), std::string::npos);
  }
}

// Outputs in another directory: the inputs' directory gains nothing.
TEST(Batch, OutDirTakesEveryOutput) {
  const fs::path dir = kBinary / "e2e-work" / "study-outdir";
  make_study(dir);
  std::vector<std::string> before;
  for (const auto& e : fs::directory_iterator(dir)) before.push_back(e.path().filename().string());
  const RunOutput r = run_in(dir, "--keep-going --out-dir ../study-outdir-results study.cmd");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> after;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n != "stdout.txt" && n != "stderr.txt") after.push_back(n);
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
  const fs::path results = kBinary / "e2e-work" / "study-outdir-results";
  EXPECT_TRUE(fs::exists(results / "st00.out"));
  EXPECT_TRUE(fs::exists(results / "st01.csv"));
  EXPECT_NE(r.err.find("st00.spc: wrote ../study-outdir-results/st00.out"), std::string::npos) << r.err;
  fs::remove_all(results);
}

// One process per station, four at a time, into one output directory: the
// same files as a serial run, nothing clobbered.
TEST(Batch, XargsProcessesShareAnOutputDirectory) {
  const fs::path dir = kBinary / "e2e-work" / "study-xargs";
  make_study(dir);
  fs::remove_all(dir / "par");
  fs::remove_all(dir / "ser");
  // Good stations only, each listed twice so that numbered names race.
  std::ofstream list(dir / "list.txt");
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 30; ++k) {
      if (k == 5 || k == 11 || k == 17) continue;
      char name[32];
      std::snprintf(name, sizeof name, "st%02d.spc", k);
      list << name << "\n";
    }
  }
  list.close();
  const std::string bin = (kBinary / "morvelan").string();
  ASSERT_EQ(sh("cd '" + dir.string() + "' && xargs -P 4 -n 1 '" + bin + "' --out-dir par < list.txt > /dev/null 2>&1"), 0);
  ASSERT_EQ(sh("cd '" + dir.string() + "' && xargs -P 1 -n 1 '" + bin + "' --out-dir ser < list.txt > /dev/null 2>&1"), 0);
  const auto p = outputs(dir / "par"), s = outputs(dir / "ser");
  ASSERT_EQ(p.size(), s.size());
  for (const auto& [name, text] : s) {
    ASSERT_TRUE(p.count(name)) << name;
    EXPECT_EQ(text, p.at(name)) << name;
  }
}

}  // namespace

namespace {

// --plot: one file per format next to the report, under the report's
// number on a rerun (one number for the station's set), and the same bytes
// each time.
TEST(Plots, EveryFormatNextToTheReportNeverOverwritten) {
  const fs::path dir = kBinary / "e2e-work" / "plots";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"historical.spc", "historical.txt"})
    fs::copy_file(kSource / "examples" / "historical" / f, dir / f);
  ASSERT_EQ(run_in(dir, "--plot svg,png,pdf historical.spc").status, 0);
  ASSERT_EQ(run_in(dir, "--plot PNG --json historical.spc").status, 0);
  // The JSON file takes the number of its report, though no JSON file was
  // there before.
  EXPECT_NE(read_file(dir / "historical1.json").find("\"schema\": "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "historical.json"));
  for (const char* f : {"historical.svg", "historical.png", "historical.pdf", "historical1.png"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  EXPECT_FALSE(fs::exists(dir / "historical1.svg"));
  EXPECT_EQ(read_file(dir / "historical.png"), read_file(dir / "historical1.png"));
  EXPECT_EQ(read_file(dir / "historical.png").substr(1, 3), "PNG");
  EXPECT_EQ(read_file(dir / "historical.pdf").substr(0, 5), "%PDF-");
  EXPECT_NE(read_file(dir / "historical.svg").find("<svg"), std::string::npos);
  const RunOutput bad = run_in(dir, "--plot gif historical.spc");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("gif"), std::string::npos);
}

}  // namespace

namespace {

// A station whose fit gives values that are not numbers keeps its report,
// says so, and ends with status 1.
TEST(NonFinite, ReportKeptAndStatusOne) {
  const fs::path dir = kBinary / "e2e-work" / "nonfinite";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kSource / "examples" / "plain" / "plain.txt", dir / "plain.txt");
  std::string spec = read_file(kSource / "examples" / "plain" / "plain.spc");
  spec.replace(spec.find("GENSKEW -0.1"), 12, "GENSKEW 1e308");
  std::ofstream(dir / "plain.spc") << spec;
  const RunOutput r = run_in(dir, "plain.spc");
  EXPECT_EQ(r.status, 1);
  EXPECT_GT(fs::file_size(dir / "plain.out"), 1000u);
  EXPECT_NE(r.out.find("likely cause: GENSKEW"), std::string::npos);
  EXPECT_EQ(r.out.find("Normal Termination"), std::string::npos);
}

}  // namespace

namespace {

// Standard input that is a pipe with nothing to read (a job scheduler's
// input) never holds the program at a prompt: the prompt ends the run as at
// the end of the input. (timeout would end a blocked run with status 124.)
TEST(Unattended, PromptOnAnIdlePipeDoesNotWait) {
  const fs::path dir = kBinary / "e2e-work" / "idle-stdin";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "run.cmd") << "missing.spc\n";
  // The writer of the idle pipe holds no descriptor of the test's own
  // output (ctest would wait for it) and is ended once the run is over.
  const std::string cmd = "cd '" + dir.string() + "' && timeout 20 bash -c 'exec 3< <(exec sleep 30 2>/dev/null); " +
                          "writer=$!; \"" + (kBinary / "morvelan").string() +
                          "\" run.cmd <&3 > stdout.txt 2> stderr.txt; status=$?; kill $writer; exit $status'";
  EXPECT_EQ(sh(cmd), 1);
  const std::string out = read_file(dir / "stdout.txt");
  EXPECT_NE(out.find("End of console input while waiting for a file name"), std::string::npos) << out;
}

}  // namespace
