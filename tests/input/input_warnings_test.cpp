// Warnings on the input: one small station per mistake a new user makes,
// read and analysed in-process as the program does. Each case asserts the
// warning lines (file, line, suggestion), that collecting warnings changes
// no byte of the console, report or CSV, and, where the mistake has an
// intended equivalent, that the report is the one that equivalent gives
// (the mistake is read as the rules say; the warning only tells the user).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyse.h"
#include "input/data_file.h"
#include "input/nwis_import.h"
#include "input/nwis_writer.h"
#include "input/rdb.h"
#include "input/station_spec.h"
#include "morvelan/morvelan.h"
#include "output/report.h"
#include "support/computation.h"
#include "support/run_stop.h"
#include "support/text.h"
#include "support/warning.h"

namespace morvelan {
namespace {

// 40 peaks (cfs) of a synthetic systematic record, 1961-2000.
const double kPeaks[] = {2650, 5160, 1470, 4450, 2160, 2160, 7500, 2750, 2450, 3820,
                         4810, 2470, 3520, 1440, 2030, 1950, 1170, 1050, 985,  2190,
                         2280, 2090, 2610, 1160, 2400, 2880, 3870, 1540, 2000, 787,
                         1880, 710,  1110, 4730, 708,  3980, 3030, 2100, 3270, 3410};

std::string peak_lines(int first_year = 1961) {
  std::string s = "Synthetic annual peaks (cfs)\n";
  int y = first_year;
  for (double q : kPeaks) s += "Q " + std::to_string(y++) + " " + std::to_string(static_cast<int>(q)) + "\n";
  return s;
}

// Line 1 STATION, 2 I, 3 BEGYEAR, 4 ENDYEAR, 5 THRESHOLD, then `extra`.
std::string plain_spec(const std::string& extra = "") {
  return "STATION  Warning Creek (synthetic)\n"
         "I site.txt\n"
         "BEGYEAR 1961\n"
         "ENDYEAR 2000\n"
         "THRESHOLD 1961 2000 0 1e20\n" +
         extra;
}

// A historical period from `first` to 1960 above 20,000 cfs with two
// recorded floods; line 5 the historical threshold, line 6 the gaged
// years' threshold.
std::string historical_spec(const std::string& gaged_line = "THRESHOLD 1961 2000 0 1e20", int first = 1900) {
  const std::string y = std::to_string(first);
  return "STATION  Warning Creek with floods (synthetic)\n"
         "I site.txt\n"
         "BEGYEAR " + y + "\n"
         "ENDYEAR 2000\n"
         "THRESHOLD " + y + " 1960 20000 1e20\n" +
         gaged_line + "\n";
}
std::string historical_data(const std::string& extra = "") {
  return "Q 1913 41800\nQ 1936 33900\n" + extra + peak_lines();
}

// What a station gives: console, report (date line masked), CSV, warnings,
// and the stop when one ends it.
struct Outcome {
  // `warnings` holds what the readers collected and, after a finished analysis, the analysis's
  // own; `stop_warnings` holds what the exception brought along. After a stop the two lists are
  // separate, which the tests on stops rely on.
  std::string console, report, csv;
  std::vector<std::string> warnings;
  bool stopped = false;
  std::string stop, hint;
  std::vector<std::string> stop_warnings;  // carried by the stop
};

// Matches a whole line: 34 blanks, weekday, month, day, time and year, then 6 blanks. Two runs of
// one station can fall in different seconds, and their reports would then differ in this line
// alone. The match includes both line ends, so the replacement has to put them back.
const std::regex kDateLine(R"(\n {34}[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} {6}\n)");

// Takes the two texts through the readers, the analysis and the writers without touching a file.
// With `collect` false the readers get a null sink, which gives the plain run that the collecting
// run is compared with. A RunStop becomes part of the outcome instead of leaving the function.
Outcome run_station(const std::string& spec_text, const std::string& data_text, bool collect) {
  Outcome o;
  std::ostringstream console;
  Computation ctx(&console);
  std::vector<Warning> warnings;
  std::vector<Warning>* sink = collect ? &warnings : nullptr;
  try {
    StationSpec spec;
    reset_station_spec(spec);
    std::istringstream s(spec_text);
    SpecCodes codes;
    // Fills `codes` along with the specification; finish_spec takes them, so it has to follow the
    // complete read.
    read_spec_file(ctx, s, pad_text("site.spc", kNameWidth), spec, {}, sink, &codes);
    finish_spec(ctx, "site.spc", codes, spec);
    std::istringstream d(data_text);
    std::vector<DataRecord> records;
    // The returned number goes on to analyse_station with the records.
    const int lines = read_data_file(ctx, d, "site.txt", records, sink);
    const StationResult r = analyse_station(ctx, pad_text("site.spc", kNameWidth), spec, records, lines);
    std::ostringstream report, csv;
    write_report(r, report);
    // The CSV text stays empty unless the specification asks for one, so a case such as CSV yes
    // can show that no CSV is written.
    if (spec.csv) write_csv(r, csv);
    o.report = std::regex_replace(report.str(), kDateLine, "\n<date>\n");
    o.csv = csv.str();
    // Appends the analysis's warnings after those of the specification and of the data file; the
    // expected lists are in this order. A stop in the analysis skips this line, and its warnings
    // then arrive through the exception.
    if (collect) warnings.insert(warnings.end(), r.warnings.begin(), r.warnings.end());
  } catch (const RunStop& stop) {
    o.stopped = true;
    o.stop = stop.what();
    o.hint = stop.hint();
    for (const Warning& w : stop.warnings()) o.stop_warnings.push_back(format_warning(w));
  }
  // Set after the handler, so that a stopped run also returns its console text and the warnings
  // read before the stop.
  o.console = console.str();
  for (const Warning& w : warnings) o.warnings.push_back(format_warning(w));
  return o;
}

// One mistake with the warnings it must give and, where there is one, the correct station it
// amounts to. The rows of mistake_cases fill the members by position, so their order here matters.
struct MistakeCase {
  const char* name;
  std::string spec, data;
  // The warning lines in order; " ... " separates fragments of one line,
  // which must appear in that order.
  std::vector<std::string> warnings;
  // The station the mistake amounts to (empty: none given); its report and
  // CSV must equal those of the mistake.
  std::string same_as_spec, same_as_data;
};

// Builds the table behind InputMistake. The expected warnings stand in the order of run_station:
// specification, data file, analysis. One mistake can give several: a peak of 46,500 in 1950 is
// read as 46, which warns of the comma, and 46 lies below the threshold of 20,000, which warns
// again of a censored peak.
std::vector<MistakeCase> mistake_cases() {
  const std::string peaks = peak_lines();
  // Rows that edit a helper's text search a second, equal copy for the position. In
  // historical_spec the first match of 20000 is the threshold, since ENDYEAR 2000 ends its line
  // after four digits. An expected line may stop early, as the test compares it with the beginning
  // of the warning.
  return {
      {"misspelled keyword is a comment",
       plain_spec("LOMETHD GBT\n"), peaks,
       {"warning: site.spc:6: 'LOMETHD' is not a keyword (did you mean LOMETHOD?); the line is read as a comment"},
       plain_spec(), peaks},
      // A keyword of four letters suggests only a word one edit away.
      {"four-letter keyword two edits away",
       plain_spec("SXSX 0.3\n"), peaks,
       {"warning: site.spc:6: 'SXSX' is not a keyword; the line is read as a comment"},
       plain_spec(), peaks},
      {"misspelled threshold of the gaged years",
       historical_spec("THERSHOLD 1961 2000 0 1e20", 1850), historical_data(),
       {"warning: site.spc:6: 'THERSHOLD' is not a keyword (did you mean THRESHOLD?); the line is read as a comment",
        "warning: site.spc: 40 peaks in years that no perception threshold covers are dropped: water years "
        "1961-2000; add a THRESHOLD line",
        "warning: site.spc: the EMA iteration reached its cycling correction in  ... water years 1961-2000 ... "
        "the likely cause is a missing or misspelled THRESHOLD line for the gaged years"},
       historical_spec("", 1850), historical_data()},
      {"upper-case word followed by numbers",
       plain_spec("PEAK 1850 1960 20000\n"), peaks,
       {"warning: site.spc:6: 'PEAK' is not a keyword; the line is read as a comment"},
       plain_spec(), peaks},
      {"unknown SKEWOPT value",
       plain_spec("GENSKEW -0.1\nSKEWSD 0.55\nSKEWOPT WIEGHTED\n"), peaks,
       {"warning: site.spc:8: SKEWOPT value 'WIEGHTED' is not one of STATION, WEIGHTED, GENERALIZED, GENERAL/VAR "
        "(did you mean WEIGHTED?); it is treated as WEIGHTED"},
       "", ""},
      {"SD settings change no result",
       plain_spec("SDOPT regional\nGENSD 0.3\nSDSD 0.1\nSDOPT WEIGHTED\n"), peaks,
       {"warning: site.spc:6: SDOPT regional, GENSD, SDSD, SDOPT WEIGHTED given, but the standard deviation is "
        "always the at-site one: SDOPT, GENSD, SDMSE and SDSD change no result (remove the lines)"},
       plain_spec(), peaks},
      {"CSV in lower case writes no CSV file",
       plain_spec("CSV yes\n"), peaks,
       {"warning: site.spc:6: CSV value 'yes' is not YES; no CSV file is written"},
       plain_spec(), peaks},
      {"regional skew without SKEWOPT",
       plain_spec("GENSKEW -0.1\nSKEWSD 0.55\n"), peaks,
       {"warning: site.spc:6: GENSKEW, SKEWSD given, but SKEWOPT STATION (the default) gives the regional skew no "
        "weight; the fit uses the at-site skew (write SKEWOPT WEIGHTED to weight it, GENERALIZED to use it)"},
       "", ""},
      {"regional skew with SKEWOPT STATION",
       plain_spec("SKEWOPT STATION\nSKEWMSE 0.3025\n"), peaks,
       {"warning: site.spc:7: SKEWMSE given, but SKEWOPT STATION gives the regional skew no weight"},
       "", ""},
      {"thousands separator in a threshold",
       historical_spec().replace(historical_spec().find("20000"), 5, "20,000"), historical_data(),
       {"warning: site.spc:5: '20,000' is read as 20: a comma ends a value; write 20000"},
       historical_spec().replace(historical_spec().find("20000"), 5, "20"), historical_data()},
      {"thousands separator in a peak",
       historical_spec(), historical_data("Q 1950 46,500\n"),
       {"warning: site.txt:3: '46,500' is read as 46: a comma ends a value; write 46500",
        "warning: site.spc: 1 peak of the historical period below the perception threshold of the year is read "
        "as censored (below the threshold, flow unknown): water years 1950"},
       historical_spec(), historical_data("Q 1950 46\n")},
      {"values a Q line does not read",
       plain_spec(), "Q 1960 46, 500\n" + peaks,
       {"warning: site.txt:1: Q reads 2 values (year and flow); the rest of the line, '500', is ignored",
        "warning: site.spc: 1 peak of the data file lies outside the period and is not used (the period is "
        "BEGYEAR 1961 to ENDYEAR 2000): water years 1960"},
       plain_spec(), "Q 1960 46\n" + peaks},
      {"second peak line for a year",
       plain_spec(), peaks + "Q 1967 75000\n",
       {"warning: site.txt:42: a second peak line for water year 1967 (line 8 gives 7500); the later one, 75000, is "
        "used"},
       "", ""},
      {"third peak line for a year",
       plain_spec(), peaks + "Q 1967 75000\nQ 1967 7600\n",
       {"warning: site.txt:42: a second peak line for water year 1967 (line 8 gives 7500); the later one, 75000, is "
        "used",
        "warning: site.txt:43: a third peak line for water year 1967 (line 42 gives 75000); the later one, 7600, is "
        "used"},
       "", ""},
      // Years out of order: 1961 after 2000, then repeated, and 1970 repeated.
      {"peak lines repeated after the years went out of order",
       plain_spec(),
       [&] {
         std::string d = peaks;
         return d.erase(d.find("Q 1961 2650\n"), 12) + "Q 1961 2650\nQ 1961 2700\nQ 1970 5000\n";
       }(),
       {"warning: site.txt:42: a second peak line for water year 1961 (line 41 gives 2650); the later one, 2700, is "
        "used",
        "warning: site.txt:43: a second peak line for water year 1970 (line 10 gives 3820); the later one, 5000, is "
        "used"},
       "", ""},
      {"negative peak",
       plain_spec(), [&] { std::string d = peaks; return d.replace(d.find("Q 1990 787"), 10, "Q 1990 -500"); }(),
       {"warning: site.txt:31: Q 1990: the flow -500 is negative, read as a zero flow (write 0 for a zero flow, or the "
        "peak's value)"},
       plain_spec(), [&] { std::string d = peaks; return d.replace(d.find("Q 1990 787"), 10, "Q 1990 0"); }()},
      {"negative bound of an interval",
       plain_spec(), [&] { std::string d = peaks; return d.replace(d.find("Q 1990 787"), 10, "QINT 1990 -5 900"); }(),
       {"warning: site.txt:31: QINT 1990: the lower flow -5 is negative, read as a zero flow"},
       plain_spec(), [&] { std::string d = peaks; return d.replace(d.find("Q 1990 787"), 10, "QINT 1990 0 900"); }()},
      {"QINT with its bounds reversed",
       plain_spec(), peaks + "QINT 1970 5000 3000\n",
       {"warning: site.txt:42: QINT 1970: the lower flow 5000 is above the upper flow 3000; write the lower bound "
        "first",
        "warning: site.txt:42: a second peak line for water year 1970 (line 11 gives 3820); the later one, "
        "5000..3000, is used"},
       "", ""},
      {"peaks outside the period",
       plain_spec(), "Q 1958 3100\nQ 1959 2900\n" + peaks + "Q 2001 4000\n",
       {"warning: site.spc: 3 peaks of the data file lie outside the period and are not used (the period is "
        "BEGYEAR 1961 to ENDYEAR 2000): water years 1958, 1959, 2001"},
       "", ""},
      {"peaks in years no threshold covers",
       "I site.txt\nBEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 1990 0 1e20\n", peaks,
       {"warning: site.spc: 10 peaks in years that no perception threshold covers are dropped: water years "
        "1991-2000"},
       "", ""},
      {"historic peak below its threshold",
       historical_spec(), historical_data("Q 1950 12000\n"),
       {"warning: site.spc: 1 peak of the historical period below the perception threshold of the year is read "
        "as censored (below the threshold, flow unknown): water years 1950; lower the THRESHOLD of these years"},
       "", ""},
      {"Q joined to its values by tabs",
       plain_spec(), "Q\t1960\t2000\n" + peaks,
       {"warning: site.txt:1: the line begins with 'Q' and a tab; only blanks separate values"},
       plain_spec(), peaks},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MistakeCase. Failure messages then show the case's name instead of the raw bytes of the struct.
void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

// Equal texts, or the first line where they differ.
::testing::AssertionResult same_text(const std::string& a, const std::string& b) {
  // Past this line the texts differ, so the loop below has to end in a failure.
  if (a == b) return ::testing::AssertionSuccess();
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    // Both streams advance on every turn, which keeps the lines paired. Texts that differ only in
    // a final line end run out together and are reported with <end> on both sides.
    const bool ea = !std::getline(sa, la), eb = !std::getline(sb, lb);
    if (ea || eb || la != lb)
      return ::testing::AssertionFailure() << "line " << line << ":\n  " << (ea ? "<end>" : la) << "\n  "
                                           << (eb ? "<end>" : lb);
  }
}

class InputMistake : public ::testing::TestWithParam<MistakeCase> {};

// Runs each case with and without collecting, checks the warnings of the first run and then that
// both runs give equal texts. Where an equivalent station is given, a third run must give the same
// report and CSV.
TEST_P(InputMistake, WarnsAndChangesNoOutput) {
  const MistakeCase& c = GetParam();
  const Outcome with = run_station(c.spec, c.data, true);
  const Outcome without = run_station(c.spec, c.data, false);
  ASSERT_FALSE(with.stopped) << with.stop;
  // Stops the test on a different count, because the loop below uses one index for both lists.
  ASSERT_EQ(with.warnings.size(), c.warnings.size()) << testing::PrintToString(with.warnings);
  for (std::size_t i = 0; i < c.warnings.size(); ++i) {
    const std::string& want = c.warnings[i];
    // `from` walks through the expected line and `at` through the actual one. Moving `at` past
    // each match makes the fragments appear in order and without overlap.
    std::size_t at = 0, from = 0;
    while (from <= want.size()) {
      // Without a further separator the fragment runs to the end of the expected line. For "a ...
      // b", of 7 characters, the cuts are 1 and 7, and the fragments "a" and "b".
      const std::size_t cut = std::min(want.find(" ... ", from), want.size());
      const std::string fragment = want.substr(from, cut - from);
      const std::size_t found = with.warnings[i].find(fragment, at);
      ASSERT_NE(found, std::string::npos) << "expected: " << fragment << "\n got: " << with.warnings[i];
      at = found + fragment.size();
      // Skips the five characters of the separator. After the last fragment this passes the end of
      // the line, which ends the loop.
      from = cut + 5;
    }
    // The search above accepts a match anywhere, so a line without a separator must also stand at
    // the very beginning of the warning. Text after it is allowed, such as the advice that several
    // warnings end with.
    if (want.find(" ... ") == std::string::npos) {
      EXPECT_EQ(with.warnings[i].rfind(want, 0), 0u) << with.warnings[i];
    }
  }
  EXPECT_TRUE(same_text(with.console, without.console));
  EXPECT_TRUE(same_text(with.report, without.report));
  EXPECT_TRUE(same_text(with.csv, without.csv));
  // The equivalent's own warnings are not compared, since it may have some: a peak of 46 is still
  // below its threshold. Its console text is left out as well.
  if (!c.same_as_spec.empty()) {
    const Outcome same = run_station(c.same_as_spec, c.same_as_data, true);
    ASSERT_FALSE(same.stopped) << same.stop;
    EXPECT_TRUE(same_text(with.report, same.report));
    EXPECT_TRUE(same_text(with.csv, same.csv));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InputMistake, ::testing::ValuesIn(mistake_cases()),
                         [](const testing::TestParamInfo<MistakeCase>& info) {
                           std::string n;
                           // GoogleTest accepts letters, digits and underscores in a parameter's
                           // name, and the names must be unique. "unknown SKEWOPT value" becomes
                           // unknown_SKEWOPT_value, so two cases must not differ in blanks or
                           // punctuation alone.
                           for (const char ch : std::string(info.param.name))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// The counterpart of the mistake table: inputs close to a mistake that must stay silent, among
// them comment lines, a CSV YES followed by CSV NO, and a sentence beginning in lower case.
TEST(InputWarnings, CorrectStationsGiveNone) {
  for (const auto& [spec, data] : std::vector<std::pair<std::string, std::string>>{
           {plain_spec(), peak_lines()},
           {historical_spec(), historical_data()},
           // A historic peak exactly at its threshold is observed, not below it.
           {historical_spec(), historical_data("Q 1950 20000\n")},
           {plain_spec("GENSKEW -0.1\nSKEWSD 0.55\nSKEWOPT WEIGHTED\nCSV YES\nCSV NO\nLOMETHOD GBT\n"
                       "* Comment lines: a remark, a commented-out keyword line\n"
                       "# GENSKEW -0.3\nNote 1: flows in cfs\nstation data from the district office\n"),
            [] {
              // An interval, and remarks after the values as morvelan-import
              // writes them.
              std::string d = peak_lines();
              // The commas in the remark "2,5,8" must not be taken for a thousands separator.
              // Eleven characters are replaced, which leaves the line end in place.
              d.replace(d.find("Q 1999 3270"), 11, "QINT 1999 3000 3500 # 1999-03-02 code 2,5,8");
              // Words after the flow are a remark and give no warning, whereas the table expects
              // one when a number such as 500 is left over.
              return d.replace(d.find("Q 1961 2650"), 11, "Q 1961 2650 estimated from gage height");
            }()},
       }) {
    const Outcome o = run_station(spec, data, true);
    EXPECT_FALSE(o.stopped) << o.stop;
    EXPECT_TRUE(o.warnings.empty()) << spec << testing::PrintToString(o.warnings);
  }
}

// A historic peak exactly at its threshold was observed: counted with the
// historic peaks (the two floods and it), not read as censored.
TEST(InputWarnings, HistoricPeakAtItsThresholdIsObserved) {
  // The two runs differ by 1 cfs around the threshold of 20000, so they pin the comparison: a flow
  // equal to the threshold counts as observed, 19999 as censored.
  const Outcome at = run_station(historical_spec(), historical_data("Q 1950 20000\n"), true);
  const Outcome below = run_station(historical_spec(), historical_data("Q 1950 19999\n"), true);
  ASSERT_FALSE(at.stopped || below.stopped) << at.stop << below.stop;
  EXPECT_TRUE(at.warnings.empty()) << testing::PrintToString(at.warnings);
  // The report's count is checked too, because silence alone would not show that the 1950 peak was
  // used.
  EXPECT_TRUE(std::regex_search(at.report, std::regex("\n +Historic Peaks +3\n"))) << at.report;
  ASSERT_EQ(below.warnings.size(), 1u);
  EXPECT_NE(below.warnings[0].find("read as censored"), std::string::npos);
}

// The example stations of the repository are correct inputs: no warning.
TEST(InputWarnings, ExampleStationsGiveNone) {
  const std::filesystem::path examples = std::filesystem::path(MORVELAN_SOURCE_DIR) / "examples";
  const std::filesystem::path here = std::filesystem::current_path();
  for (const char* name : {"plain", "historical", "regional", "zeroflow"}) {
    // The station is read by its bare file name, so its folder has to be the current one. The old
    // directory comes back on every turn, before the next name is joined to `examples`.
    std::filesystem::current_path(examples / name);
    const Station st = read_station(std::string(name) + ".spc");
    const StationResult r = analyse_station(st);
    std::filesystem::current_path(here);
    // The message is built only when the expectation fails, that is when there is a warning, so
    // front() is not called on an empty list.
    EXPECT_TRUE(r.warnings.empty()) << name << ": " << format_warning(r.warnings.front());
  }
}

// The stations morvelan-import writes from the real NWIS files are correct
// inputs: no warning (its remarks after the values included).
TEST(InputWarnings, ImportedNwisStationsGiveNone) {
  // Takes the importer's two texts straight to run_station, which checks that what the writer puts
  // into a station is accepted by the readers without a remark.
  const std::filesystem::path data = std::filesystem::path(MORVELAN_SOURCE_DIR) / "tests" / "nwis" / "data";
  for (const char* name : {"01594440_patuxent_bowie_md.rdb", "03335500_wabash_lafayette_in.rdb"}) {
    std::ifstream in(data / name);
    const auto stations = nwis::import_nwis(nwis::read_rdb(in, name), nwis::ImportOptions{});
    // Stops the test before stations[0] is used if the import gave no station or several.
    ASSERT_EQ(stations.size(), 1u) << name;
    const Outcome o = run_station(nwis::spc_text(stations[0], "site.txt"), nwis::txt_text(stations[0]), true);
    EXPECT_FALSE(o.stopped) << o.stop;
    EXPECT_TRUE(o.warnings.empty()) << name << testing::PrintToString(o.warnings);
  }
}

// Data files that are no Q/QINT file stop at once with one message.
TEST(InputWarnings, DataFilesWithoutPeakLinesStop) {
  // A small file in RDB form: comment lines with #, a line of column names, a line of column
  // widths, then rows separated by tabs.
  const std::string rdb =
      "#\n# U.S. Geological Survey\n# National Water Information System\n#\n"
      "agency_cd\tsite_no\tpeak_dt\tpeak_tm\tpeak_va\tpeak_cd\tgage_ht\n"
      "5s\t15s\t10d\t6s\t8s\t33s\t8s\n"
      "USGS\t01594440\t2000-03-22\t\t3640\t5\t11.90\n"
      "USGS\t01594440\t2001-06-08\t06:30\t3800\t5\t12.05\n";
  const std::string card =
      "H01594440   3859300765000 24003300000024010110000   0250000\n"
      "N01594440       PATUXENT RIVER NEAR BOWIE, MD\n"
      "301594440       20000322     3640 5   11.90\n"
      "301594440       20010608     3800 5   12.05\n";
  // `data` and `message` are plain pointers; those taken from `rdb` and `card` stay valid because
  // both strings live to the end of the test and are const.
  const struct {
    const char* data;
    const char* message;
  } cases[] = {
      {rdb.c_str(),
       "Error in data file site.txt: the file looks like an NWIS peak file (RDB), not Q and QINT lines; convert it "
       "with morvelan-import (see the README)"},
      {card.c_str(),
       "Error in data file site.txt: the file looks like an NWIS peak file in card-image (WATSTORE) form"},
      {"Annual peaks of Warning Creek\n1961 2650\n1962 5160\n",
       "Error in data file site.txt: no Q or QINT line (peaks are written Q YEAR FLOW or QINT YEAR LOWER UPPER, "
       "one per line)"},
      {"", "Error in data file site.txt: no Q or QINT line"},
  };
  for (const auto& c : cases) {
    // The specification is correct in every case, so the stop can come from the data text alone.
    const Outcome o = run_station(plain_spec(), c.data, true);
    ASSERT_TRUE(o.stopped) << c.data;
    // The messages are searched for inside the stop, since some are given here only by their
    // beginning.
    EXPECT_NE(o.stop.find(c.message), std::string::npos) << o.stop;
    // One console line, the message; no notice of the missing years.
    EXPECT_EQ(o.console, " " + o.stop.substr(o.stop.find_first_not_of(' ')) + "\n");
  }
  // The real NWIS file named as the data file.
  const std::filesystem::path nwis =
      std::filesystem::path(MORVELAN_SOURCE_DIR) / "tests" / "nwis" / "data" / "01594440_patuxent_bowie_md.rdb";
  // Without the file this last check is skipped and the test can still pass.
  if (std::filesystem::exists(nwis)) {
    std::ifstream in(nwis);
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration. The iterators copy every character, blanks and line ends included.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Outcome o = run_station(plain_spec(), text, true);
    ASSERT_TRUE(o.stopped);
    EXPECT_NE(o.stop.find("looks like an NWIS peak file (RDB)"), std::string::npos) << o.stop;
  }
}

// Stops that name no file carry what to change in the specification file.
TEST(InputWarnings, StopsWithoutAFileCarryAHint) {
  // The cases differ in what is left to fit. A threshold for 1999-2000 covers 2 of the 40 years,
  // which drops 38 peaks and falls short of the 3 years needed. A single peak in 1900 lies outside
  // the period. Without BEGYEAR and ENDYEAR the period is the year -99, so all 40 peaks fall
  // outside it.
  const struct {
    std::string spec, data;
    const char* stop;
    const char* hint;
    // Holds the analysis's warnings alone. The misspelled THERSHOLD in the first and last cases is
    // a reading warning and so is missing here; run_station returns it in Outcome::warnings.
    std::vector<std::string> carried;  // warnings the stop carries (prefixes)
  } cases[] = {
      {"I site.txt\nBEGYEAR 1961\nENDYEAR 2000\nTHERSHOLD 1961 2000 0 1e20\n", peak_lines(),
       " ** Observation thresholds missing **",
       "no THRESHOLD (or PCPT_THRESH) line was read; add one for the years of the record, e.g. THRESHOLD 1961 2000 "
       "0 1e20 (lower threshold 0, no upper threshold: every peak of those years is recorded)",
       {}},
      {"I site.txt\nBEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1800 1850 0 1e20\n", peak_lines(),
       "emafit: no observations", "no year of BEGYEAR..ENDYEAR is covered by a THRESHOLD line",
       {"warning: site.spc: 40 peaks in years that no perception threshold covers are dropped: water years "
        "1961-2000"}},
      {"I site.txt\nBEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1999 2000 0 1e20\n", peak_lines(),
       "emafit: too few observations", "at least 3 years must carry information",
       {"warning: site.spc: 38 peaks in years that no perception threshold covers are dropped: water years "
        "1961-1998"}},
      {"I site.txt\nBEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\n", "Q 1900 500\n",
       "emafit: all observations equal", "check that the data file (I) holds the station's peaks as Q YEAR FLOW",
       {"warning: site.spc: 1 peak of the data file lies outside the period and is not used (the period is "
        "BEGYEAR 1961 to ENDYEAR 2000): water years 1900"}},
      {"I site.txt\nTHRESHOLD 1961 2000 0 1e20\n", peak_lines(), "emafit: no observations",
       "no year of BEGYEAR..ENDYEAR is covered by a THRESHOLD line",
       {"warning: site.spc: 40 peaks of the data file lie outside the period and are not used (BEGYEAR and "
        "ENDYEAR are not given, so the period is the single year -99): water years 1961-2000"}},
      // The gaged years' threshold misspelled, and an iteration that does
      // not converge: the stop names the uncovered years.
      {historical_spec("THERSHOLD 1961 2000 0 1e20"), historical_data(), "failure to converge in p3_mom",
       "the peaks of water years 1961-2000 lie in no perception threshold; add a THRESHOLD line for the gaged "
       "years",
       {"warning: site.spc: 40 peaks in years that no perception threshold covers are dropped: water years "
        "1961-2000",
        "warning: site.spc: the EMA iteration did not converge after its cycling correction"}},
  };
  for (const auto& c : cases) {
    const Outcome o = run_station(c.spec, c.data, true);
    ASSERT_TRUE(o.stopped) << c.spec;
    // Compares the whole text, so the blank in front of "** Observation thresholds missing **"
    // counts. The hint is checked for a part of its text.
    EXPECT_EQ(o.stop, c.stop);
    EXPECT_NE(o.hint.find(c.hint), std::string::npos) << o.hint;
    // An equal count is required first, since the loop below indexes both lists.
    ASSERT_EQ(o.stop_warnings.size(), c.carried.size()) << testing::PrintToString(o.stop_warnings);
    for (std::size_t i = 0; i < c.carried.size(); ++i)
      EXPECT_EQ(o.stop_warnings[i].rfind(c.carried[i], 0), 0u) << o.stop_warnings[i];
  }
}

// Inputs that cannot mean what they say stop with a message naming the file,
// the line, the missing keyword and the fix; warnings found before the stop
// travel with it. None of them is ever the "all observations equal" stop.
TEST(InputWarnings, InputsThatCannotMeanWhatTheySayStop) {
  // The 40 correct peaks; the cases change the specification, one line of this text or all of it.
  const std::string peaks = peak_lines();
  // Replaces one line's text in a fresh copy of the peaks and returns that copy, so the cases do
  // not affect each other. `from` has to occur in the peaks: replace throws std::out_of_range when
  // find returns npos.
  const auto tiny = [&](const char* from, const char* to) {
    std::string d = peaks;
    return d.replace(d.find(from), std::string(from).size(), to);
  };
  std::string all_tiny;
  for (int y = 1961; y <= 2000; ++y) all_tiny += "Q " + std::to_string(y) + " " + std::to_string(y - 1960) + "e-300\n";
  const struct {
    const char* name;
    std::string spec, data;
    std::string stop;
    std::vector<std::string> carried;
  } cases[] = {
      {"weighted, nothing regional", plain_spec("SKEWOPT WEIGHTED\n"), peaks,
       "Error in specification file site.spc, line 6: SKEWOPT WEIGHTED weights the at-site skew with the regional "
       "skew by their mean square errors, but GENSKEW (the regional skew) and SKEWSD or SKEWMSE (its standard "
       "error or mean square error) are not given; add the lines (for example GENSKEW -0.1 and SKEWSD 0.55, with "
       "the values of the station's region), or write SKEWOPT STATION to use the at-site skew alone",
       {}},
      {"weighted without its accuracy", plain_spec("GENSKEW -0.1\nSKEWOPT weighted\n"), peaks,
       "Error in specification file site.spc, line 7: SKEWOPT WEIGHTED weights the at-site skew with the regional "
       "skew by their mean square errors, but SKEWSD or SKEWMSE (its standard error or mean square error) is not "
       "given; add the line (for example SKEWSD 0.55,",
       {}},
      {"general/var without the skew", plain_spec("SKEWOPT GENERAL/VAR\nSKEWMSE 0.3\n"), peaks,
       "Error in specification file site.spc, line 6: SKEWOPT GENERAL/VAR imposes the regional skew with its mean "
       "square error, but GENSKEW (the regional skew) is not given; add the line (for example GENSKEW -0.1,",
       {}},
      {"generalized without the skew", plain_spec("SKEWSD 0.55\nSKEWOPT GENERALIZED\n"), peaks,
       "Error in specification file site.spc, line 7: SKEWOPT GENERALIZED uses the regional skew in place of the "
       "at-site skew, but GENSKEW (the regional skew) is not given",
       {}},
      {"misspelled regional skew", plain_spec("GENSKWE -0.1\nSKEWSD 0.55\nSKEWOPT WEIGHTED\n"), peaks,
       "Error in specification file site.spc, line 8: SKEWOPT WEIGHTED weights the at-site skew with the regional "
       "skew by their mean square errors, but GENSKEW (the regional skew) is not given",
       {"warning: site.spc:6: 'GENSKWE' is not a keyword (did you mean GENSKEW?); the line is read as a comment"}},
      {"unknown option read as weighted", plain_spec("SKEWOPT REGIONAL\n"), peaks,
       "Error in specification file site.spc, line 6: SKEWOPT REGIONAL (read as WEIGHTED) weights the at-site skew",
       {"warning: site.spc:6: SKEWOPT value 'REGIONAL' is not one of STATION, WEIGHTED, GENERALIZED, GENERAL/VAR; "
        "it is treated as WEIGHTED"}},
      {"negative standard error", plain_spec("GENSKEW -0.1\nSKEWSD -0.55\nSKEWOPT WEIGHTED\n"), peaks,
       "Error in specification file site.spc, line 7: SKEWSD -0.55 is negative: a standard error of the regional "
       "skew is zero or positive (write SKEWSD 0.55)",
       {}},
      {"negative MSE, unweighted", plain_spec("SKEWMSE -0.3\n"), peaks,
       "Error in specification file site.spc, line 6: SKEWMSE -0.3 is negative: a mean square error of the regional "
       "skew is zero or positive (write SKEWMSE 0.3)",
       {}},
      {"flow below the smallest flow represented", plain_spec(), tiny("Q 1990 787", "Q 1990 1e-300"),
       "Error in data file site.txt, line 31: Q 1990: the flow 1e-300 is below 1e-99, the smallest flow the analysis "
       "represents (smaller flows would be read as zero flows); write 0 for a zero flow, or give the flows in larger "
       "units",
       {}},
      {"interval bound below it", plain_spec(), tiny("Q 1990 787", "QINT 1990 1e-120 900"),
       "Error in data file site.txt, line 31: QINT 1990: the flow 1e-120 is below 1e-99", {}},
      {"every flow below it", plain_spec(), all_tiny,
       "Error in data file site.txt, line 1: Q 1961: the flow 1e-300 is below 1e-99", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second pass shows that the stop does not depend on whether a sink for warnings was
    // given.
    for (bool collect : {true, false}) {
      const Outcome o = run_station(c.spec, c.data, collect);
      ASSERT_TRUE(o.stopped);
      // Cuts leading blanks. For an empty stop find_first_not_of gives npos, which min turns into
      // the size, so substr returns an empty string instead of throwing.
      const std::string stop = o.stop.substr(std::min(o.stop.find_first_not_of(' '), o.stop.size()));
      EXPECT_EQ(stop.rfind(c.stop, 0), 0u) << stop;
      EXPECT_EQ(stop.find("all observations"), std::string::npos);
      if (!collect) continue;
      // The reader's own stops carry no warnings; those read before it are
      // the caller's (Outcome::warnings).
      EXPECT_EQ(o.warnings.size(), c.carried.size()) << testing::PrintToString(o.warnings);
      // The count above is only an EXPECT and the test goes on after a mismatch, so the loop is
      // limited to the shorter list.
      for (std::size_t i = 0; i < std::min(o.warnings.size(), c.carried.size()); ++i)
        EXPECT_EQ(o.warnings[i].rfind(c.carried[i], 0), 0u) << o.warnings[i];
    }
  }
}

// The public API keeps the reading warnings first, then the analysis's.
TEST(InputWarnings, PublicStationCarriesReadingWarningsFirst) {
  // Uses real files, because read_station opens the specification and the data file itself.
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "morvelan_api_warnings";
  // Clears what an earlier run may have left, so that the station read is the one written here.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before they are read.
    std::ofstream(dir / "site.spc") << historical_spec("THERSHOLD 1961 2000 0 1e20");
    std::ofstream(dir / "site.txt") << historical_data("Q 1913 41,800\n");
  }
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const Station st = read_station("site.spc");
  // The directory is restored before the first ASSERT, which would leave the function at once on
  // failure.
  std::filesystem::current_path(here);
  ASSERT_EQ(st.warnings.size(), 3u);
  EXPECT_EQ(format_warning(st.warnings[0]),
            "warning: site.spc:6: 'THERSHOLD' is not a keyword (did you mean THRESHOLD?); the line is read as a "
            "comment");
  EXPECT_EQ(format_warning(st.warnings[1]),
            "warning: site.txt:3: '41,800' is read as 41: a comma ends a value; write 41800");
  // The warning for the repeated year 1913, placed on the same data line as the comma warning
  // before it.
  EXPECT_EQ(st.warnings[2].line, 3);
  const StationResult r = analyse_station(st);
  // Guards the index used below: there must be at least one warning beyond those of reading.
  ASSERT_GT(r.warnings.size(), st.warnings.size());
  for (std::size_t i = 0; i < st.warnings.size(); ++i) EXPECT_EQ(r.warnings[i].text, st.warnings[i].text);
  EXPECT_EQ(r.warnings[st.warnings.size()].file, "site.spc");
  EXPECT_EQ(r.warnings[st.warnings.size()].line, 0);
}

// A station that stops keeps its warnings in the API's error: those of
// reading first, then those of the analysis before the stop.
TEST(InputWarnings, ApiErrorCarriesTheWarningsBeforeTheStop) {
  // Covers both ways to an Error: a station that reads well and stops in the analysis, and one
  // whose data file is refused during reading.
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "morvelan_api_stop_warnings";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "site.spc") << historical_spec("THERSHOLD 1961 2000 0 1e20");
    std::ofstream(dir / "site.txt") << historical_data();
    std::ofstream(dir / "rdb.spc") << "GENSKWE -0.1\nI site.rdb\n";
    std::ofstream(dir / "site.rdb") << "agency_cd\tsite_no\tpeak_dt\tpeak_va\n5s\t15s\t10d\t8s\n";
  }
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // Outside the handlers below, since this read has to succeed; its THERSHOLD warning travels with
  // the station.
  const Station st = read_station("site.spc");
  std::vector<std::string> stop_warnings, read_warnings;
  std::string message, read_message;
  std::vector<Diagnostic> said;
  // If nothing were thrown, `message` would stay empty and the comparison below would fail, so no
  // FAIL is needed here.
  try {
    analyse_station(st);
  } catch (const Error& e) {
    message = e.what();
    for (const Warning& w : e.warnings()) stop_warnings.push_back(format_warning(w));
    said = e.diagnostics();
  }
  try {
    read_station("rdb.spc");
  } catch (const Error& e) {
    read_message = e.what();
    for (const Warning& w : e.warnings()) read_warnings.push_back(format_warning(w));
  }
  // Restored after both reads, which use bare file names, and before the checks, which can leave
  // the test early.
  std::filesystem::current_path(here);
  EXPECT_EQ(message, "failure to converge in p3_mom");
  // And what the analysis had recorded: the failed iteration and its dump
  // of 21 iterates last.
  const auto failed = std::find_if(said.begin(), said.end(),
                                   [](const Diagnostic& d) { return d.kind == DiagnosticKind::ema_no_convergence; });
  ASSERT_NE(failed, said.end());
  // The failed iteration itself and the 21 iterates after it, up to the end of the list, make 22.
  ASSERT_EQ(said.end() - failed, 22);
  EXPECT_TRUE(std::all_of(failed + 1, said.end(),
                          [](const Diagnostic& d) { return d.kind == DiagnosticKind::ema_iterate; }));
  // One from reading, the misspelled keyword, and two from the analysis: the 40 uncovered peaks
  // and the iteration that did not converge.
  ASSERT_EQ(stop_warnings.size(), 3u) << testing::PrintToString(stop_warnings);
  EXPECT_EQ(stop_warnings[0].rfind("warning: site.spc:6: 'THERSHOLD' is not a keyword", 0), 0u);
  EXPECT_EQ(stop_warnings[1].rfind("warning: site.spc: 40 peaks in years that no perception threshold covers", 0), 0u);
  EXPECT_EQ(stop_warnings[2].rfind("warning: site.spc: the EMA iteration did not converge", 0), 0u);
  EXPECT_EQ(read_message.rfind("Error in data file site.rdb: the file looks like an NWIS peak file (RDB)", 0), 0u)
      << read_message;
  // The refused data file leaves no Station to hold the warning, so the error has to bring it.
  ASSERT_EQ(read_warnings.size(), 1u);
  EXPECT_EQ(read_warnings[0].rfind("warning: rdb.spc:1: 'GENSKWE' is not a keyword", 0), 0u);
}

// An empty specification with no records has no threshold, which is enough for the analysis to
// stop with a hint.
TEST(InputWarnings, HintReachesTheApiError) {
  const Station st = make_station(StationSpec{}, {});
  try {
    analyse_station(st);
    // Reached only when the call above returns, which would otherwise let the test pass without a
    // check.
    FAIL() << "a station without thresholds stops";
  } catch (const Error& e) {
    // The API's text begins with the asterisks, while the RunStop seen by run_station has a blank
    // before them.
    EXPECT_EQ(std::string(e.what()), "** Observation thresholds missing **");
    EXPECT_NE(e.hint().find("add one for the years of the record"), std::string::npos) << e.hint();
  }
}

// Records given in memory get the warnings the data-file reader gives the
// same Q and QINT lines, their positions as the lines; the three builders
// (make_station, station_from_text, with_settings) carry them.
TEST(InputWarnings, RecordsInMemoryGetTheDataReadersWarnings) {
  // Each record is a year with its lower and upper flow. Equal flows correspond to a Q line and
  // different ones to a QINT line, so {2001, 30, 15} is written QINT 2001 30 15, with its bounds
  // reversed.
  const struct {
    std::vector<DataRecord> records;
    std::string lines;  // the same records as a data file
  } cases[] = {
      {{{2000, 10, 10}, {2001, 20, 20}, {2001, 25, 25}}, "Q 2000 10\nQ 2001 20\nQ 2001 25\n"},
      {{{2000, 10, 10}, {2001, 30, 15}}, "Q 2000 10\nQINT 2001 30 15\n"},
      {{{2000, -5, -5}, {2001, 1, 1}, {2001, 2, 2}, {2001, 3, 3}}, "Q 2000 -5\nQ 2001 1\nQ 2001 2\nQ 2001 3\n"},
      {{{2000, 10, 10}, {2001, 0, 15}}, "Q 2000 10\nQINT 2001 0 15\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::ostringstream console;
    Computation ctx(&console);
    std::istringstream in(c.lines);
    std::vector<DataRecord> read;
    std::vector<Warning> want;
    // The data-file reader supplies the expected list, so the test holds no warning texts of its
    // own. The name "records" is what the builders use when no name is given, which lets the
    // formatted lines be compared whole.
    read_data_file(ctx, in, "records", read, &want);
    const Station made = make_station(StationSpec{}, c.records);
    const Station texted = station_from_text("BEGYEAR 2000\nENDYEAR 2001\n", c.records);
    // With a name the warnings' file becomes "x.spc records", so file and text are compared
    // separately below.
    const Station named = station_from_text("BEGYEAR 2000\n", c.records, "x.spc");
    // Equal counts also show that the builders' settings add no warnings of their own; the loop
    // below relies on them for its index.
    ASSERT_EQ(made.warnings.size(), want.size());
    ASSERT_EQ(texted.warnings.size(), want.size());
    ASSERT_EQ(named.warnings.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(format_warning(made.warnings[i]), format_warning(want[i]));
      EXPECT_EQ(format_warning(texted.warnings[i]), format_warning(want[i]));
      EXPECT_EQ(named.warnings[i].file, "x.spc records");
      EXPECT_EQ(named.warnings[i].text, want[i].text);
    }
    // New settings keep the records' warnings.
    const Station again = with_settings(texted, "BEGYEAR 1999\nENDYEAR 2001\n");
    EXPECT_EQ(again.warnings.size(), want.size());
    EXPECT_EQ(again.spec.begyear, 1999);
  }
}

// with_settings replaces the settings' warnings and keeps the others: the
// STATION-skew warning of GENSKEW goes when SKEWOPT WEIGHTED is given.
TEST(InputWarnings, NewSettingsReplaceTheWarningsOfTheOld) {
  // Forty records with equal lower and upper flows, one per year, and a second for 1970, which
  // gives the one warning that belongs to the records.
  std::vector<DataRecord> records;
  for (int i = 0; i < 40; ++i) records.push_back({1961 + i, kPeaks[i], kPeaks[i]});
  records.push_back({1970, 9000, 9000});  // a second record for 1970
  const Station st = station_from_text("BEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\nGENSKEW -0.1\n",
                                       records, "s.spc");
  // The settings' warning comes first and the records' second. The file names tell them apart:
  // "s.spc" and "s.spc records".
  ASSERT_EQ(st.warnings.size(), 2u);
  EXPECT_EQ(st.warnings[0].file, "s.spc");  // GENSKEW without weight
  EXPECT_EQ(st.warnings[1].file, "s.spc records");
  const Station w = with_settings(
      st, "BEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\nGENSKEW -0.1\nSKEWSD 0.55\nSKEWOPT WEIGHTED\n");
  // GENSKEW now has weight, so its warning is gone and the repeated year 1970 is left.
  ASSERT_EQ(w.warnings.size(), 1u);
  EXPECT_EQ(w.warnings[0].file, "s.spc records");
  EXPECT_EQ(w.spec.skew_option, WeightOption::weighted);
  // SKEWSD is stored as a mean square error, its square: 0.55 * 0.55, about 0.3025. Writing the
  // product here allows an exact comparison.
  EXPECT_EQ(w.spec.skewmse, 0.55 * 0.55);
  // All 41 records are kept, the repeated year included.
  EXPECT_EQ(w.records.size(), records.size());
  // `st` was built with GENSKEW -0.1, but the new text replaces the settings as a whole and is not
  // merged with them, so the regional skew is missing here.
  EXPECT_THROW(with_settings(st, "SKEWOPT WEIGHTED\n"), Error);  // no regional skew: a stop
}

}  // namespace
}  // namespace morvelan
