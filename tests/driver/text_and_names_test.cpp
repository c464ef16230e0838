/*
 * Calls the text, token, field-reading and output-naming helpers directly and compares their
 * results with literal expected values. The fixed-width helpers are held to exact lengths, padding
 * included, so blanks in the expected strings matter. The output tests work in temporary
 * directories with string streams in place of the console, which makes prompts and answers plain
 * text to compare. There a file is begun with create_output, written, and then given its final
 * name by publish_outputs, in that order.
 */
#include "driver/out_names.h"
#include "input/tokens.h"
#include "output/report_fields.h"
#include "support/context.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "driver_test_util.h"

namespace morvelan {
namespace {

using testing::TempDir;

// dir/s<k>.out
std::string numbered(const TempDir& dir, int k) {
  std::string name(1, 's');
  name += std::to_string(k);
  name += ".out";
  return dir / name;
}

TEST(Readio1, TokensCountAndReusedSlots) {
  TokenSlots tok;
  // Twelve tokens meet ten slots: the count stops at 10, and k11 and l12 are dropped.
  EXPECT_EQ(readio1("a1 b2 c3 d4 e5 f6 g7 h8 i9 j10 k11 l12", tok), 10);
  EXPECT_EQ(tok.text(0), "a1");
  EXPECT_EQ(tok.text(9), "j10");
  // The slot keeps its full width although text(9) gives back just the three characters of the
  // token.
  EXPECT_EQ(tok.slot[9].size(), kTokenWidth);

  EXPECT_EQ(readio1("QINT 1949 800 900", tok), 4);
  EXPECT_EQ(readio1("Q 1950 1200", tok), 3);
  EXPECT_EQ(tok.text(0), "Q");
  EXPECT_EQ(tok.text(2), "1200");
  EXPECT_EQ(tok.text(3), "900");  // left from the earlier line

  // Only the blank separates tokens; tabs and commas belong to them.
  EXPECT_EQ(readio1("  Q\t1950\t1200  x,y ;", tok), 3);
  EXPECT_EQ(tok.text(0), "Q\t1950\t1200");
  EXPECT_EQ(tok.text(1), "x,y");
  EXPECT_EQ(tok.text(2), ";");

  // A line without tokens blanks slot 1 only.
  EXPECT_EQ(readio1("     ", tok), 0);
  EXPECT_EQ(tok.text(0), "");
  EXPECT_EQ(tok.text(1), "x,y");

  // A long token is cut at column 132.
  EXPECT_EQ(readio1(std::string(140, 'z'), tok), 1);
  EXPECT_EQ(tok.text(0), std::string(132, 'z'));
}

TEST(Cvrtupcase, CopiesLettersUpperCasedWithinBothWidths) {
  // The target keeps its length. Five source characters replace the first five marks and the other
  // three stay, so a short source does not blank the rest.
  std::string dst = "########";
  cvrtupcase("ab-z9", dst);
  EXPECT_EQ(dst, "AB-Z9###");
  std::string shorter = "..";
  cvrtupcase("mgbtx", shorter);
  EXPECT_EQ(shorter, "MG");
  EXPECT_EQ(upcase("a_s_skew_opt ÄÖ"), "A_S_SKEW_OPT ÄÖ");
}

TEST(Filext, LastFourCharactersWithoutTrailingBlanks) {
  // The result is four characters wide whatever the input: a short name is padded on the right,
  // and trailing blanks are dropped before the last four characters are taken.
  EXPECT_EQ(filext("abc"), "abc ");
  EXPECT_EQ(filext("run.cmd      "), ".cmd");
  EXPECT_EQ(filext("RUN.CMD"), ".CMD");
  EXPECT_EQ(filext(""), "    ");
  EXPECT_EQ(filext("x.cmd "), ".cmd");
}

TEST(Signif, FlagsAtTheWidenedThresholds) {
  struct Case { double p; const char* flag; };
  // The first cutoff lies just below 0.01: 0.0099999997 still gets three stars, 0.0099999999 gets
  // two. The exact values 0.05 and 0.1 fall into the weaker class, NaN gets no flag, and -99
  // counts as below every cutoff.
  const Case cases[] = {
      {0.0099999997, " ***"}, {0.0099999999, " ** "}, {0.01, " ** "}, {0.049, " ** "},
      {0.05, " *  "},         {0.0999, " *  "},       {0.1, "    "},   {0.5, "    "},
      {std::nan(""), "    "}, {-99.0, " ***"},
  };
  for (const Case& c : cases) EXPECT_EQ(signif(c.p), c.flag) << c.p;
}

TEST(FreeForm, Integers) {
  struct Case { const char* text; bool ok; int value; };
  // A comma, slash, semicolon or tab ends the field and the rest is ignored, so "12/3" reads as
  // 12. A period, exponent or letter inside the field rejects it, as does a value one past the int
  // range. The smallest int is written as a difference because 2147483648 is no int literal.
  const Case cases[] = {
      {"1950", true, 1950},   {"  -99", true, -99},  {"+7", true, 7},      {"1950,", true, 1950},
      {"12/3", true, 12},     {"12;x", true, 12},    {"12\t5", true, 12},  {"1900.5", false, 0},
      {"1e3", false, 0},      {"abc", false, 0},     {"", false, 0},       {"-", false, 0},
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"99999999999999999999", false, 0}, {"19x0", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects this value, so a call that reports success without storing a result is
    // caught. After a failure v is not checked.
    int v = -12345;
    EXPECT_EQ(ff_int(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(FreeForm, Numbers) {
  struct Case { const char* text; bool ok; double value; };
  // D marks an exponent just as E does: "2.5D3" is 2500. Digits may be missing on one side of the
  // period but not on both, and an exponent letter needs digits after it. "1e400" fails instead of
  // becoming infinity, and the words nan and inf are refused.
  const Case cases[] = {
      {"1200", true, 1200.0},   {"-0.5", true, -0.5},     {".25", true, 0.25},    {"3.", true, 3.0},
      {"1e20", true, 1e20},     {"1E-99", true, 1e-99},   {"2.5D3", true, 2500.0}, {"2.5d-1", true, 0.25},
      {"+4e+2", true, 400.0},   {"7,8", true, 7.0},       {"7/8", true, 7.0},     {"0.3025;", true, 0.3025},
      {"abc", false, 0.0},      {"1e", false, 0.0},       {"e5", false, 0.0},     {".", false, 0.0},
      {"1.2.3", false, 0.0},    {"1e400", false, 0.0},    {"nan", false, 0.0},    {"inf", false, 0.0},
      {"", false, 0.0},         {"12x", false, 0.0},      {"1.5+3", false, 0.0},
  };
  for (const Case& c : cases) {
    double v = -1.0;
    EXPECT_EQ(ff_number(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(FreeForm, TextsAndPaths) {
  // Without quotes the slash ends the text, leaving "data" padded to the width of 8. Inside quotes
  // it is kept, and a doubled quote stands for one.
  EXPECT_EQ(ff_text("data/site.txt", 8), "data    ");
  EXPECT_EQ(ff_text("'data/site.txt'", 13), "data/site.txt");
  EXPECT_EQ(ff_text("'it''s'", 6), "it's  ");
  EXPECT_EQ(ff_text("\"say \"\"hi\"\"\"", 10), "say \"hi\"  ");
  EXPECT_EQ(ff_text("abc,def", 3), "abc");
  EXPECT_EQ(ff_text("abcdef", 3), "abc");
  // A path is the whole unquoted token, or the quoted text.
  EXPECT_EQ(ff_path("data/site.txt", 80), testing::pad80("data/site.txt"));
  EXPECT_EQ(ff_path("a,b;c.txt", 80), testing::pad80("a,b;c.txt"));
  EXPECT_EQ(ff_path("  x/y.spc more words", 80), testing::pad80("x/y.spc"));
  EXPECT_EQ(ff_path("'my dir/site.spc' rest", 80), testing::pad80("my dir/site.spc"));
  EXPECT_EQ(ff_path(std::string(90, 'n'), 80), std::string(80, 'n'));
}

TEST(InputLine, CarriageReturnAndColumnLimit) {
  // A carriage return is removed at the end of the line only; blanks before it stay, and one in
  // the middle is kept.
  EXPECT_EQ(input_line("Q 1950 1200\r"), "Q 1950 1200");
  EXPECT_EQ(input_line("Q 1950 1200   \r"), "Q 1950 1200   ");
  // 81 characters go in and 80 come out: b sits in column 80, c is lost.
  EXPECT_EQ(input_line(std::string(79, 'a') + "bc"), std::string(79, 'a') + "b");
  EXPECT_EQ(input_line("a\rb"), "a\rb");
}

TEST(OutputStem, FinalComponentUpToFirstPeriodOrBlank) {
  struct Case { const char* name; const char* stem; };
  // Periods in the directory part do not end the stem: "../a.b/c.d.e" gives "../a.b/c". A final
  // component that starts with a period leaves nothing of itself, so ".hidden" gives an empty
  // stem.
  const Case cases[] = {
      {"site.spc", "site"},           {"specs/site.spc", "specs/site"}, {"data.d/site.spc", "data.d/site"},
      {"./site.spc", "./site"},       {"../a.b/c.d.e", "../a.b/c"},    {"site", "site"},
      {"site.spc    ", "site"},       {"my site.spc", "my"},           {".hidden", ""},
      {"dir/.spc", "dir/"},           {"/abs/x.y/z.spc", "/abs/x.y/z"},
  };
  for (const Case& c : cases) EXPECT_EQ(output_stem(c.name), c.stem) << c.name;
}

// A report (and a CSV file) begun for the stem dir/s, published as a set.
struct OutputSet {
  // Both streams stand ahead of ctx because members are initialized in declaration order and ctx
  // is built from them.
  std::ostringstream console;
  std::istringstream input;
  Context ctx{console, input};
  PendingFile report, csv;
  std::vector<std::string> names;
  // The answers are the console input; with none, the first prompt meets the end of input. A
  // RunStop from publish_outputs leaves through this constructor, so the caller has to catch it
  // around the declaration.
  explicit OutputSet(const std::string& stem, const std::string& answers = "", bool with_csv = false) : input(answers) {
    create_output(ctx, stem, ".out", report);
    report.write("report\n");
    std::vector<StationOutput> files{{&report, ".out", "report file"}};
    if (with_csv) {
      create_output(ctx, stem, ".csv  ", csv);  // the extension counts up to its first blank
      csv.write("csv\n");
      files.push_back({&csv, ".csv", "CSV file"});
    }
    names = publish_outputs(ctx, stem, files);
  }
};

TEST(OutputNames, OneNumberForTheSetAndNeverReplaced) {
  TempDir dir;
  testing::write_file(dir / "site.out", "first");
  testing::write_file(dir / "site1.csv", "second");
  OutputSet set(dir / "site", "", true);
  // site: the report's name is taken; site1: the CSV's.
  EXPECT_EQ(set.names, (std::vector<std::string>{dir / "site2.out", dir / "site2.csv"}));
  EXPECT_EQ(testing::read_file(dir / "site.out"), "first");
  EXPECT_EQ(testing::read_file(dir / "site1.csv"), "second");
  // This name was free, but the set moved on to number 2 as a whole, so no report may remain under
  // number 1.
  EXPECT_FALSE(testing::exists(dir / "site1.out"));
  EXPECT_EQ(testing::read_file(dir / "site2.out"), "report\n");
  EXPECT_EQ(testing::read_file(dir / "site2.csv"), "csv\n");
  EXPECT_EQ(set.console.str(), "");
  // No temporary is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
}

TEST(OutputNames, PromptsWhenEveryNumberIsTaken) {
  TempDir dir;
  testing::write_file(dir / "s.out", "");
  for (int k = 1; k <= 9; ++k) testing::write_file(numbered(dir, k), "");
  // The first answer exists as well, so the prompt repeats.
  OutputSet set(dir / "s", "\n" + (dir / "s.out") + "\n" + (dir / "no/such/dir.out") + "\n   \n" +
                               (dir / "chosen.txt") + " trailing\n");
  // Five lines are read: an empty one, an existing file, a path that cannot be created, blanks,
  // and this name, which ends at its first blank.
  EXPECT_EQ(set.names, std::vector<std::string>{dir / "chosen.txt"});
  EXPECT_EQ(testing::read_file(dir / "chosen.txt"), "report\n");
  const std::string prompt1 = " File already exists:  " + testing::pad80(dir / "s9.out") +
                              "\n Need valid name for output file\n Enter OUTPUT filename (a80)\n";
  const std::string prompt2 = " File already exists:  " + testing::pad80(dir / "s.out") +
                              "\n Need valid name for output file\n Enter OUTPUT filename (a80)\n";
  const std::string prompt3 = " Cannot create output file: " + (dir / "no/such/dir.out") +
                              "\n Need valid name for output file\n Enter OUTPUT filename (a80)\n";
  // Three prompts for five lines: the empty and the blank line are passed over without a new
  // message.
  EXPECT_EQ(set.console.str(), prompt1 + prompt2 + prompt3);
}

TEST(OutputNames, StopsOnEndOfInputLongNamesAndUncreatableFiles) {
  TempDir dir;
  testing::write_file(dir / "s.out", "");
  for (int k = 1; k <= 9; ++k) testing::write_file(numbered(dir, k), "");
  try {
    OutputSet set(dir / "s");
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_NE(std::string(stop.what()).find("End of console input"), std::string::npos);
  }
  std::ostringstream console;
  std::istringstream input;
  Context ctx(console, input);
  PendingFile out;
  const std::string longname = std::string(77, 'x');  // 77 + ".out" > 80
  EXPECT_THROW(create_output(ctx, longname, ".out", out), RunStop);
  EXPECT_NE(console.str().find("longer than 80"), std::string::npos);
  EXPECT_FALSE(out.created());
  // Emptied so that the next search cannot match the earlier message.
  console.str("");
  EXPECT_THROW(create_output(ctx, dir / "missing/dir/s", ".out", out), RunStop);
  EXPECT_NE(console.str().find("Cannot create output file: " + (dir / "missing/dir/s.out")), std::string::npos);
  // A name that becomes too long with its number (76 + "1.out") is a stop
  // at the publication, and nothing is left.
  TempDir other;
  // The directory's length is subtracted to make the whole stem 76 characters. With ".out" it is
  // exactly 80 and accepted; "1.out" makes 81. The temporary path must be shorter than 76, or the
  // unsigned subtraction wraps.
  const std::string stem = other / std::string(76 - (other / "").size(), 'y');
  testing::write_file(stem + ".out", "taken");
  console.str("");
  PendingFile report;
  create_output(ctx, stem, ".out", report);
  EXPECT_THROW(publish_outputs(ctx, stem, {{&report, ".out", "report file"}}), RunStop);
  EXPECT_NE(console.str().find("longer than 80 characters: " + stem + "1.out"), std::string::npos);
  report.discard();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other.path()), {}), 1);
}

TEST(DateTime, TwentyFourCharactersFromColumn35) {
  // tm_year counts from 1900 and tm_mon from 0. The weekday is set by hand to match the date,
  // since no mktime call fills it in.
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  t.tm_wday = 5;
  EXPECT_EQ(format_date_time(t), std::string(34, ' ') + "Fri Jan  5 07:03:09 2024" + std::string(6, ' '));
  t.tm_mday = 25;
  t.tm_mon = 11;
  t.tm_wday = 3;
  EXPECT_EQ(format_date_time(t), std::string(34, ' ') + "Wed Dec 25 07:03:09 2024" + std::string(6, ' '));
  std::ostringstream out;
  get_date_time(out);
  // The current time varies, so just the length is compared: 34 + 24 + 6 + 1 = 65.
  EXPECT_EQ(out.str().size(), 34u + 24u + 6u + 1u);
}

}  // namespace
}  // namespace morvelan
