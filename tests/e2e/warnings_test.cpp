// Whole runs of build/morvelan on one small station per input mistake: the
// warning reaches standard error; standard output, the report and the CSV
// file are byte for byte those of the same run with standard error thrown
// away (warnings change nothing else); --strict ends the station with exit
// status 1. Data files that are no Q/QINT file stop at once with one line.
#include <gtest/gtest.h>

#include "test_files.h"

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

// Both names are references to the shared path objects, so no path is copied here; they are read
// only while a test runs.
const fs::path& kSource = morvelan::test::kSourceDir;
const fs::path& kBinary = morvelan::test::kBinaryDir;
using morvelan::test::read_file;

// The report with its date line masked.
std::string report_text(const fs::path& p) {
  // Masks the time stamp, which would differ between two runs made in different seconds. The
  // pattern takes 34 blanks, weekday, month, day, time, year and six blanks; a one-digit day may
  // be padded with a blank. It needs exactly this layout: a date line of another shape stays in
  // the text and can make equal reports compare unequal.
  static const std::regex date(R"(\n {34}[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} {6}\n)");
  // The match takes the line breaks on both sides, so the replacement puts them back and the
  // neighbouring lines stay separate.
  return std::regex_replace(read_file(p), date, "\n<date>\n");
}

// 40 peaks (cfs) of a synthetic systematic record, 1961-2000.
const int kPeaks[] = {2650, 5160, 1470, 4450, 2160, 2160, 7500, 2750, 2450, 3820, 4810, 2470, 3520, 1440,
                      2030, 1950, 1170, 1050, 985,  2190, 2280, 2090, 2610, 1160, 2400, 2880, 3870, 1540,
                      2000, 787,  1880, 710,  1110, 4730, 708,  3980, 3030, 2100, 3270, 3410};

std::string peak_lines() {
  std::string s = "Synthetic annual peaks (cfs)\n";
  for (int i = 0; i < 40; ++i) s += "Q " + std::to_string(1961 + i) + " " + std::to_string(kPeaks[i]) + "\n";
  return s;
}

const std::string kPlainSpec =
    "STATION  Warning Creek (synthetic)\nI site.txt\nBEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\n";

// The period before 1961 has a threshold of 20000, so the peaks 41800 and 33900 lie above it and
// 12000 lies below. `gaged_line` comes without a line break and is meant to cover 1961-2000. CSV
// YES makes the CSV comparison in check_mistake apply to these cases.
std::string historical_spec(const std::string& gaged_line) {
  return "STATION  Warning Creek with floods (synthetic)\nI site.txt\nBEGYEAR 1850\nENDYEAR 2000\n"
         "THRESHOLD 1850 1960 20000 1e20\n" +
         gaged_line + "\nCSV YES\n";
}

// `name` becomes part of the working directory and, for the parameterised suites, of the test
// name. It must therefore be unique and hold only letters, digits and underscores. `warning` is
// searched as plain text, without its line break.
struct Mistake {
  const char* name;
  std::string spec, data;
  std::string warning;  // a line standard error must hold
};

// GoogleTest finds this overload by argument-dependent lookup and shows the short name for a
// parameter; without it the struct would be printed as raw bytes.
void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

// `status` is -1 when the command did not exit normally. `err` stays empty when standard error was
// thrown away, so a search in it proves nothing for such a run.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// Writes the station into a fresh directory and runs the program there.
RunResult run_case(const Mistake& m, const std::string& tag, const std::string& options, bool keep_stderr) {
  const fs::path dir = kBinary / "e2e-work" / ("warn-" + std::string(m.name) + tag);
  // Output of an earlier run must go first: a leftover site.out or site.csv would mislead the
  // tests that check whether a file exists.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before the program starts.
  std::ofstream(dir / "site.spc") << m.spec;
  std::ofstream(dir / "site.txt") << m.data;
  // The names after cd are relative, so site.spc, out.txt and err.txt all lie in the case's
  // directory. Standard input is /dev/null, so a read from it gets end of file instead of waiting.
  const std::string cmd = "cd '" + dir.string() + "' && '" + (kBinary / "morvelan").string() + "' " + options +
                          " site.spc > out.txt " + (keep_stderr ? "2> err.txt" : "2> /dev/null") + " < /dev/null";
  // system() returns a wait status, not the exit code; WEXITSTATUS holds a meaningful value only
  // when WIFEXITED is true.
  const int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(dir / "out.txt");
  if (keep_stderr) r.err = read_file(dir / "err.txt");
  return r;
}

// Must build the same path as run_case, with the same tag, or the checks look in a directory that
// no run has written.
fs::path case_dir(const Mistake& m, const std::string& tag) {
  return kBinary / "e2e-work" / ("warn-" + std::string(m.name) + tag);
}

// Runs the station three times in separate directories: with standard error kept, with it
// discarded, and with --strict. The first two must agree in everything but standard error.
void check_mistake(const Mistake& m) {
  const RunResult loud = run_case(m, "", "", true);
  const RunResult quiet = run_case(m, "-quiet", "", false);
  EXPECT_EQ(loud.status, 0) << loud.out;
  // The added line break requires the warning to end its line, so text appended to the message
  // fails the test.
  EXPECT_NE(loud.err.find(m.warning + "\n"), std::string::npos) << "standard error:\n" << loud.err;
  // Warnings reach standard error only (the console's own diagnostics, such
  // as "warning: ci_ema_m3", are part of standard output as before).
  EXPECT_EQ(loud.out.find(m.warning), std::string::npos);
  EXPECT_EQ(loud.out, quiet.out);
  EXPECT_EQ(report_text(case_dir(m, "") / "site.out"), report_text(case_dir(m, "-quiet") / "site.out"));
  // Compares existence first, because a case without CSV YES need not have a file; the contents
  // are compared only when there is one.
  EXPECT_EQ(fs::exists(case_dir(m, "") / "site.csv"), fs::exists(case_dir(m, "-quiet") / "site.csv"));
  if (fs::exists(case_dir(m, "") / "site.csv")) {
    EXPECT_EQ(read_file(case_dir(m, "") / "site.csv"), read_file(case_dir(m, "-quiet") / "site.csv"));
  }
  const RunResult strict = run_case(m, "-strict", "--strict", true);
  EXPECT_EQ(strict.status, 1) << strict.out;
  EXPECT_NE(strict.err.find(m.warning + "\n"), std::string::npos) << strict.err;
}

// Mistakes the analysis finds (peak placement, cycling correction).
class AnalysisMistake : public ::testing::TestWithParam<Mistake> {};

TEST_P(AnalysisMistake, WarningOnStandardErrorOnlyAndStrictFails) { check_mistake(GetParam()); }

// In `cycling` the misspelt THERSHOLD leaves 1961-2000 without a threshold, so all 40 peaks are
// dropped. In `outside` 1958 precedes BEGYEAR 1961. In `below` 12000 in 1950 is under the
// threshold of 20000.
INSTANTIATE_TEST_SUITE_P(
    Runs, AnalysisMistake,
    ::testing::Values(
        Mistake{"cycling", historical_spec("THERSHOLD 1961 2000 0 1e20"), "Q 1913 41800\nQ 1936 33900\n" + peak_lines(),
                "warning: site.spc: 40 peaks in years that no perception threshold covers are dropped: water years "
                "1961-2000; add a THRESHOLD line for these years (e.g. THRESHOLD FIRST LAST 0 1e20 for gaged years)"},
        Mistake{"outside", kPlainSpec, "Q 1958 3100\n" + peak_lines(),
                "warning: site.spc: 1 peak of the data file lies outside the period and is not used (the period is "
                "BEGYEAR 1961 to ENDYEAR 2000): water years 1958"},
        Mistake{"below", historical_spec("THRESHOLD 1961 2000 0 1e20"),
                "Q 1913 41800\nQ 1936 33900\nQ 1950 12000\n" + peak_lines(),
                "warning: site.spc: 1 peak of the historical period below the perception threshold of the year is "
                "read as censored (below the threshold, flow unknown): water years 1950; lower the THRESHOLD of "
                "these years if the peaks were observed"}),
    [](const testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

// Mistakes the readers find (specification and data files).
class ReaderMistake : public ::testing::TestWithParam<Mistake> {};

TEST_P(ReaderMistake, WarningOnStandardErrorOnlyAndStrictFails) { check_mistake(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Runs, ReaderMistake,
    ::testing::Values(
        Mistake{"lomethd", kPlainSpec + "LOMETHD GBT\n", peak_lines(),
                "warning: site.spc:6: 'LOMETHD' is not a keyword (did you mean LOMETHOD?); the line is read as a "
                "comment"},
        Mistake{"skewopt", kPlainSpec + "GENSKEW -0.1\nSKEWSD 0.55\nSKEWOPT WIEGHTED\n", peak_lines(),
                "warning: site.spc:8: SKEWOPT value 'WIEGHTED' is not one of STATION, WEIGHTED, GENERALIZED, "
                "GENERAL/VAR (did you mean WEIGHTED?); it is treated as WEIGHTED"},
        Mistake{"csv", kPlainSpec + "CSV yes\n", peak_lines(),
                "warning: site.spc:6: CSV value 'yes' is not YES; no CSV file is written (write CSV YES, in upper "
                "case, for one)"},
        Mistake{"unweighted", kPlainSpec + "GENSKEW -0.1\nSKEWSD 0.55\n", peak_lines(),
                "warning: site.spc:6: GENSKEW, SKEWSD given, but SKEWOPT STATION (the default) gives the regional "
                "skew no weight; the fit uses the at-site skew (write SKEWOPT WEIGHTED to weight it, GENERALIZED "
                "to use it)"},
        Mistake{"comma", historical_spec("THRESHOLD 1961 2000 0 1e20"),
                "Q 1913 41800\nQ 1936 33,900\n" + peak_lines(),
                "warning: site.txt:2: '33,900' is read as 33: a comma ends a value; write 33900"},
        Mistake{"duplicate", kPlainSpec, peak_lines() + "Q 1967 75000\n",
                "warning: site.txt:42: a second peak line for water year 1967 (line 8 gives 7500); the later one, "
                "75000, is used"},
        Mistake{"skewsd", kPlainSpec + "GENSKEW -0.1\nSKEWSD 9.9\nSKEWOPT GENERAL/VAR\n", peak_lines(),
                "warning: site.spc:7: the standard error of the regional skew is 9.9 (SKEWSD, or the root of "
                "SKEWMSE), beyond that of any regional skew study (at most about 3); check that it is a standard "
                "error and not a mean square error or a percentage"},
        Mistake{"qint", kPlainSpec, peak_lines() + "QINT 1970 5000 3000\n",
                "warning: site.txt:42: QINT 1970: the lower flow 5000 is above the upper flow 3000; write the lower "
                "bound first"},
        Mistake{"third", kPlainSpec, peak_lines() + "Q 1967 75000\nQ 1967 7600\n",
                "warning: site.txt:43: a third peak line for water year 1967 (line 42 gives 75000); the later one, "
                "7600, is used"},
        Mistake{"negative", kPlainSpec, "Q 1960 -500\n" + peak_lines(),
                "warning: site.txt:1: Q 1960: the flow -500 is negative, read as a zero flow (write 0 for a zero "
                "flow, or the peak's value)"},
        Mistake{"sdopt", kPlainSpec + "SDOPT WEIGHTED\n", peak_lines(),
                "warning: site.spc:6: SDOPT WEIGHTED given, but the standard deviation is always the at-site one: "
                "SDOPT, GENSD, SDMSE and SDSD change no result (remove the lines)"}),
    [](const testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

// Inputs that cannot mean what they say: the station stops with exit status
// 1, the console and standard error name the file, the line and the fix.
TEST(InputStop, NamesFileLineAndFix) {
  std::string tiny;
  for (int y = 1961; y <= 2000; ++y) tiny += "Q " + std::to_string(y) + " " + std::to_string(y - 1960) + "e-300\n";
  // Here `warning` holds the error text without a prefix; the console puts a blank before it and
  // standard error the program and station names.
  const Mistake cases[] = {
      {"weighted", kPlainSpec + "SKEWOPT WEIGHTED\n", peak_lines(),
       "Error in specification file site.spc, line 6: SKEWOPT WEIGHTED weights the at-site skew with the regional "
       "skew by their mean square errors, but GENSKEW (the regional skew) and SKEWSD or SKEWMSE (its standard error "
       "or mean square error) are not given; add the lines (for example GENSKEW -0.1 and SKEWSD 0.55, with the "
       "values of the station's region), or write SKEWOPT STATION to use the at-site skew alone"},
      {"negsd", kPlainSpec + "GENSKEW -0.1\nSKEWSD -0.55\nSKEWOPT WEIGHTED\n", peak_lines(),
       "Error in specification file site.spc, line 7: SKEWSD -0.55 is negative: a standard error of the regional "
       "skew is zero or positive (write SKEWSD 0.55)"},
      {"tiny", kPlainSpec, tiny,
       "Error in data file site.txt, line 1: Q 1961: the flow 1e-300 is below 1e-99, the smallest flow the analysis "
       "represents (smaller flows would be read as zero flows); write 0 for a zero flow, or give the flows in larger "
       "units"},
  };
  for (const Mistake& m : cases) {
    // These are errors, not warnings, so the outcome must be the same with and without --strict.
    for (const char* options : {"", "--strict"}) {
      const RunResult r = run_case(m, options[0] ? "-strict" : "", options, true);
      EXPECT_EQ(r.status, 1) << m.name;
      EXPECT_NE(r.out.find(" " + m.warning + "\n"), std::string::npos) << m.name << "\n" << r.out;
      EXPECT_NE(r.err.find("morvelan: site.spc: failed: " + m.warning + "\n"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(case_dir(m, options[0] ? "-strict" : "") / "site.out")) << m.name;
    }
  }
}

// Numerical trouble (here the t quantile of limits at a confidence level of
// 1 - 1e-11, beyond what the distribution function resolves, in the rows of
// --aep): a warning naming the values it touched, the status "warning" in
// the JSON document and the summary, standard output as without it; under
// --strict the station ends as an error.
TEST(NumericalTrouble, WarningStatusAndStrictFails) {
  const Mistake m{"trouble", kPlainSpec, peak_lines(),
                  "warning: site.spc: numerical trouble in the requested rows"};
  // Ends in the --confidence option, so each run appends its own level.
  const std::string options = "--json --summary s.tsv --aep 0.01 --confidence ";
  const RunResult loud = run_case(m, "", options + "0.99999999999", true);
  EXPECT_EQ(loud.status, 0) << loud.out;
  // The message goes on with details in parentheses, so check_mistake, which wants a line break
  // there, cannot be used.
  EXPECT_NE(loud.err.find(m.warning + " ("), std::string::npos) << loud.err;
  EXPECT_NE(loud.err.find("console lines: ERROR IN FP_TNC_ICDF); these values may be wrong\n"), std::string::npos)
      << loud.err;
  EXPECT_EQ(loud.out.find("numerical trouble"), std::string::npos);
  const std::string json = read_file(case_dir(m, "") / "site.json");
  EXPECT_NE(json.find("\"status\": \"warning\""), std::string::npos);
  EXPECT_NE(json.find("\"status_message\": \"numerical trouble in the requested rows ("), std::string::npos);
  // The leading line break requires the station's row to start a line below the heading; the
  // fields are separated by tabs.
  EXPECT_NE(read_file(case_dir(m, "") / "s.tsv").find("\nsite.spc\twarning\t1\t"), std::string::npos);
  const RunResult quiet = run_case(m, "-quiet", options + "0.99999999999", false);
  EXPECT_EQ(loud.out, quiet.out);
  // A level the limits resolve: no trouble, status "ok".
  const RunResult clean = run_case(m, "-clean", options + "0.99", true);
  EXPECT_EQ(clean.err.find("warning:"), std::string::npos) << clean.err;
  EXPECT_NE(read_file(case_dir(m, "-clean") / "site.json").find("\"status\": \"ok\""), std::string::npos);
  EXPECT_NE(read_file(case_dir(m, "-clean") / "s.tsv").find("\nsite.spc\tok\t0\t"), std::string::npos);
  const RunResult strict = run_case(m, "-strict", "--strict " + options + "0.99999999999", true);
  EXPECT_EQ(strict.status, 1) << strict.out;
  EXPECT_NE(strict.out.find("Error: --strict and 1 warning(s) of numerical trouble (see standard error)"),
            std::string::npos)
      << strict.out;
  EXPECT_FALSE(fs::exists(case_dir(m, "-strict") / "site.json"));
}

// Without warnings --strict changes nothing: the same bytes, exit status 0.
TEST(StrictRun, CleanStationIsUnchanged) {
  // CSV YES is added so that there is a CSV file to compare; the empty warning is not looked at.
  const Mistake clean{"clean", kPlainSpec + "CSV YES\n", peak_lines(), ""};
  const RunResult plain = run_case(clean, "", "", true);
  const RunResult strict = run_case(clean, "-strict", "--strict", true);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(strict.status, 0);
  EXPECT_EQ(plain.err.find("warning:"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.out, strict.out);
  EXPECT_EQ(report_text(case_dir(clean, "") / "site.out"), report_text(case_dir(clean, "-strict") / "site.out"));
  EXPECT_EQ(read_file(case_dir(clean, "") / "site.csv"), read_file(case_dir(clean, "-strict") / "site.csv"));
}

// A real NWIS download named as the data file, and a file without Q lines:
// one message after the specification is read, no notices of missing years.
TEST(DataFileStop, NwisFileAndFileWithoutPeakLinesStopAtOnce) {
  const Mistake cases[] = {
      {"rdb", kPlainSpec, read_file(kSource / "tests" / "nwis" / "data" / "01594440_patuxent_bowie_md.rdb"),
       "Error in data file site.txt: the file looks like an NWIS peak file (RDB), not Q and QINT lines; convert it "
       "with morvelan-import (see the README)"},
      {"noq", kPlainSpec, "Annual peaks of Warning Creek\n1961 2650\n1962 5160\n",
       "Error in data file site.txt: no Q or QINT line (peaks are written Q YEAR FLOW or QINT YEAR LOWER UPPER, "
       "one per line)"},
  };
  for (const Mistake& m : cases) {
    // Guards the case read from the source tree: with empty text the run would not test a download
    // at all.
    ASSERT_GT(m.data.size(), 0u) << m.name;
    const RunResult r = run_case(m, "", "", true);
    EXPECT_EQ(r.status, 1) << m.name;
    const std::size_t read = r.out.find("Specification lines read:");
    // Must stop the test here: with npos the next line would search from the end, get npos again,
    // and npos + 1 is 0, so `after` would be the whole output.
    ASSERT_NE(read, std::string::npos) << r.out;
    const std::string after = r.out.substr(r.out.find('\n', read) + 1);
    // An exact comparison, not a search, so any further console line after the specification count
    // fails the test.
    EXPECT_EQ(after, " " + m.warning + "\n") << m.name;
  }
}

}  // namespace
