/*
 * Runs the driver in-process on small stations written to a temporary directory, and checks the
 * exit status, the console transcript, standard error and the files left behind. Most expected
 * transcripts are put together from the same pieces, the padded file name, the finishing lines and
 * the closing count, and are compared after the banner and the diagnostics of the fit have been
 * filtered out. The line counts in them follow from the station files written here, so a change to
 * those files changes the expected numbers as well. The later tests pass whole argument lists and
 * capture standard error, to cover parallel jobs and progress output.
 */
#include "driver/run_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <tuple>

#include "driver_test_util.h"
#include "support/context.h"

namespace morvelan {
namespace {

using testing::pad80;
using testing::run_program;
using testing::split_lines;
using testing::TempDir;

// A small systematic station `stem` in `dir`: its specification file names
// its data file by absolute path. Returns the specification path.
std::string make_station(const TempDir& dir, const std::string& stem, const std::string& extra = "",
                         bool with_i_line = true) {
  // The path is absolute because TempDir gives absolute names, so the station can be run from any
  // working directory and its specification can be copied elsewhere and still find its data.
  const std::string data = dir / (stem + ".txt");
  // One title line and twelve Q lines make 13, the number the transcripts expect after "Data lines
  // read:".
  testing::write_file(data, "Annual peaks\nQ 1990 1200\nQ 1991 3400\nQ 1992 950\nQ 1993 2100\n"
                            "Q 1994 1700\nQ 1995 640\nQ 1996 2900\nQ 1997 1500\nQ 1998 4800\n"
                            "Q 1999 1100\nQ 2000 1900\nQ 2001 1350\n");
  std::string spec = "STATION " + stem + "\n";
  if (with_i_line) spec += "I " + data + "\n";
  spec += "BEGYEAR 1990\nENDYEAR 2001\nTHRESHOLD 1990 2001 0 1e20\n" + extra;
  testing::write_file(dir / (stem + ".spc"), spec);
  return dir / (stem + ".spc");
}

// The name is padded or cut to 80 columns, as the driver prints it, so trailing blanks are part of
// the comparison.
std::string finished(const std::string& spec) {
  return "  Finished Processing: " + pad80(spec) + "\n  Normal Termination\n\n";
}

// The count is right-aligned in three columns: 1 gives "Processed   1" and 999 fills the field.
// The buffer has room for the widest int.
std::string closing(int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\nProcessed %3d specification files\n\n", n);
  return buf;
}

// The driver's own console lines from the first " Input File: " line on
// (after the banner); diagnostics of the fit in between are left out.
std::string after_banner(const std::string& console) {
  // When no station was begun, as with a missing command file, there is no such line and the whole
  // console is filtered instead.
  const std::size_t p = console.find(" Input File: ");
  static const char* const kDriverLines[] = {
      " Input File: ", " Specification lines read: ", " Data lines read:", "  Finished Processing: ",
      "  Normal Termination", "Processed ", " File does not exist: ", " Enter SPECIFICATION filename",
      " Data file does not exist: ", " Error ", "  ** ", " End of console input"};
  std::string kept;
  for (const std::string& line : split_lines(p == std::string::npos ? console : console.substr(p))) {
    // Blank lines are kept because the finishing and closing texts contain them. A blank line
    // printed by the driver in a new place therefore fails the comparisons.
    bool keep = line.empty();
    // A line is kept only when it starts with one of the prefixes; the same words further along a
    // line do not count. A new driver message needs its prefix in the list, or the transcripts
    // will not see it.
    for (const char* prefix : kDriverLines) keep = keep || line.rfind(prefix, 0) == 0;
    if (keep) kept += line + "\n";
  }
  return kept;
}

TEST(RunDriver, BannerLayout) {
  TempDir dir;
  const std::string spec = make_station(dir, "a");
  const auto r = run_program(spec);
  const auto lines = split_lines(r.console);
  ASSERT_GE(lines.size(), 17u);
  const std::string stars(80, '*');
  const std::vector<std::string> expected = {
      "", "", "", stars, "", "", std::string(39, ' ') + "EMA ANALYSIS",
      std::string(33, ' ') + "Computed by Morvelan 0.950",
      std::string(38, ' ') + "morvelan proj.", std::string(38, ' ') + "ffa@example.org",
      std::string(38, ' ') + "see the README", "", "", "", stars, "", ""};
  // The banner takes 17 lines, indexes 0 to 16, so the first input line must stand at index 17
  // with nothing in between.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(lines[17], " Input File: " + pad80(spec));
}

TEST(RunDriver, OneStationTranscript) {
  TempDir dir;
  const std::string spec = make_station(dir, "site");
  const auto r = run_program(spec);
  EXPECT_EQ(r.status, 0);
  const std::string expected = " Input File: " + pad80(spec) + "\n" +
                               " Specification lines read:            5\n" +
                               " Data lines read:                    13\n" + finished(spec) + closing(1);
  EXPECT_EQ(after_banner(r.console), expected);
  EXPECT_TRUE(testing::exists(dir / "site.out"));
  // The station has no CSV line, so the report is the only result file expected.
  EXPECT_FALSE(testing::exists(dir / "site.csv"));
}

TEST(RunDriver, BatchOfThreeReusesTheDataFileWithoutAnILine) {
  TempDir dir;
  const std::string a = make_station(dir, "a");
  const std::string b = make_station(dir, "b", "", false);
  // Three more lines raise the count of this file from 13 to 16. The count of 16 printed for the
  // second station then proves which file it read, since its own has 13.
  testing::write_file(dir / "a.txt", testing::read_file(dir / "a.txt") + "c\nc\nc\n");  // 16 lines
  const std::string c = make_station(dir, "c");
  // The first name ends in a carriage return and line feed, the others in a line feed alone; the
  // return must not become part of the name.
  testing::write_file(dir / "run.cmd", a + "\r\n" + b + "\n" + c + "\n");
  const auto r = run_program(dir / "run.cmd");
  EXPECT_EQ(r.status, 0);
  const std::string expected =
      " Input File: " + pad80(a) + "\n Specification lines read:            5\n" +
      " Data lines read:                    16\n" + finished(a) +
      " Input File: " + pad80(b) + "\n Specification lines read:            4\n" +
      " Data lines read:                    16\n" + finished(b) +
      " Input File: " + pad80(c) + "\n Specification lines read:            5\n" +
      " Data lines read:                    13\n" + finished(c) + closing(3);
  EXPECT_EQ(after_banner(r.console), expected);
  for (const char* out : {"a.out", "b.out", "c.out"}) EXPECT_TRUE(testing::exists(dir / out));
}

TEST(RunDriver, BatchPromptsForABlankOrMissingName) {
  TempDir dir;
  const std::string a = make_station(dir, "a");
  const std::string b = make_station(dir, "b");
  // The first name is blank and the second does not exist. A blank name leads straight to the
  // prompt, while a missing one is first reported as missing.
  testing::write_file(dir / "run.cmd", "\n" + (dir / "nosuch.spc") + "\n");
  // The first answer serves the blank name. For the missing one, gone.spc is reported and asked
  // for again, then the empty answer is passed over without a new prompt, and the last answer is
  // taken. That makes two stations in the closing count.
  const auto r = run_program(dir / "run.cmd", a + "\n" + (dir / "gone.spc") + "\n\n" + b + "\n");
  EXPECT_EQ(r.status, 0);
  const std::string prompt = " Enter SPECIFICATION filename (a80)\n";
  const std::string expected =
      " Input File: " + pad80("") + "\n" + prompt + " Specification lines read:            5\n" +
      " Data lines read:                    13\n" + finished(a) +
      " Input File: " + pad80(dir / "nosuch.spc") + "\n File does not exist: " + pad80(dir / "nosuch.spc") +
      "\n" + prompt + " File does not exist: " + pad80(dir / "gone.spc") + "\n" + prompt +
      " Specification lines read:            5\n Data lines read:                    13\n" + finished(b) +
      closing(2);
  EXPECT_EQ(after_banner(r.console), expected);
}

TEST(RunDriver, NoArgumentPromptsAtOnce) {
  TempDir dir;
  const std::string a = make_station(dir, "a");
  // The blanks around the typed name must be dropped, or the file would not be found.
  const auto r = run_program("", "  " + a + "  \n", false);
  EXPECT_EQ(r.status, 0);
  // The length is that of the two expected lines: 13 for the label, 80 for the padded name, 1 for
  // the line end and 36 for the prompt, 130 in all.
  EXPECT_EQ(after_banner(r.console).substr(0, 13 + 80 + 1 + 36),
            " Input File: " + pad80("") + "\n Enter SPECIFICATION filename (a80)\n");
  EXPECT_EQ(r.console.find("File does not exist"), std::string::npos);
  EXPECT_TRUE(testing::exists(dir / "a.out"));
}

TEST(RunDriver, UpperCaseCmdIsASpecificationFile) {
  TempDir dir;
  const std::string spec = make_station(dir, "x");
  // The file holds a specification under a command-file name in capitals. Only the lower-case
  // extension marks a command file, so this runs as one station, and its report drops the
  // extension to become RUN.out.
  testing::write_file(dir / "RUN.CMD", testing::read_file(spec));
  const auto r = run_program(dir / "RUN.CMD");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(testing::exists(dir / "RUN.out"));
  EXPECT_NE(r.console.find(closing(1)), std::string::npos);
}

// A command file holds 999 names: those after it are not run, and the run
// says so (the first of them, their count) and ends with status 1. Blank
// lines after the 999th are no names.
TEST(RunDriver, CommandFileRunsItsFirst999NamesAndNamesTheRest) {
  TempDir dir;
  std::string cmd;
  for (int i = 0; i < 1001; ++i) {
    std::string name(1, 's');
    name += std::to_string(i);
    // These specifications all share one data file, which is written after the loop but before the
    // first run.
    testing::write_file(dir / (name + ".spc"), "I " + (dir / "d.txt") + "\nBEGYEAR 1990\nENDYEAR 2001\n"
                                               "LOMETHOD NONE\nTHRESHOLD 1990 2001 0 1e20\n");
    cmd += (dir / (name + ".spc")) + "\n";
  }
  make_station(dir, "d");
  const auto run_cmd = [&](const std::string& text) {
    testing::write_file(dir / "big.cmd", text);
    std::ostringstream out, err;
    std::istringstream in;
    Context ctx(out, in);
    std::string prog = "morvelan", jobs = "--jobs", four = "4", arg = dir / "big.cmd";
    // The argument count passed below is 4, as the closing null pointer is not counted.
    char* argv[] = {prog.data(), jobs.data(), four.data(), arg.data(), nullptr};
    const int status = run(ctx, 4, argv, RunEnv{err, false});
    // Clears the reports so that the second run finds their names free instead of moving on to
    // numbered ones. Removing a report that was not written simply fails, and that result is
    // ignored.
    for (int i = 0; i < 1001; ++i) std::remove((dir / ("s" + std::to_string(i) + ".out")).c_str());
    return std::make_tuple(status, out.str(), err.str());
  };
  const auto [status, console, err] = run_cmd(cmd);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(console.size() > 9 && console.substr(console.size() - closing(999).size()) == closing(999));
  // No station failed here, so the status of 1 comes from the names that were not run.
  EXPECT_NE(err.find("morvelan: 999 stations: 999 ok, 0 failed\n"), std::string::npos) << err.substr(err.size() - 300);
  EXPECT_NE(err.find("morvelan: " + (dir / "big.cmd") + ": error: 2 names after the 999th, from " + (dir / "s999.spc") +
                     " (line 1000), were not run: a command file holds at most 999 names; split it"),
            std::string::npos)
      << err.substr(err.size() - 300);
  // 999 names and blank lines after them: every name runs, status 0.
  std::string exact = cmd.substr(0, cmd.find(dir / "s999.spc")) + "\n  \n\n";
  // The text was cut just before s999.spc, which leaves s0 to s998, exactly the limit.
  const auto [status999, console999, err999] = run_cmd(exact);
  EXPECT_EQ(status999, 0);
  EXPECT_EQ(err999.find("not run"), std::string::npos);
}

TEST(RunDriver, ExistingReportIsNotOverwritten) {
  TempDir dir;
  const std::string spec = make_station(dir, "site");
  testing::write_file(dir / "site.out", "keep me");
  const auto r = run_program(spec);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testing::read_file(dir / "site.out"), "keep me");
  // The taken name is left alone and the report gets the number 1 after its stem.
  EXPECT_TRUE(testing::exists(dir / "site1.out"));
}

// The report and CSV files are begun before the data file is read; a
// station that stops leaves none of them behind, and a file that was there
// before is never touched. A station's files share one number: with
// site.csv taken, the set is site1.out and site1.csv.
TEST(RunDriver, StoppedStationLeavesNoEmptyOutputFiles) {
  TempDir dir;
  const std::string spec = make_station(dir, "site", "CSV YES\nI " + (dir / "missing.txt") + "\n");
  testing::write_file(dir / "site.csv", "");
  const auto r = run_program(spec);
  EXPECT_EQ(r.status, 1);
  // The iterator lists hidden entries too, so a temporary file left over from the stopped station
  // would also raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // site.spc, site.txt, site.csv
  // The rerun with the data file.
  testing::write_file(dir / "missing.txt", testing::read_file(dir / "site.txt"));
  EXPECT_EQ(run_program(spec).status, 0);
  EXPECT_FALSE(testing::exists(dir / "site.out"));
  EXPECT_TRUE(testing::exists(dir / "site1.out"));
  EXPECT_TRUE(testing::exists(dir / "site1.csv"));
  EXPECT_EQ(testing::read_file(dir / "site.csv"), "");
}

TEST(RunDriver, ReportStemComesFromTheLastPathComponent) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "data.d");
  make_station(dir, "site");
  // The directory name contains a dot, so cutting the extension must look at the last path
  // component only. The copied specification still finds its data through the absolute path.
  testing::write_file(dir / "data.d/site.spc", testing::read_file(dir / "site.spc"));
  const auto r = run_program(dir / "data.d/site.spc");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(testing::exists(dir / "data.d/site.out"));
}

TEST(RunDriver, HelpAndVersion) {
  for (const char* arg : {"-h", "--help"}) {
    const auto r = run_program(arg);
    EXPECT_EQ(r.status, 0);
    // The usage text must be the very first output, ahead of any banner; a search at position 0
    // only matches there.
    EXPECT_EQ(r.console.rfind("Usage: morvelan", 0), 0u);
    EXPECT_EQ(r.console.find("EMA ANALYSIS"), std::string::npos);
  }
  const auto v = run_program("--version");
  EXPECT_EQ(v.status, 0);
  // The version as the banner shows it.
  EXPECT_EQ(v.console, "morvelan 0.950\n");
}

// Every stop: status 1, its message, nothing after it, later stations not run.
TEST(RunDriver, StopsEndTheRunWithStatusOne) {
  TempDir dir;
  const std::string a = make_station(dir, "a");
  const std::string b = make_station(dir, "b", "I " + (dir / "nodata.txt") + "\n");
  const std::string c = make_station(dir, "c");
  testing::write_file(dir / "run.cmd", a + "\n" + b + "\n" + c + "\n");
  const std::string nothr = dir / "nothr.spc";
  testing::write_file(nothr, "I " + (dir / "a.txt") + "\nBEGYEAR 1990\nENDYEAR 2001\n");
  const std::string badnum = dir / "badnum.spc";
  // The value starts like a valid number. It must be refused for the trailing letter, not read as
  // -0.2; the data value 12e3x below tests the same for data files.
  testing::write_file(badnum, "I " + (dir / "a.txt") + "\nGENSKEW -0.2x\n");
  const std::string badcode = dir / "badcode.spc";
  testing::write_file(badcode, "I " + (dir / "a.txt") + "\nA_S_SKEW_OPT b17b\n");
  const std::string baddata = dir / "baddata.spc";
  testing::write_file(dir / "bad.txt", "Q 1990 10\nQ 1991 12e3x\n");
  testing::write_file(baddata, "I " + (dir / "bad.txt") + "\nTHRESHOLD 1990 1991 0 1e20\n");

  struct Case { std::string arg; std::string input; std::string tail; };
  // A missing command file ends the run at once, while a missing specification is asked for again
  // and stops only because the console input is empty. The unknown code is reported after the
  // specification count, and the missing thresholds only after the data has been read.
  const Case cases[] = {
      {dir / "none.cmd", "", " File does not exist: " + pad80(dir / "none.cmd") + "\n"},
      {dir / "run.cmd", "",
       " Input File: " + pad80(b) + "\n Specification lines read:            6\n" +
           " Data file does not exist: " + pad80(dir / "nodata.txt") + "\n"},
      {dir / "nosuch.spc", "", " File does not exist: " + pad80(dir / "nosuch.spc") +
                                   "\n Enter SPECIFICATION filename (a80)\n"
                                   " End of console input while waiting for a file name\n"},
      {nothr, "", " Data lines read:                    13\n  ** Error in Specification File:   **\n"
                  "  ** Observation thresholds missing **\n"},
      {badnum, "", " Error in specification file " + badnum +
                       ", line 2: GENSKEW value '-0.2x' cannot be read as a number\n"},
      {badcode, "", " Specification lines read:            2\n Error in specification file " + badcode +
                        ": A_S_SKEW_OPT code 'b17b' is not one of B17B, ADJE, EMA\n"},
      {baddata, "", " Error in data file " + (dir / "bad.txt") +
                        ", line 2: Q value '12e3x' cannot be read as a number\n"},
  };
  // Only the end of the transcript is compared, because in the batch case the first station
  // finishes normally before the second one stops the run. Matching the end also proves that
  // nothing is printed after the message.
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.arg);
    const std::string& tail = c0.tail;
    const auto r = run_program(c0.arg, c0.input);
    EXPECT_EQ(r.status, 1);
    const std::string console = after_banner(r.console);
    ASSERT_GE(console.size(), tail.size()) << console;
    EXPECT_EQ(console.substr(console.size() - tail.size()), tail);
    // The closing count must be absent after a stop. The "Finished Processing" line of a completed
    // station does not match this word, so the batch case passes too.
    EXPECT_EQ(r.console.find("Processed"), std::string::npos);
  }
  // The station whose data file is missing has an empty report; the next is not run.
  EXPECT_EQ(testing::read_file(dir / "b.out"), "");
  EXPECT_FALSE(testing::exists(dir / "c.out"));
}

}  // namespace
}  // namespace morvelan

namespace morvelan {
namespace {

// The status stays -1 until the run has returned.
struct ArgsRun {
  int status = -1;
  std::string console, err;
};

// An in-process run with the given arguments; standard error is captured
// and shown as a terminal when `terminal` is set.
ArgsRun run_args(std::vector<std::string> args, const std::string& input = "", bool terminal = false) {
  std::ostringstream out, err;
  std::istringstream in(input);
  Context ctx(out, in);
  // The pointers refer to the strings of the by-value argument list, so that list must not change
  // or go away before the run is over.
  std::vector<char*> argv;
  std::string prog = "morvelan";
  argv.push_back(prog.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const RunEnv env{err, terminal};
  ArgsRun r;
  // The vector ends with a null pointer that is not an argument, hence the count is one less than
  // its size.
  r.status = run(ctx, static_cast<int>(argv.size()) - 1, argv.data(), env);
  r.console = out.str();
  r.err = err.str();
  return r;
}

// Prompts in the middle of a parallel batch: the stations before the prompt
// are written out first, and the transcript is the serial one.
TEST(RunDriverJobs, PromptsInAParallelBatchKeepTheSerialTranscript) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    // A new directory for each job count keeps the reports of the first pass from affecting the
    // second.
    TempDir dir;
    std::string list;
    for (const char* s : {"a", "b", "c", "d", "e"}) list += make_station(dir, s) + "\n";
    // The missing name stands between existing stations, so the prompt comes up while there is
    // still work after it.
    list += (dir / "nosuch.spc") + "\n" + make_station(dir, "f") + "\n";
    testing::write_file(dir / "run.cmd", list);
    // Station g is not in the list; it is the answer to the prompt. It must appear under the input
    // line of nosuch.spc and before f, which makes seven stations: a to e, g and f.
    const auto r = run_args({"--jobs", jobs, dir / "run.cmd"}, make_station(dir, "g") + "\n");
    EXPECT_EQ(r.status, 0);
    const std::string prompt = " Enter SPECIFICATION filename (a80)\n";
    std::string expected;
    for (const char* s : {"a", "b", "c", "d", "e"})
      expected += " Input File: " + pad80(dir / (std::string(s) + ".spc")) +
                  "\n Specification lines read:            5\n Data lines read:                    13\n" +
                  finished(dir / (std::string(s) + ".spc"));
    expected += " Input File: " + pad80(dir / "nosuch.spc") + "\n File does not exist: " + pad80(dir / "nosuch.spc") +
                "\n" + prompt + " Specification lines read:            5\n Data lines read:                    13\n" +
                finished(dir / "g.spc");
    expected += " Input File: " + pad80(dir / "f.spc") +
                "\n Specification lines read:            5\n Data lines read:                    13\n" +
                finished(dir / "f.spc") + closing(7);
    EXPECT_EQ(after_banner(r.console), expected);
  }
}

// Standard error: a line per station naming its files, a progress line
// redrawn in place when standard error is a terminal, the closing count.
TEST(RunDriverJobs, StandardErrorNamesFilesAndShowsProgressOnATerminal) {
  TempDir dir;
  const std::string a = make_station(dir, "a", "CSV YES\n");
  // The unknown skew code makes this station fail, so the run has one success and one failure.
  // With --keep-going the closing count is still written, but the status is 1.
  const std::string b = make_station(dir, "b", "A_S_SKEW_OPT XXXX\n");
  testing::write_file(dir / "run.cmd", a + "\n" + b + "\n");
  const auto r = run_args({"--keep-going", dir / "run.cmd"}, "", true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a.spc: wrote " + (dir / "a.out") + ", " + (dir / "a.csv") + "\n"), std::string::npos) << r.err;
  // The carriage return at the front moves back to the start of the line, so each progress line
  // overwrites the one before it.
  EXPECT_NE(r.err.find("\r[   1/2] " + a + " ok"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\r[   2/2] " + b + " failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("remaining"), std::string::npos);
  EXPECT_NE(r.err.find("2 stations: 1 ok, 1 failed (" + b + ")\n"), std::string::npos) << r.err;
  // Not a terminal: no progress line.
  TempDir dir2;
  testing::write_file(dir2 / "run.cmd", make_station(dir2, "a") + "\n");
  const auto q = run_args({dir2 / "run.cmd"});
  // Only the progress line uses a carriage return, so finding none shows that it was left out.
  EXPECT_EQ(q.err.find('\r'), std::string::npos);
  EXPECT_EQ(q.status, 0);
}

}  // namespace
}  // namespace morvelan
