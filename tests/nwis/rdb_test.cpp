// Reading RDB peak files: comments, header by name, format line, CRLF,
// column order, and every kind of bad input with its file and line.
#include <gtest/gtest.h>

#include <algorithm>

#include "nwis_fixture.h"

namespace morvelan::nwis {
namespace {

using test::Peak;

// The codes of the first row make its upper bound open, and the December date of the third puts it
// in water year 2004. A layout that mixes up columns would therefore show in the bounds or in the
// years.
const std::vector<Peak> kPeaks = {{"2002-04-29", "1510", "2,5,8", ""},
                                  {"2003-02-23", "6990", "5", ""},
                                  {"2003-12-12", "5790", "5", ""}};

// The same three rows with the columns in another order and two extra
// columns the importer does not know.
std::string reordered() {
  std::string s = "# Sites in this file include:\n#  USGS 01234500 EXAMPLE CREEK NEAR TESTVILLE, XX\n#\n";
  // Columns such as peak_tm and gage_ht are left out, and `extra_one` and `more` are added.
  // Header, format line and rows must all have eight fields, or the reader would refuse the file
  // for its width.
  s += "peak_va\textra_one\tpeak_dt\tpeak_cd\tsite_no\tyear_last_pk\tagency_cd\tmore\n";
  s += "8s\t5s\t10d\t33s\t15s\t4s\t5s\t3n\n";
  // The tab before the line break leaves the last column, `more`, empty but present, which keeps
  // the row at eight fields.
  for (const Peak& p : kPeaks)
    s += p.value + "\tx\t" + p.date + "\t" + p.codes + "\t01234500\t" + p.since + "\tUSGS\t\n";
  return s;
}

// The ASSERTs return from this helper only, so the caller goes on to the next layout; `how` tells
// in the message which one failed. The size checks come first because the indexing below relies on
// them.
void expect_the_three_peaks(const std::vector<ImportedStation>& st, const std::string& how) {
  ASSERT_EQ(st.size(), 1u) << how;
  ASSERT_EQ(st[0].peaks.size(), 3u) << how;
  EXPECT_EQ(st[0].station_name, "USGS 01234500 EXAMPLE CREEK NEAR TESTVILLE, XX") << how;
  const AnnualPeak& p = st[0].peaks[0];
  EXPECT_EQ(p.year, 2002) << how;
  EXPECT_EQ(p.lower, 1510) << how;
  EXPECT_EQ(p.upper, 1e20) << how;
  EXPECT_EQ(p.codes, (std::vector<std::string>{"2", "5", "8"})) << how;
  EXPECT_EQ(st[0].peaks[1].year, 2003) << how;
  EXPECT_EQ(st[0].peaks[2].year, 2004) << how;
  EXPECT_EQ(st[0].peaks[2].upper, 5790) << how;
  EXPECT_EQ(st[0].thresholds, (std::vector<Threshold>{{2002, 2004, 0, 1e20}})) << how;
}

TEST(RdbLayout, LineEndingsAndColumnOrderDoNotMatter) {
  const std::string lf = test::peak_file(kPeaks);
  // The line ending is the third parameter, so the site list has to be spelled out although it
  // equals the default.
  const std::string crlf = test::peak_file(kPeaks, {"USGS 01234500 EXAMPLE CREEK NEAR TESTVILLE, XX"}, "\r\n");
  // Makes sure the text really has CRLF endings. Otherwise the CRLF check could pass on a second
  // LF file.
  ASSERT_NE(crlf.find("\r\n"), std::string::npos);
  expect_the_three_peaks(test::import_text(lf), "LF");
  expect_the_three_peaks(test::import_text(crlf), "CRLF");
  expect_the_three_peaks(test::import_text(reordered()), "reordered columns");
  expect_the_three_peaks(test::import_text(lf + "\n\n"), "blank lines at the end");
}

TEST(RdbLayout, RowsKeepTheirLineNumbersAndEmptyFields) {
  const RdbTable t = test::table_of(test::peak_file(kPeaks));
  EXPECT_EQ(t.header_line, 7);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].line, 9);
  EXPECT_EQ(t.rows[0].fields.size(), 13u);
  EXPECT_EQ(t.rows[0].fields[3], "");  // peak_tm
  EXPECT_EQ(t.rows[0].fields[12], "");
  // An empty field in the middle and one after the last tab both count, so four fields come back.
  // If the trailing one were lost, rows ending in empty columns would look too short.
  EXPECT_EQ(split_tabs("a\t\tb\t"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(t.comments.size(), 6u);
}

struct BadCase {
  const char* name;
  std::string text;
  // 0 is used where no single line is at fault, such as a file that is empty or has no rows.
  int line;              // line the message must name (0: none)
  const char* fragment;  // part of the message
};

std::string standard_with_row(const std::string& row) {
  return test::peak_file({}) + row + "\n";
}

std::vector<BadCase> bad_cases() {
  const std::string head = test::peak_file({});  // 8 lines: row 1 is line 9
  return {
      {"a Q/QINT data file", "Q 1950 1200\nQINT 1951 800 900\n", 1, "not an RDB"},
      {"only comments", "# nothing here\n#\n", 0, "no header line"},
      {"empty", "", 0, "no header line"},
      {"header without format line", "agency_cd\tsite_no\tpeak_dt\tpeak_va\n", 1, "format line"},
      {"an HTML page", "<html>\n<body>No sites found</body>\n</html>\n", 1, "not an RDB"},
      {"format line of another width", "site_no\tpeak_dt\tpeak_va\n15s\t10d\n", 2, "format line has 2 fields"},
      {"no peak_va column", "site_no\tpeak_dt\tgage_ht\n15s\t10d\t8s\n01234500\t2000-01-01\t3.2\n", 1,
       "'peak_va'"},
      {"no rows", head, 0, "no annual-peak rows"},
      {"a short row", head + "USGS\t01234500\t2000-03-01\t\t1200\n", 9, "row has 5 fields"},
      {"a long row", standard_with_row(test::peak_row({"2000-03-01", "1200", "", ""}) + "\tx"), 9,
       "row has 14 fields"},
      {"unreadable value", standard_with_row(test::peak_row({"2000-03-01", "12a0", "", ""})), 9, "'12a0'"},
      {"negative value", standard_with_row(test::peak_row({"2000-03-01", "-5", "", ""})), 9, "'-5'"},
      {"month 13", standard_with_row(test::peak_row({"2000-13-01", "1200", "", ""})), 9, "'2000-13-01'"},
      {"30 February", standard_with_row(test::peak_row({"2001-02-30", "1200", "", ""})), 9, "'2001-02-30'"},
      {"29 February of a common year", standard_with_row(test::peak_row({"1900-02-29", "1200", "", ""})), 9,
       "'1900-02-29'"},
      {"date without dashes", standard_with_row(test::peak_row({"20000301", "1200", "", ""})), 9, "'20000301'"},
      {"empty date", standard_with_row(test::peak_row({"", "1200", "", ""})), 9, "peak date"},
      {"unreadable year_last_pk", standard_with_row(test::peak_row({"2000-03-01", "1200", "", "18x8"})), 9,
       "'18x8'"},
      {"site number with a path", standard_with_row(test::peak_row({"2000-03-01", "1200", "", "", "../x"})), 9,
       "site number"},
      {"a good row, then a bad one",
       head + test::peak_row({"2000-03-01", "1200", "", ""}) + "\n" + test::peak_row({"2001-03-01", "x", "", ""}) +
           "\n",
       10, "'x'"},
  };
}

// Some faults show while the table is read and others when it is imported, so both calls stand in
// the same try block. Reaching ADD_FAILURE means that neither threw.
TEST(RdbBadInput, EveryFaultNamesFileAndLine) {
  for (const BadCase& c : bad_cases()) {
    try {
      std::istringstream in(c.text);
      const RdbTable t = read_rdb(in, "bad.rdb");
      (void)import_nwis(t, {});
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RunStop& e) {
      EXPECT_EQ(e.file(), "bad.rdb") << c.name;
      EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << c.name << ": " << e.what();
      // The message begins with "bad.rdb:9: " when a line is known and "bad.rdb: " when none is.
      // Searching with rfind from position 0 tests for exactly this beginning.
      const std::string prefix = c.line > 0 ? "bad.rdb:" + std::to_string(c.line) + ": " : "bad.rdb: ";
      EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace morvelan::nwis
