// The written station files read back by the program's own readers, and
// the rule that no existing file is ever overwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "input/data_file.h"
#include "input/station_spec.h"
#include "support/computation.h"
#include "support/run_stop.h"
#include "support/text.h"
#include "input/nwis_writer.h"
#include "nwis_fixture.h"

namespace morvelan::nwis {
namespace {

namespace fs = std::filesystem;
using test::Peak;

// Every test builds its stations with sample(), then either renders them to text in memory or lets
// write_import place them in a temporary folder. The first two tests work on the strings from
// spc_text and txt_text: one passes them through the specification and data readers, the other
// examines them line by line. The other three inspect the folder, with read() for contents and
// listing() for names. No state is shared between tests, and a second station gets its own site_no
// so that its file names differ.
std::string read(const fs::path& p) {
  // Binary mode keeps line ends as they are on disk, so the comparisons below hold for the exact
  // bytes. A file that cannot be opened gives an empty string.
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Directory iteration has no fixed order; the set makes two listings comparable. Subfolders are
// named but not entered.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A station with a historical statement, a code-4 and a code-8 peak, a zero
// flow and a regional skew, so that every kind of line is written.
ImportedStation sample() {
  // The expected values below rest on these six rows: their years, codes and flows fix the
  // records, the threshold spans and the flag years. A change here must be carried through the
  // tests.
  std::vector<Peak> peaks = {{"1950-03-01", "4000", "", ""},  {"1951-03-01", "250", "4", ""},
                             {"1952-03-01", "0", "", ""},     {"1953-03-01", "9100", "2,5,8", ""},
                             {"1954-10-02", "12000", "", "1900"}, {"1956-03-01", "5000.5", "", ""}};
  ImportOptions o;
  // Neither -0.1 nor 0.55 is exact in binary, so the exact comparisons after reading show that the
  // written digits give back the same double.
  o.genskew = -0.1;
  o.skewsd = 0.55;
  o.skewopt = "WEIGHTED";
  o.lomethod = "GBT";
  o.csv = true;
  return test::import_one(peaks, o);
}

TEST(Writer, TheReadersOfTheProgramSeeTheImportedStation) {
  const ImportedStation st = sample();
  std::ostringstream console;
  Computation ctx{&console};

  // Specification file: every keyword line as imported.
  const std::string spc_name = "01234500.spc";
  StationSpec spec;
  reset_station_spec(spec);
  std::istringstream spc(spc_text(st, "01234500.txt"));
  SpecCodes codes;
  // Reading fills both spec and codes; finish_spec then needs those codes, so the order is fixed.
  read_spec_file(ctx, spc, spc_name, spec, {}, nullptr, &codes);
  finish_spec(ctx, spc_name, codes, spec);
  EXPECT_EQ(std::string(rtrim(spec.data_file)), "01234500.txt");
  const std::string name = "USGS 01234500 EXAMPLE CREEK NEAR TESTVILLE, XX";
  EXPECT_EQ(spec.station, name);
  // The name has 46 characters, so the centred column is (80 - 46) / 2 = 17.
  EXPECT_EQ(spec.station_column, static_cast<int>((80 - name.size()) / 2));
  EXPECT_EQ(spec.site_no, "01234500");
  // The peak of 1953 (codes 2,5,8) is regulated and estimated.
  EXPECT_EQ(spec.record_flags, (std::vector<RecordFlagSpan>{{RecordFlag::regulation, 1953, 1953},
                                                             {RecordFlag::estimate, 1953, 1953}}));
  EXPECT_EQ(spec.begyear, 1900);
  EXPECT_EQ(spec.endyear, 1956);
  // The peak of 1954-10-02 is water year 1955's, the highest since 1900:
  // 1900-1949 and 1954 (no row) lie below 12000; 1950-1953 and 1955-1956
  // are systematic.
  ASSERT_EQ(spec.thresholds.size(), 4u);
  const ThresholdSpec want[] = {
      {1900, 1949, 12000, 1e20}, {1950, 1953, 0, 1e20}, {1954, 1954, 12000, 1e20}, {1955, 1956, 0, 1e20}};
  // The size assertion above ends the test on a mismatch, which keeps this index within the
  // vector.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(spec.thresholds[i].tyr_beg, want[i].tyr_beg) << i;
    EXPECT_EQ(spec.thresholds[i].tyr_end, want[i].tyr_end) << i;
    EXPECT_EQ(spec.thresholds[i].tl_in, want[i].tl_in) << i;
    EXPECT_EQ(spec.thresholds[i].tu_in, want[i].tu_in) << i;
  }
  EXPECT_EQ(spec.genskew, -0.1);
  EXPECT_EQ(spec.skewsd, 0.55);
  EXPECT_EQ(spec.skew_option, WeightOption::weighted);
  EXPECT_EQ(spec.low_outlier_method, LowOutlierMethod::grubbs_beck);
  EXPECT_TRUE(spec.csv);
  EXPECT_TRUE(console.str().empty()) << console.str();

  // Data file: one record per water year, bounds as imported; the comment
  // block and the trailing comments of the Q lines are not read.
  std::vector<DataRecord> records;
  std::istringstream txt(txt_text(st));
  read_data_file(ctx, txt, "01234500.txt", records);
  ASSERT_EQ(records.size(), 6u);
  // Code 4 turns 250 into the interval 0 to 250, and code 8 turns 9100 into 9100 to 1e20. The
  // others, the zero flow included, have equal bounds.
  const DataRecord rec[] = {{1950, 4000, 4000}, {1951, 0, 250},     {1952, 0, 0},
                            {1953, 9100, 1e20}, {1955, 12000, 12000}, {1956, 5000.5, 5000.5}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(records[i].wy_in, rec[i].wy_in) << i;
    EXPECT_EQ(records[i].ql_in, rec[i].ql_in) << i;
    EXPECT_EQ(records[i].qu_in, rec[i].qu_in) << i;
  }
}

TEST(Writer, CommentLinesCannotBeTakenForKeywords) {
  const ImportedStation st = sample();
  std::istringstream txt(txt_text(st));
  int q = 0, comments = 0;
  for (std::string line; std::getline(txt, line);) {
    // The blank after Q matters: without it the first test would also match QINT and any other
    // word starting with Q.
    if (line.rfind("Q ", 0) == 0 || line.rfind("QINT ", 0) == 0) {
      ++q;
      continue;
    }
    ++comments;
    // An empty line fails here too, since line[0] of an empty string is the null character.
    EXPECT_EQ(line[0], '#') << line;
  }
  EXPECT_EQ(q, 6);
  EXPECT_GT(comments, static_cast<int>(st.decisions.size()));
  std::istringstream spc(spc_text(st, "x.txt"));
  for (std::string line; std::getline(spc, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line[0] == '#') continue;
    // With no blank in the line, find gives npos and the whole line is the key, so a keyword
    // without a value is checked as well.
    const std::string key = line.substr(0, line.find(' '));
    EXPECT_TRUE((std::set<std::string>{"STATION", "I", "BEGYEAR", "ENDYEAR", "THRESHOLD", "GENSKEW", "SKEWSD",
                                       "SKEWOPT", "LOMETHOD", "CSV", "SITE_NO", "RECORD_FLAG"})
                    .count(key))
        << line;
  }
}

TEST(Writer, ExistingFilesAreNeverOverwritten) {
  const ImportedStation st = sample();
  test::TempDir dir;
  {
    // Each temporary stream closes at the end of its statement, so the contents are on disk before
    // write_import runs.
    std::ofstream(dir / "01234500.spc") << "mine\n";
    std::ofstream(dir / "012345001.txt") << "mine too\n";
    std::ofstream(dir / "SITES.cmd") << "old\n";
  }
  const WrittenImport w = write_import(dir.path().string(), {st});
  ASSERT_EQ(w.stations.size(), 1u);
  // 01234500.spc is taken, and 012345001.txt: the pair is 012345002.
  EXPECT_EQ(w.stations[0].spc, "012345002.spc");
  EXPECT_EQ(w.stations[0].txt, "012345002.txt");
  EXPECT_EQ(w.cmd, "SITES1.cmd");
  EXPECT_EQ(read(dir.path() / "01234500.spc"), "mine\n");
  EXPECT_EQ(read(dir.path() / "012345001.txt"), "mine too\n");
  EXPECT_EQ(read(dir.path() / "SITES.cmd"), "old\n");
  EXPECT_NE(read(dir.path() / "012345002.spc").find("\nI 012345002.txt\n"), std::string::npos);
  EXPECT_EQ(read(dir.path() / "SITES1.cmd"), "012345002.spc\n");
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"01234500.spc", "012345001.txt", "SITES.cmd",
                                                         "012345002.spc", "012345002.txt", "SITES1.cmd"}));
}

TEST(Writer, WhenNoNameIsFreeNothingIsWritten) {
  ImportedStation a = sample();
  ImportedStation b = sample();
  b.site_no = "07777777";
  test::TempDir dir;
  // k = 0 gives the plain name and 1 to 9 the suffixed ones, so ten .spc names are taken. The .txt
  // names stay free: one taken half is enough to rule out a pair.
  for (int k = 0; k <= 9; ++k)
    std::ofstream(dir / ("07777777" + (k ? std::to_string(k) : std::string()) + ".spc")) << "taken\n";
  const auto before = listing(dir.path());
  // The blocked station comes second, so the failure arises with another station already handled.
  EXPECT_THROW(write_import(dir.path().string(), {a, b}), RunStop);
  // The first station's files, already placed, are gone again; no
  // temporary file is left.
  EXPECT_EQ(listing(dir.path()), before);
}

TEST(Writer, SeveralStationsAndTheCommandFile) {
  ImportedStation a = sample();
  ImportedStation b = sample();
  b.site_no = "07777777";
  test::TempDir dir;
  // Neither folder level exists yet, so the parent has to be made too.
  const std::string out = (dir.path() / "new" / "sub").string();  // created
  const WrittenImport w = write_import(out, {a, b});
  EXPECT_EQ(w.cmd, "SITES.cmd");
  // The command file lists the stations in the order they were passed.
  EXPECT_EQ(read(fs::path(out) / "SITES.cmd"), "01234500.spc\n07777777.spc\n");
  EXPECT_EQ(listing(out), (std::set<std::string>{"01234500.spc", "01234500.txt", "07777777.spc", "07777777.txt",
                                                 "SITES.cmd"}));
}

}  // namespace
}  // namespace morvelan::nwis
