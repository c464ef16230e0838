// The rules behind the reader warnings: which comment lines are named,
// which number tokens were cut at a thousands separator, and how year
// lists are written.
#include <gtest/gtest.h>

#include <sstream>

#include "analysis/observations.h"
#include "input/station_spec.h"
#include "input/tokens.h"
#include "support/warning.h"
#include "test_console.h"

namespace morvelan {
namespace {

TEST(CommaGroupedNumber, JoinsOnlyDigitGroups) {
  const struct {
    const char* token;
    const char* joined;  // "" when the token is no grouped number
  } cases[] = {
      {"46,500", "46500"},   {"1,234,567", "1234567"}, {"46,500.5", "46500.5"}, {"-1,000", "-1000"},
      {"300,", ""},          {"46", ""},               {"46,abc", ""},          {"46/500", ""},
      {"abc,500", ""},       {",500", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(comma_grouped_number(c.token), c.joined) << c.token;
}

// First words of lines that are no keyword: named with a suggestion, named
// without one, or left alone as plain comments.
TEST(CommentLines, NamedWhenTheyLookLikeKeywordLines) {
  const struct {
    const char* line;
    const char* warning;  // "" for none
  } cases[] = {
      {"THRESHOLDS 1900 2000 0 1e20", "'THRESHOLDS' is not a keyword (did you mean THRESHOLD?)"},
      {"Stations  Big Creek", "'Stations' is not a keyword (did you mean STATION?)"},
      {"CVS YES", "'CVS' is not a keyword (did you mean CSV?)"},
      {"begyr 1950", "'begyr' is not a keyword (did you mean BEGYEAR?)"},
      {"SKEWSTD 0.55", "'SKEWSTD' is not a keyword (did you mean SKEWSD?)"},
      {"Q 1950 1200", "'Q' is not a keyword; the line is read as a comment"},
      {"PEAK 1950 1200", "'PEAK' is not a keyword; the line is read as a comment"},
      {"# GENSKEW -0.3", ""},        // commented out on purpose
      {"*GENSKEW -0.3", ""},
      {"C this is a comment", ""},
      {"Note 1: flows in cfs", ""},
      {"the 1913 flood", ""},       // lower case, no keyword near
      {"PEAK flows follow", ""},    // upper case, but words follow
      {"X", ""},
  };
  for (const auto& c : cases) {
    test::Console con;
    StationSpec spec;
    std::vector<Warning> w;
    std::istringstream in(std::string(c.line) + "\n");
    read_spec_file(con.ctx, in, "site.spc", spec, {}, &w);
    if (*c.warning == '\0') {
      EXPECT_TRUE(w.empty()) << c.line << ": " << format_warning(w.front());
    } else {
      ASSERT_EQ(w.size(), 1u) << c.line;
      EXPECT_EQ(w[0].line, 1);
      EXPECT_NE(w[0].text.find(c.warning), std::string::npos) << w[0].text;
    }
  }
}

TEST(YearList, RunsOfConsecutiveYears) {
  EXPECT_EQ(year_list({}), "");
  EXPECT_EQ(year_list({1950}), "1950");
  EXPECT_EQ(year_list({1950, 1951}), "1950, 1951");
  EXPECT_EQ(year_list({1950, 1951, 1952, 1960}), "1950-1952, 1960");
  EXPECT_EQ(year_list({1, 3, 5, 7, 9, 11}), "1, 3, 5, 7, 9, ...");
  EXPECT_EQ(year_list({1, 3, 5, 7, 9}), "1, 3, 5, 7, 9");
}

}  // namespace
}  // namespace morvelan
