// Whole runs: build/morvelan-import on the two real NWIS files of
// tests/nwis/data, then build/morvelan on the written command file. The
// expectations come from reading the files by hand: Wabash (116 rows, water
// years 1901-2019 without 1903, 1905, 1906; 1913 "highest since 1828");
// Patuxent (20 rows, one per water year 2000-2019; 2002 coded 2,5,8).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Both roots are macros that the build has to define. Test data is read below the first; the
// programs under test and the scratch directories lie below the second.
const fs::path kSource = MORVELAN_SOURCE_DIR;
const fs::path kBinary = MORVELAN_BINARY_DIR;

// A file that cannot be opened gives an empty vector, the same as an empty file, so a missing
// output shows up in the caller's comparison and not here.
std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// A path in single quotes for the shell.
std::string quoted(const fs::path& p) {
  // Spaces and dollar signs reach the program unchanged inside single quotes. The path itself must
  // hold no single quote, which would end the quoting.
  std::string s(1, '\'');
  s += p.string();
  s += '\'';
  return s;
}

int sh(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so it has to be decoded before a
  // comparison with 0 or 1. A shell that did not exit normally gives -1, which no test expects.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Empties the directory first, so that output of an earlier run cannot satisfy a check and
// copy_file, which throws when its target exists, can run again. Each test uses its own tag and so
// cannot delete another's files.
fs::path fresh(const std::string& tag) {
  const fs::path dir = kBinary / "nwis-work" / tag;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Imports `rdb` (copied into `dir`) into dir/out with `options`, then runs
// morvelan on the command file inside dir/out. Returns the import's status.
int import_and_run(const fs::path& dir, const std::string& rdb, const std::string& options = "") {
  // The importer is given the bare file name from inside `dir`, which is why the warnings and
  // errors checked later start with that name and no path.
  fs::copy_file(kSource / "tests" / "nwis" / "data" / rdb, dir / rdb);
  // `options` goes in unquoted, so the shell splits it into separate arguments.
  const int rc = sh("cd '" + dir.string() + "' && '" + (kBinary / "morvelan-import").string() + "' --out-dir out " +
                    options + " " + rdb + " > import.out 2> import.err");
  // Without a successful import there may be no command file, so the second program is not started
  // and the caller's ASSERT reports the status.
  if (rc != 0) return rc;
  // Runs inside out, where SITES.cmd is found by its bare name. With /dev/null as input the
  // program cannot wait for an answer. A failure here is recorded by EXPECT, but the value
  // returned is still the import's 0.
  EXPECT_EQ(sh("cd '" + (dir / "out").string() + "' && '" + (kBinary / "morvelan").string() +
               "' SITES.cmd > console.txt 2>&1 < /dev/null"),
            0);
  return rc;
}

// Keeps file order, so comparing the result with a whole list also checks the number and order of
// the lines. The prefix needs its trailing space where keywords share a start: "Q " leaves out
// QINT lines.
std::vector<std::string> starting_with(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// The report line of a labelled count, e.g. " Systematic Peaks ... 116".
bool has_count(const std::vector<std::string>& report, const std::string& label, int value) {
  // The whole line has to match: a count of 116 is not found in 1160, nor the label "Systematic
  // Peaks" behind other words. The label is spliced into the pattern, so it must hold no regex
  // operators.
  const std::regex re("^ +" + label + " +" + std::to_string(value) + "$");
  for (const std::string& l : report)
    if (std::regex_match(l, re)) return true;
  return false;
}

// The row of a year in the report's EMA representation of the data.
std::string data_row(const std::vector<std::string>& report, int year) {
  const std::regex re("^ {5,}" + std::to_string(year) + " .*(Syst|Hist|Cens)$");
  for (const std::string& l : report)
    if (std::regex_match(l, re)) return l;
  // An empty row contains no text, so the callers' find checks fail for a year that is absent
  // instead of throwing.
  return {};
}

TEST(ImportEndToEnd, WabashHighestSince1828CensorsTheUnrecordedYears) {
  const fs::path dir = fresh("wabash");
  ASSERT_EQ(import_and_run(dir, "03335500_wabash_lafayette_in.rdb"), 0) << lines_of(dir / "import.err").size();
  const auto spc = lines_of(dir / "out" / "03335500.spc");
  // Years with a peak get the lower bound 0, years without one 190000. The six ranges hold 73 + 2
  // + 1 + 1 + 2 + 113 = 192 years and leave no gap, which the report's length of 192 and its 0
  // years without information confirm below.
  EXPECT_EQ(starting_with(spc, "THRESHOLD"),
            (std::vector<std::string>{"THRESHOLD 1828 1900 190000 1e20", "THRESHOLD 1901 1902 0 1e20",
                                      "THRESHOLD 1903 1903 190000 1e20", "THRESHOLD 1904 1904 0 1e20",
                                      "THRESHOLD 1905 1906 190000 1e20", "THRESHOLD 1907 2019 0 1e20"}));
  EXPECT_EQ(starting_with(spc, "BEGYEAR"), std::vector<std::string>{"BEGYEAR 1828"});
  EXPECT_EQ(starting_with(spc, "ENDYEAR"), std::vector<std::string>{"ENDYEAR 2019"});
  EXPECT_EQ(starting_with(spc, "STATION"),
            std::vector<std::string>{"STATION USGS 03335500 WABASH RIVER AT LAFAYETTE, IN"});
  // December 1927 is water year 1928.
  const auto txt = lines_of(dir / "out" / "03335500.txt");
  EXPECT_EQ(starting_with(txt, "Q 1928 "), std::vector<std::string>{"Q 1928 63500  # 1927-12-02"});
  // 1901-2019 is 119 years, less the three without a row: 116, so every row became a plain flow
  // and none an interval.
  EXPECT_EQ(starting_with(txt, "Q ").size(), 116u);

  const auto report = lines_of(dir / "out" / "03335500.out");
  EXPECT_TRUE(has_count(report, "Historical Period Begins", 1828));
  EXPECT_TRUE(has_count(report, "Historical Period Ends", 2019));
  EXPECT_TRUE(has_count(report, "Length of Historical Period", 192));
  EXPECT_TRUE(has_count(report, "Years Without Information", 0));
  EXPECT_TRUE(has_count(report, "Number of Peaks", 116));
  EXPECT_TRUE(has_count(report, "Systematic Peaks", 116));
  EXPECT_TRUE(has_count(report, "Historic Peaks", 0));
  // Both ends of the first censored range, then the three gaps inside the record.
  for (int y : {1828, 1900, 1903, 1905, 1906}) {
    const std::string row = data_row(report, y);
    EXPECT_NE(row.find("190000.0"), std::string::npos) << y << ": " << row;
    EXPECT_NE(row.find("Cens"), std::string::npos) << y << ": " << row;
  }
  // 1913 is among these: the peak that reaches back to 1828 still counts as systematic, in line
  // with the 0 historic peaks above.
  for (int y : {1901, 1904, 1907, 1913}) EXPECT_NE(data_row(report, y).find("Syst"), std::string::npos) << y;
  const auto err = lines_of(dir / "import.err");
  // The import exited with 0 all the same, so warnings do not change its status.
  EXPECT_FALSE(starting_with(err, "warning: 03335500_wabash_lafayette_in.rdb:").empty());
}

// The site number and the record flags of the codes (5 on 1968-2019:
// regulation; 2 on 1904 and 1907-1923: estimates) travel from the import
// through SITE.spc into the JSON document and the summary table.
TEST(ImportEndToEnd, SiteNumberAndRecordFlagsReachTheJsonAndTheSummary) {
  const fs::path dir = fresh("flags");
  ASSERT_EQ(import_and_run(dir, "03335500_wabash_lafayette_in.rdb"), 0);
  const fs::path out = dir / "out";
  const auto spc = lines_of(out / "03335500.spc");
  EXPECT_EQ(starting_with(spc, "SITE_NO"), std::vector<std::string>{"SITE_NO 03335500"});
  // The estimates form two ranges because 1905 and 1906 have no rows. A single year is written
  // here with equal ends, but in the summary table as 1904 alone.
  EXPECT_EQ(starting_with(spc, "RECORD_FLAG"),
            (std::vector<std::string>{"RECORD_FLAG REGULATION 1968 2019", "RECORD_FLAG ESTIMATE 1904 1904",
                                      "RECORD_FLAG ESTIMATE 1907 1923"}));
  // A second run, as import_and_run passes no --json. Its own output directory keeps it apart from
  // the files of the first.
  ASSERT_EQ(sh("cd " + quoted(out) + " && '" + (kBinary / "morvelan").string() +
               "' --json --out-dir again --summary s.tsv SITES.cmd > /dev/null 2>&1 < /dev/null"),
            0);
  // Read as one string, not by lines_of, because the flag texts sought below span several lines.
  // They also fix the key order and indentation of the JSON.
  std::ifstream in(out / "again" / "03335500.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  EXPECT_NE(doc.find("\"site_no\": \"03335500\""), std::string::npos);
  for (const char* flag : {"\"flag\": \"regulation\",\n        \"first_year\": 1968,\n        \"last_year\": 2019",
                           "\"flag\": \"estimate\",\n        \"first_year\": 1907,\n        \"last_year\": 1923"})
    EXPECT_NE(doc.find(flag), std::string::npos) << flag;
  const auto table = lines_of(out / "s.tsv");
  // One header line and one station.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_NE(table[0].find("\tstation\tsite_no\tskew_option\trecord_flags"), std::string::npos);
  // The tabs around the values make sure that whole columns match, in the header's order: station,
  // site_no, skew_option, record_flags.
  EXPECT_NE(table[1].find("\tUSGS 03335500 WABASH RIVER AT LAFAYETTE, IN\t03335500\tstation\t"
                          "regulation 1968-2019; estimate 1904; estimate 1907-1923"),
            std::string::npos)
      << table[1];
}

// A "highest since" year 0000 (edited into the Patuxent file) sets no
// threshold: the import warns naming the row, and the period stays 2000-2019.
TEST(ImportEndToEnd, HighestSinceYearZeroIsIgnoredWithAWarning) {
  const fs::path dir = fresh("since0000");
  {
    // The block closes the output stream, and so flushes p.rdb, before the importer reads it.
    std::ifstream in(kSource / "tests" / "nwis" / "data" / "01594440_patuxent_bowie_md.rdb");
    std::ofstream out(dir / "p.rdb");
    int n = 0;
    for (std::string l; std::getline(in, l);) {
      ++n;
      // Counts every line of the file, header lines included, and is the number the warning must
      // name.
      if (n == 80) {
        // year_last_pk is the ninth column.
        std::vector<std::string> f;
        std::stringstream row(l);
        // getline yields no field after a trailing tab, so a row with empty last columns comes out
        // short and is padded to 13 before it is joined again.
        for (std::string x; std::getline(row, x, '\t');) f.push_back(x);
        while (f.size() < 13) f.push_back("");
        f[8] = "0000";
        l.clear();
        for (std::size_t i = 0; i < f.size(); ++i) l += (i ? "\t" : "") + f[i];
      }
      out << l << '\n';
    }
  }
  ASSERT_EQ(sh("cd " + quoted(dir) + " && '" + (kBinary / "morvelan-import").string() +
               "' --out-dir out p.rdb > import.out 2> import.err"),
            0);
  const auto err = lines_of(dir / "import.err");
  bool named = false;
  // The start and the end of the message are tested apart, leaving the date of the peak between
  // them open.
  for (const std::string& l : err)
    named = named || (l.rfind("warning: p.rdb:80: year_last_pk 0000 of the peak of ", 0) == 0 &&
                      l.find("is not a plausible year: ignored") != std::string::npos);
  EXPECT_TRUE(named);
  const auto spc = lines_of(dir / "out" / "01594440.spc");
  EXPECT_EQ(starting_with(spc, "BEGYEAR"), std::vector<std::string>{"BEGYEAR 2000"});
  EXPECT_EQ(starting_with(spc, "THRESHOLD"), std::vector<std::string>{"THRESHOLD 2000 2019 0 1e20"});
}

TEST(ImportEndToEnd, PatuxentWaterYearsAreCompleteAndCode8IsAnInterval) {
  const fs::path dir = fresh("patuxent");
  ASSERT_EQ(import_and_run(dir, "01594440_patuxent_bowie_md.rdb"), 0);
  const auto spc = lines_of(dir / "out" / "01594440.spc");
  EXPECT_EQ(starting_with(spc, "THRESHOLD"), std::vector<std::string>{"THRESHOLD 2000 2019 0 1e20"});
  const auto txt = lines_of(dir / "out" / "01594440.txt");
  EXPECT_EQ(starting_with(txt, "QINT"), std::vector<std::string>{"QINT 2002 1510 1e20  # 2002-04-29 code 2,5,8"});
  // A multiset, so that a year written twice fails as surely as one left out.
  std::multiset<int> years;
  // The bare "Q" takes in both Q and QINT lines; the year is the four characters after the first
  // space.
  for (const std::string& l : txt)
    if (l.rfind("Q", 0) == 0) years.insert(std::stoi(l.substr(l.find(' ') + 1, 4)));
  std::multiset<int> want;
  for (int y = 2000; y <= 2019; ++y) want.insert(y);
  EXPECT_EQ(years, want);
  // 30 October 2012 belongs to water year 2013, which starts in October 2012. Unlike code 8 in
  // 2002, code 5 leaves the flow exact and only appears in the trailing note.
  EXPECT_EQ(starting_with(txt, "Q 2013 "), std::vector<std::string>{"Q 2013 10800  # 2012-10-30 code 5"});

  const auto report = lines_of(dir / "out" / "01594440.out");
  EXPECT_TRUE(has_count(report, "Historical Period Begins", 2000));
  EXPECT_TRUE(has_count(report, "Length of Historical Period", 20));
  EXPECT_TRUE(has_count(report, "Years Without Information", 0));
  // The interval of 2002 is included: 19 exact flows and 1 interval.
  EXPECT_TRUE(has_count(report, "Systematic Peaks", 20));
  EXPECT_TRUE(has_count(report, "Number of Interval Peaks", 1));
  EXPECT_NE(data_row(report, 2002).find("1510.0"), std::string::npos);
}

// The Patuxent record saved as the Water Data API serves it (three GeoJSON
// pages with next links, and the CSV form; a gage-height row beside every
// discharge row; evening peaks on the next UTC day) imports to the lines of
// the RDB file, and the run reads the same peaks.
TEST(ImportEndToEnd, SavedApiResponsesGiveTheLinesOfTheRdbFile) {
  // Collects the lines that carry data, first of the .spc file and then of the .txt file. The note
  // after "  #" is cut off, so only the values are compared; a line without a note is kept whole,
  // since find then returns npos.
  const auto keyword_lines = [](const fs::path& out) {
    std::vector<std::string> v;
    for (const char* f : {"01594440.spc", "01594440.txt"})
      for (const std::string& l : lines_of(out / f))
        for (const char* k : {"Q ", "QINT ", "THRESHOLD ", "BEGYEAR ", "ENDYEAR "})
          if (l.rfind(k, 0) == 0) v.push_back(l.substr(0, l.find("  #")));
    return v;
  };
  const fs::path rdb = fresh("api-rdb");
  ASSERT_EQ(import_and_run(rdb, "01594440_patuxent_bowie_md.rdb"), 0);
  const std::vector<std::string> expected = keyword_lines(rdb / "out");
  // BEGYEAR, ENDYEAR and THRESHOLD once each, 19 Q and 1 QINT make 23. The check also stops two
  // empty lists from passing as equal below.
  ASSERT_EQ(expected.size(), 23u);
  for (const char* name : {"01594440_patuxent_bowie_md.peaks.json", "01594440_patuxent_bowie_md.peaks.csv"}) {
    const fs::path dir = fresh(std::string("api-") + (std::string(name).find(".csv") != std::string::npos ? "csv" : "json"));
    ASSERT_EQ(import_and_run(dir, name), 0) << name;
    EXPECT_EQ(keyword_lines(dir / "out"), expected) << name;
    const auto report = lines_of(dir / "out" / "01594440.out");
    EXPECT_TRUE(has_count(report, "Systematic Peaks", 20)) << name;
    EXPECT_TRUE(has_count(report, "Number of Interval Peaks", 1)) << name;
    // The gage-height rows are left out of the import but reported on its error stream.
    EXPECT_FALSE(starting_with(lines_of(dir / "import.err"), "  rows of other parameters").empty()) << name;
  }
}

TEST(ImportEndToEnd, AnalysisOptionsReachTheSpecificationAndTheRun) {
  const fs::path dir = fresh("options");
  ASSERT_EQ(import_and_run(dir, "01594440_patuxent_bowie_md.rdb",
                           "--genskew -0.1 --skewsd 0.55 --skewopt weighted --lomethod gbt --csv --site 01594440"),
            0);
  const auto spc = lines_of(dir / "out" / "01594440.spc");
  // Each full line serves as its own prefix: the result equals it only if exactly one line starts
  // that way and nothing follows, so a repeated keyword or a longer number fails.
  for (const char* l : {"GENSKEW -0.1", "SKEWSD 0.55", "SKEWOPT WEIGHTED", "LOMETHOD GBT", "CSV YES"})
    EXPECT_EQ(starting_with(spc, l), std::vector<std::string>{l});
  EXPECT_TRUE(fs::exists(dir / "out" / "01594440.csv"));
  const auto report = lines_of(dir / "out" / "01594440.out");
  bool weighted = false;
  for (const std::string& l : report) weighted = weighted || std::regex_match(l, std::regex("^ +Skew Option +WEIGHTED *$"));
  EXPECT_TRUE(weighted);
}

// The importer's last line is the command that analyses what it wrote; run
// from where the importer ran, it does.
TEST(ImportEndToEnd, ClosingLineIsTheCommandThatRunsTheStations) {
  const fs::path dir = fresh("closing");
  fs::copy_file(kSource / "tests" / "nwis" / "data" / "01594440_patuxent_bowie_md.rdb", dir / "p.rdb");
  // The space in the directory name makes the closing line depend on its quoting.
  ASSERT_EQ(sh("cd '" + dir.string() + "' && '" + (kBinary / "morvelan-import").string() +
               "' --out-dir 'my out' p.rdb > import.out 2> import.err"),
            0);
  const auto err = lines_of(dir / "import.err");
  ASSERT_FALSE(err.empty());
  const std::string prefix = "morvelan-import: to analyse the station: ";
  EXPECT_EQ(err.back(), prefix + "cd 'my out' && " + (kBinary / "morvelan").string() + " SITES.cmd");
  // The EXPECT above does not stop the test, and substr below throws if the line is shorter than
  // the prefix.
  ASSERT_EQ(err.back().rfind(prefix, 0), 0u);
  // Runs the printed text as it stands from the importer's directory, since its cd is relative.
  EXPECT_EQ(sh("cd '" + dir.string() + "' && " + err.back().substr(prefix.size()) + " > run.out 2>&1 < /dev/null"), 0);
  EXPECT_TRUE(fs::exists(dir / "my out" / "01594440.out"));
}

TEST(ImportEndToEnd, BadInputWritesNothingAndNamesFileAndLine) {
  const fs::path dir = fresh("bad");
  {
    std::ifstream in(kSource / "tests" / "nwis" / "data" / "01594440_patuxent_bowie_md.rdb");
    std::ofstream out(dir / "bad.rdb");
    int n = 0;
    for (std::string l; std::getline(in, l);) {
      ++n;
      out << (n == 80 ? l + "\textra" : l) << '\n';  // line 80 is a data row
    }
  }
  const std::string cmd = "cd '" + dir.string() + "' && '" + (kBinary / "morvelan-import").string() +
                          "' --out-dir out bad.rdb > import.out 2> import.err";
  EXPECT_EQ(sh(cmd), 1);
  const auto err = lines_of(dir / "import.err");
  // Exactly one line: the error comes without warnings before it.
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err[0].rfind("morvelan-import: error: bad.rdb:80: ", 0), 0u) << err[0];
  // A directory that was created but left empty is accepted too. The order matters, as is_empty
  // throws for a path that does not exist.
  EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
  // Conflicting options stop before anything is read.
  const std::string program = quoted(kBinary / "morvelan-import");
  EXPECT_EQ(sh(program + " --keep-codes 3 --exclude-codes 3 " + quoted(dir / "bad.rdb") + " 2> /dev/null"), 1);
  EXPECT_EQ(sh(program + " --no-such-option x.rdb > /dev/null 2>&1"), 1);
  // A command-line mistake is one line naming the importer, as the program's.
  for (const char* args : {"--genskew x x.rdb", "--skewsd 0.3 --skewmse 0.1 x.rdb", "--no-such-option x.rdb", ""}) {
    // The arguments are unquoted so that each string splits into words; the empty one is a call
    // with no input file at all.
    EXPECT_EQ(sh("cd '" + dir.string() + "' && " + program + " " + args + " > args.out 2> args.err"), 1) << args;
    const auto lines = lines_of(dir / "args.err");
    ASSERT_EQ(lines.size(), 1u) << args;
    EXPECT_EQ(lines[0].rfind("morvelan-import: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("(morvelan-import --help lists the options)"), std::string::npos) << lines[0];
    // The message goes to the error stream only.
    EXPECT_TRUE(lines_of(dir / "args.out").empty()) << args;
  }
}

}  // namespace
