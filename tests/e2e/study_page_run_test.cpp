// build/morvelan --html: the page of a batch is the C++ API's page of the
// same stations byte for byte, whatever --jobs is, with links into
// --out-dir; a page name that exists stops the run before any station; a
// batch that stops keeps the page of the stations before the stop.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "morvelan/morvelan.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

using morvelan::test::kBinaryDir;
using morvelan::test::kSourceDir;
using morvelan::test::read_file;

const char* const kExamples[] = {"plain", "historical", "zeroflow", "regional"};

int sh(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/morvelan-page-run-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    path = tmpl;
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// The four examples with a station whose data file is missing third and a
// name that does not exist fifth; returns the command-file lines.
std::vector<std::string> make_batch(const fs::path& dir) {
  std::vector<std::string> names;
  for (const char* ex : kExamples) {
    for (const char* ext : {".spc", ".txt"})
      fs::copy_file(kSourceDir / "examples" / ex / (std::string(ex) + ext), dir / (std::string(ex) + ext));
    names.push_back(std::string(ex) + ".spc");
  }
  std::ofstream(dir / "nodata.spc") << "STATION  No data here\nI nodata.txt\nBEGYEAR 1950\nENDYEAR 1990\n";
  names.insert(names.begin() + 2, "nodata.spc");
  names.insert(names.begin() + 4, "absent.spc");
  std::ofstream cmd(dir / "batch.cmd");
  for (const std::string& n : names) cmd << n << '\n';
  return names;
}

std::string run(const fs::path& dir, const std::string& args) {
  const int status = sh("cd '" + dir.string() + "' && '" + (kBinaryDir / "morvelan").string() + "' " + args +
                        " > stdout.txt 2> stderr.txt < /dev/null");
  return std::to_string(status) + "\n" + read_file(dir / "stderr.txt");
}

// The message the program gave a failed station on standard error.
std::string failure_of(const std::string& err, const std::string& name) {
  const std::string head = "morvelan: " + name + ": failed: ";
  const std::size_t at = err.find(head);
  if (at == std::string::npos) return {};
  const std::size_t b = at + head.size();
  return err.substr(b, err.find('\n', b) - b);
}

TEST(StudyPageRun, ProgramPageIsTheApisPageForEveryJobs) {
  TempDir one, four;
  const std::vector<std::string> names = make_batch(one.path);
  make_batch(four.path);
  const std::string args = "--keep-going --json --plot svg --out-dir out --html study.html batch.cmd";
  const std::string a = run(one.path, "--jobs 1 " + args);
  const std::string b = run(four.path, "--jobs 4 " + args);
  ASSERT_EQ(a.substr(0, 2), "1\n") << a;
  // Standard error names the working directory where a file was looked for.
  const auto in_dir = [](std::string text, const fs::path& dir) {
    for (std::size_t at; (at = text.find(dir.string())) != std::string::npos;) text.replace(at, dir.string().size(), "DIR");
    return text;
  };
  EXPECT_EQ(in_dir(a, one.path), in_dir(b, four.path));
  const std::string page = read_file(one.path / "study.html");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page, read_file(four.path / "study.html"));

  // The same stations through the API, from the station's folder; the
  // failures with the program's messages and names.
  const fs::path here = fs::current_path();
  fs::current_path(one.path);
  std::vector<morvelan::StationResult> results;
  results.reserve(names.size());
  std::vector<morvelan::StudyStation> stations;
  for (const std::string& n : names) {
    morvelan::StudyStation s;
    s.name = n;
    const std::string stem = n.substr(0, n.find('.'));
    try {
      results.push_back(morvelan::analyse_station(morvelan::read_station(n)));
      s.result = &results.back();
      s.files = {"out/" + stem + ".out"};
      if (results.back().spec.csv) s.files.push_back("out/" + stem + ".csv");
      s.files.push_back("out/" + stem + ".json");
      s.files.push_back("out/" + stem + ".svg");
    } catch (const morvelan::Error& e) {
      s.error = failure_of(a, n);
      EXPECT_FALSE(s.error.empty()) << n;
      if (n == "nodata.spc") s.station = "No data here";
    }
    stations.push_back(s);
  }
  fs::current_path(here);
  EXPECT_EQ(page, morvelan::study_page_html(stations, "Flood-frequency study: batch.cmd"));
  for (const char* f : {"out/plain.out", "out/historical.csv", "out/regional.json", "out/zeroflow.svg"})
    EXPECT_NE(page.find("href=\"" + std::string(f) + "\""), std::string::npos) << f;
}

TEST(StudyPageRun, AnExistingPageStopsTheRunAndAStoppedBatchKeepsItsRows) {
  TempDir dir;
  make_batch(dir.path);
  std::ofstream(dir.path / "taken.html") << "kept";
  const std::string taken = run(dir.path, "--html taken.html batch.cmd");
  EXPECT_EQ(taken.substr(0, 2), "1\n") << taken;
  EXPECT_NE(taken.find("cannot create the study page taken.html: it exists already (it is never replaced)"),
            std::string::npos)
      << taken;
  EXPECT_EQ(read_file(dir.path / "taken.html"), "kept");
  EXPECT_FALSE(fs::exists(dir.path / "plain.out")) << "no station is run";

  // Without --keep-going the third station ends the run: the page holds
  // the two before it and the failure.
  const std::string stopped = run(dir.path, "--html stopped.html batch.cmd");
  EXPECT_EQ(stopped.substr(0, 2), "1\n") << stopped;
  const std::string page = read_file(dir.path / "stopped.html");
  EXPECT_NE(page.find("3 stations in the order of the input: 2 analysed, 1 failed."), std::string::npos);
  EXPECT_NE(page.find("id=\"r3\""), std::string::npos);
  EXPECT_EQ(page.find("id=\"r4\""), std::string::npos);
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

}  // namespace
