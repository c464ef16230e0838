// The import decisions: peak codes, water years, duplicate years, periods
// and perception thresholds, historical statements, multi-site files.
#include <gtest/gtest.h>

#include "input/nwis_import.h"
#include "nwis_fixture.h"

namespace morvelan::nwis {
namespace {

using test::import_one;
using test::peak_of;
using test::Peak;
using test::systematic;

// Both vectors are taken by value, so the caller's list changes only where the result is assigned
// back. The rows of `more` follow those of `v` in the file text, which matters wherever a test
// checks a line number or which row of a water year came first.
std::vector<Peak> with(std::vector<Peak> v, std::vector<Peak> more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// Each code on the peak of water year 1992 inside the record 1990-1994.
struct CodeCase {
  // Comma-separated peak_cd text as it stands in the row, so "2,5,8" is three codes and "Bd" is
  // one.
  const char* codes;
  // False means the 1992 row gives no peak at all. The bounds and the historic flag of such a case
  // are placeholders that are not compared.
  bool kept;
  // Equal bounds stand for an exact peak of 1500. Code 4 opens the interval downwards to 0, code 8
  // opens it upwards to 1e20, the value the thresholds also use for "no upper limit".
  double lower, upper;
  bool historic;
  // An empty string is a check too: the station must then have no warning at all.
  const char* warning;  // part of a warning text, or ""
};

// The fixture holds no state. It exists so that the test body below runs once for each CodeCase of
// the instantiation.
class CodeMapping : public ::testing::TestWithParam<CodeCase> {};

// The coded row stands between plain years and carries 1500, where systematic() would have given
// 2992, so a wrong bound cannot come from a neighbouring row. The whole threshold list is compared
// as well, because a code can change how the year counts and not just the value of the peak.
TEST_P(CodeMapping, GivesTheBoundsAndKindOfThePeak) {
  const CodeCase& c = GetParam();
  std::vector<Peak> peaks = systematic(1990, 1991);
  peaks.push_back({"1992-04-01", "1500", c.codes, ""});
  peaks = with(peaks, systematic(1993, 1994));
  const ImportedStation st = import_one(peaks);
  // The pointer leads into st.peaks, so `st` has to outlive every use of `p`.
  const AnnualPeak* p = peak_of(st, 1992);
  // This has to be an ASSERT: with a kept case and no peak found, the test must end here before
  // `p` is dereferenced below.
  ASSERT_EQ(p != nullptr, c.kept) << c.codes;
  if (c.kept) {
    EXPECT_EQ(p->lower, c.lower) << c.codes;
    EXPECT_EQ(p->upper, c.upper) << c.codes;
    EXPECT_EQ(p->historic, c.historic) << c.codes;
  }
  // In the other branch front() is part of the failure message, which gtest evaluates only when
  // the expectation fails. The vector is then known to hold a warning, so front() is not called on
  // an empty one.
  if (*c.warning) EXPECT_TRUE(test::any_warning(st, c.warning)) << c.codes;
  else EXPECT_TRUE(st.warnings.empty()) << c.codes << ": " << st.warnings.front().text;
  // A removed or historic year leaves the systematic record in two runs.
  const std::vector<Threshold> split = {{1990, 1991, 0, 1e20}, {1992, 1992, 1500, 1e20}, {1993, 1994, 0, 1e20}};
  // A dropped peak leaves 1992 without any threshold. The year is missing, which is different from
  // a year known to lie below some flow.
  const std::vector<Threshold> gap = {{1990, 1991, 0, 1e20}, {1993, 1994, 0, 1e20}};
  const std::vector<Threshold> whole = {{1990, 1994, 0, 1e20}};
  // Three outcomes: a dropped row gives `gap`; a historic one gives `split`, where 1992 has the
  // peak's own 1500 as its lower threshold; everything else gives `whole`. Codes 4 and 8 belong to
  // the last group, since they widen the bounds of the peak but leave the year systematic.
  EXPECT_EQ(st.thresholds, !c.kept ? gap : c.historic ? split : whole) << c.codes;
}

// Combined codes add their effects: "2,5,8" takes the open upper bound from 8 and the regulation
// warning from 5, while 2 adds nothing here. An unknown code such as Z keeps the peak exact and is
// reported. For 5, 6 and C the warning also quotes the option that would remove the row.
INSTANTIATE_TEST_SUITE_P(
    Codes, CodeMapping,
    ::testing::Values(CodeCase{"", true, 1500, 1500, false, ""}, CodeCase{"1", true, 1500, 1500, false, ""},
                      CodeCase{"2", true, 1500, 1500, false, ""}, CodeCase{"9", true, 1500, 1500, false, ""},
                      CodeCase{"A", true, 1500, 1500, false, ""}, CodeCase{"B", true, 1500, 1500, false, ""},
                      CodeCase{"Bd", true, 1500, 1500, false, ""}, CodeCase{"Bm", true, 1500, 1500, false, ""},
                      CodeCase{"F", true, 1500, 1500, false, ""}, CodeCase{"R", true, 1500, 1500, false, ""},
                      CodeCase{"5", true, 1500, 1500, false, "use `--exclude-codes 5`"},
                      CodeCase{"6", true, 1500, 1500, false, "use `--exclude-codes 6`"},
                      CodeCase{"C", true, 1500, 1500, false, "use `--exclude-codes C`"},
                      CodeCase{"3", false, 0, 0, false, "--keep-codes 3"},
                      CodeCase{"2,3", false, 0, 0, false, "dam failure"},
                      CodeCase{"4", true, 0, 1500, false, ""}, CodeCase{"8", true, 1500, 1e20, false, ""},
                      CodeCase{"2,8", true, 1500, 1e20, false, ""},
                      CodeCase{"2,5,8", true, 1500, 1e20, false, "regulation"},
                      CodeCase{"7", true, 1500, 1500, true, ""}, CodeCase{"O", true, 1500, 1500, true, ""},
                      CodeCase{"7,2", true, 1500, 1500, true, ""},
                      CodeCase{"Z", true, 1500, 1500, false, "unknown peak code 'Z'"}));

// With 6 and C excluded, and 3 dropped by default, the rows of 1991, 1992 and 1993 all go. Two of
// five peaks remain, the record falls into two single-year periods, and three years count as
// missing.
TEST(CodeOptions, ExcludeAndKeepChangeWhichRowsStay) {
  std::vector<Peak> peaks = systematic(1990, 1990);
  peaks.push_back({"1991-04-01", "1500", "6", ""});
  peaks.push_back({"1992-04-01", "1600", "C", ""});
  peaks.push_back({"1993-04-01", "9000", "3", ""});
  peaks = with(peaks, systematic(1994, 1994));
  ImportOptions o;
  // The lower-case "c" has to match the C in the row of 1992. If it did not, three peaks would be
  // left instead of two.
  o.exclude_codes = {"6", "c"};
  const ImportedStation ex = import_one(peaks, o);
  EXPECT_EQ(ex.peaks.size(), 2u);
  EXPECT_EQ(ex.thresholds, (std::vector<Threshold>{{1990, 1990, 0, 1e20}, {1994, 1994, 0, 1e20}}));
  EXPECT_EQ(ex.counts.missing_years, 3);

  // Start from fresh options, otherwise the exclusions above would still remove 1991 and 1992 and
  // the record could not run through from 1990 to 1994.
  o = {};
  o.keep_codes = {"3"};
  const ImportedStation kept = import_one(peaks, o);
  ASSERT_NE(peak_of(kept, 1993), nullptr);
  EXPECT_EQ(peak_of(kept, 1993)->upper, 9000);
  EXPECT_EQ(kept.thresholds, (std::vector<Threshold>{{1990, 1994, 0, 1e20}}));
  // Keeping a dam-failure peak does not silence it: the warning about code 3 is still expected.
  EXPECT_TRUE(test::any_warning(kept, "code 3"));

  o = {};
  o.keep_codes = {"3"};
  o.exclude_codes = {"3"};
  // The same code in both lists is a contradiction and is refused when the options are checked,
  // before any file is involved.
  EXPECT_FALSE(check_options(o).ok());
}

struct DateCase {
  // Written as YYYY-MM-DD, with 00 for a month or day that is not known.
  const char* date;
  int water_year;
  const char* warning;
};

// The instantiation below registers these cases as Dates/WaterYear, apart from the plain TEST that
// shares the name WaterYear.
class WaterYear : public ::testing::TestWithParam<DateCase> {};

// The file has a single row, so the first and last year of the station must both equal the water
// year of that row. This checks that the period is built from water years and not from calendar
// years.
TEST_P(WaterYear, FollowsTheMonth) {
  const DateCase& c = GetParam();
  std::vector<Peak> peaks = {{c.date, "2000", "", ""}};
  const ImportedStation st = import_one(peaks);
  ASSERT_EQ(st.peaks.size(), 1u);
  EXPECT_EQ(st.peaks[0].year, c.water_year) << c.date;
  EXPECT_EQ(st.begyear, c.water_year);
  EXPECT_EQ(st.endyear, c.water_year);
  if (*c.warning) EXPECT_TRUE(test::any_warning(st, c.warning)) << c.date;
  else EXPECT_TRUE(st.warnings.empty()) << c.date;
}

// October to December count towards the next year: 2000-09-30 stays in 2000 and 2000-10-01 is
// already 2001. A missing day does not disturb this, so 1999-11-00 gives 2000. Without a month the
// rule cannot be applied; the calendar year is taken and a warning says so.
INSTANTIATE_TEST_SUITE_P(Dates, WaterYear,
                         ::testing::Values(DateCase{"2000-09-30", 2000, ""}, DateCase{"2000-10-01", 2001, ""},
                                           DateCase{"2000-12-31", 2001, ""}, DateCase{"2001-01-01", 2001, ""},
                                           DateCase{"2000-02-29", 2000, ""},
                                           DateCase{"1999-00-00", 1999, "no month"},
                                           DateCase{"1999-11-00", 2000, "no day"},
                                           DateCase{"1999-05-00", 1999, "no day"}));

TEST(WaterYear, TwoPeaksInOneYearKeepTheLargerAndNameTheOther) {
  // 2003-02-23 and 2003-12-12 are two water years; 2004-01-20 shares 2004
  // with 2003-12-12 and is the smaller of the two.
  const std::vector<Peak> peaks = {{"2003-02-23", "6990", "", ""},
                                   {"2003-12-12", "5790", "", ""},
                                   {"2004-01-20", "4100", "", ""},
                                   {"2005-07-01", "300", "", ""},
                                   {"2005-03-02", "800", "", ""}};
  // Five rows become three peaks. In 2004 the larger value comes first in the file and in 2005 it
  // comes second (300, then 800), so the choice must go by value and not by row order.
  const ImportedStation st = import_one(peaks);
  ASSERT_EQ(st.peaks.size(), 3u);
  EXPECT_EQ(st.peaks[0].upper, 6990);
  EXPECT_EQ(st.peaks[1].upper, 5790);
  EXPECT_EQ(st.peaks[1].date, "2003-12-12");
  EXPECT_EQ(st.peaks[2].upper, 800);
  // One warning for each row that lost, in file order, each quoting the discarded value. The kept
  // rows cause none.
  ASSERT_EQ(st.warnings.size(), 2u);
  EXPECT_NE(st.warnings[0].text.find("4100"), std::string::npos);
  EXPECT_EQ(st.warnings[0].line, 11);  // the row of 2004-01-20: 6 comment lines, header, format, 3rd row
  EXPECT_NE(st.warnings[1].text.find("300"), std::string::npos);
  // A year with two rows is still one observed year, so discarding a row must not open a gap in
  // the record.
  EXPECT_EQ(st.thresholds, (std::vector<Threshold>{{2003, 2005, 0, 1e20}}));
}

// The two files differ only in the 1991 value. An empty field takes the year out of the thresholds
// and counts it as missing; "0" is an observation with both bounds 0, so the period runs through
// from 1990 to 1992.
TEST(Values, AnEmptyDischargeIsAMissingYearAndZeroIsAZeroFlow) {
  const ImportedStation missing =
      import_one({{"1990-03-01", "100", "", ""}, {"1991-03-01", "", "", ""}, {"1992-03-01", "300", "", ""}});
  EXPECT_EQ(missing.peaks.size(), 2u);
  EXPECT_EQ(missing.thresholds, (std::vector<Threshold>{{1990, 1990, 0, 1e20}, {1992, 1992, 0, 1e20}}));
  EXPECT_EQ(missing.counts.missing_years, 1);
  EXPECT_TRUE(test::any_warning(missing, "missing year"));

  const ImportedStation zero =
      import_one({{"1990-03-01", "100", "", ""}, {"1991-03-01", "0", "", ""}, {"1992-03-01", "300", "", ""}});
  ASSERT_EQ(zero.peaks.size(), 3u);
  EXPECT_EQ(zero.peaks[1].lower, 0.0);
  EXPECT_EQ(zero.peaks[1].upper, 0.0);
  EXPECT_EQ(zero.thresholds, (std::vector<Threshold>{{1990, 1992, 0, 1e20}}));
  EXPECT_EQ(zero.counts.zero_peaks, 1);
}

TEST(HistoricalStatements, HighestSinceCensorsTheUnrecordedYearsAtThePeak) {
  // 1913's peak is the highest since 1828; 1903 and 1905-1906 have no row.
  std::vector<Peak> peaks = systematic(1901, 1902);
  // Leaving out 1903, 1905 and 1906 puts gaps inside the record, so the test covers the unrecorded
  // years before it as well as those within it.
  peaks = with(peaks, systematic(1904, 1904));
  peaks = with(peaks, systematic(1907, 1912));
  peaks.push_back({"1913-03-26", "190000", "2", "1828"});
  peaks = with(peaks, systematic(1914, 1920));
  const ImportedStation st = import_one(peaks);
  EXPECT_EQ(st.begyear, 1828);
  EXPECT_EQ(st.endyear, 1920);
  // Neighbouring years with equal bounds are joined into one period. 1913 itself was observed, so
  // it lies in the run 1907-1920 with a lower threshold of 0; its 190000 applies to the years
  // without a row.
  EXPECT_EQ(st.thresholds, (std::vector<Threshold>{{1828, 1900, 190000, 1e20},
                                                  {1901, 1902, 0, 1e20},
                                                  {1903, 1903, 190000, 1e20},
                                                  {1904, 1904, 0, 1e20},
                                                  {1905, 1906, 190000, 1e20},
                                                  {1907, 1920, 0, 1e20}}));
  // 1828 to 1900 is 73 years, plus the 3 gap years. Of the 20 years 1901-1920, 17 have a row.
  // Since the statement covers every gap, no year is left over as missing.
  EXPECT_EQ(st.counts.censored_years, 73 + 3);
  EXPECT_EQ(st.counts.systematic_peaks, 20 - 3);
  EXPECT_EQ(st.counts.historic_peaks, 0);
  EXPECT_EQ(st.counts.missing_years, 0);
}

TEST(HistoricalStatements, OverlapsTakeTheSmallestPeak) {
  // 1935 (6000) is the highest since 1900, 1938 (9000) the highest since
  // 1920: the years 1920-1929 and 1932-1934 lie under both statements and
  // take 6000; 1900-1919 only under 1935's.
  std::vector<Peak> peaks = {{"1930-03-01", "2000", "", ""}, {"1931-03-01", "2500", "", ""},
                             {"1935-03-01", "6000", "", "1900"}, {"1936-03-01", "3000", "", ""},
                             {"1937-03-01", "3100", "", ""},     {"1938-03-01", "9000", "", "1920"},
                             {"1939-03-01", "4000", "", ""},     {"1940-03-01", "4100", "", ""}};
  // 1930 and 1931 lie under 1935's statement too, but they have rows of their own and keep a lower
  // threshold of 0.
  const ImportedStation st = import_one(peaks);
  EXPECT_EQ(st.thresholds, (std::vector<Threshold>{{1900, 1929, 6000, 1e20},
                                                  {1930, 1931, 0, 1e20},
                                                  {1932, 1934, 6000, 1e20},
                                                  {1935, 1940, 0, 1e20}}));
  // No contradiction here: 9000 in 1938 is larger than the 6000 of 1935, so both statements can be
  // true.
  EXPECT_TRUE(st.warnings.empty());

  // The same statements in the other order of size: 1938's 5000 is now the
  // smaller for the shared years, and contradicts 1935's larger peak.
  peaks[2].value = "7000";
  // Element 5 is the row of 1938. Its claim to be the highest since 1920 now fails against 7000 in
  // 1935, which has to be reported; the statement is still applied, giving 5000 from 1920 on and
  // leaving 7000 for 1900-1919.
  peaks[5].value = "5000";
  const ImportedStation st2 = import_one(peaks);
  EXPECT_EQ(st2.thresholds, (std::vector<Threshold>{{1900, 1919, 7000, 1e20},
                                                   {1920, 1929, 5000, 1e20},
                                                   {1930, 1931, 0, 1e20},
                                                   {1932, 1934, 5000, 1e20},
                                                   {1935, 1940, 0, 1e20}}));
  EXPECT_TRUE(test::any_warning(st2, "have larger peaks"));
}

// A "highest since" year that cannot be meant sets no threshold: the row
// is named in a warning and the record keeps its systematic period.
TEST(HistoricalStatements, ImplausibleYearsAreIgnoredNamingTheRow) {
  // The result expected when the statement is ignored, the same as if year_last_pk had been empty.
  const std::vector<Threshold> systematic_only = {{1990, 1994, 0, 1e20}};
  const struct {
    const char* since;
    std::vector<Threshold> thresholds;
    const char* warning;  // part of the warning on the row of 1992, or ""
  } cases[] = {
      {"0000", systematic_only, "year_last_pk 0000 of the peak of 1992-04-01 (water year 1992) is not a plausible year"},
      {"0999", systematic_only, "year_last_pk 0999 of the peak of 1992-04-01 (water year 1992) is not a plausible year"},
      {"1993", systematic_only, "year_last_pk 1993 of the peak of 1992-04-01 (water year 1992) lies after the peak's"},
      {"1992", systematic_only, ""},  // its own year: says nothing
      {"1980", {{1980, 1989, 9000, 1e20}, {1990, 1994, 0, 1e20}}, ""},
  };
  // The 1980 case is the counterpart to the others: it shows that the same row does set a
  // threshold (9000 for 1980-1989) when its year makes sense. An ASSERT that fails in this loop
  // ends the whole test, so later cases are then not run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since);
    std::vector<Peak> peaks = systematic(1990, 1991);
    peaks.push_back({"1992-04-01", "9000", "", c.since});
    peaks = with(peaks, systematic(1993, 1994));
    const ImportedStation st = import_one(peaks);
    EXPECT_EQ(st.thresholds, c.thresholds);
    // The station begins where its first threshold period begins, so an ignored year must not pull
    // begyear back either.
    EXPECT_EQ(st.begyear, c.thresholds.front().first);
    if (*c.warning) {
      ASSERT_EQ(st.warnings.size(), 1u);
      EXPECT_EQ(st.warnings[0].line, 11);  // the row of 1992: six comment lines, header, format, two rows
      EXPECT_NE(st.warnings[0].text.find(c.warning), std::string::npos) << st.warnings[0].text;
      EXPECT_NE(st.warnings[0].text.find("ignored, it sets no historical threshold"), std::string::npos);
    } else {
      EXPECT_TRUE(st.warnings.empty()) << st.warnings.front().text;
    }
  }
}

// Codes 5 and 6 (regulation), C (urbanization) and 2 (estimate) become the
// station's record flags, by water year.
TEST(RecordFlags, CodesGiveTheFlaggedYears) {
  // 1990 carries no code and must appear in no flag. 1992 ("6,2") and 1995 ("C,5") each carry
  // codes of two kinds, so each must turn up under two flags.
  std::vector<Peak> peaks = systematic(1990, 1990);
  peaks.push_back({"1991-04-01", "1500", "5", ""});
  peaks.push_back({"1992-04-01", "1600", "6,2", ""});
  peaks.push_back({"1993-04-01", "1700", "C", ""});
  peaks.push_back({"1994-04-01", "1800", "2", ""});
  peaks.push_back({"1995-04-01", "1900", "C,5", ""});
  const ImportedStation st = import_one(peaks);
  // One entry per kind of flag, not per code: 5 and 6 share REGULATION. The years within an entry
  // ascend.
  ASSERT_EQ(st.flags.size(), 3u);
  EXPECT_EQ(st.flags[0].flag, "REGULATION");
  EXPECT_EQ(st.flags[0].years, (std::vector<int>{1991, 1992, 1995}));
  EXPECT_EQ(st.flags[1].flag, "URBANIZATION");
  EXPECT_EQ(st.flags[1].years, (std::vector<int>{1993, 1995}));
  EXPECT_EQ(st.flags[2].flag, "ESTIMATE");
  EXPECT_EQ(st.flags[2].years, (std::vector<int>{1992, 1994}));
  // A record without codes gives an empty list, not three flags without years.
  EXPECT_TRUE(import_one(systematic(1990, 1994)).flags.empty());
}

TEST(HistoricPeaks, StartTheHistoricalPeriodAndTakeTheSmallestHistoricPeak) {
  std::vector<Peak> peaks = {{"1880-05-01", "20000", "7", ""}, {"1900-06-01", "15000", "7", ""}};
  peaks = with(peaks, systematic(1950, 1955));
  // The smaller of 20000 and 15000 becomes the threshold for all the years from the first historic
  // peak to the eve of the record, 1880-1949.
  const ImportedStation st = import_one(peaks);
  EXPECT_EQ(st.begyear, 1880);
  EXPECT_EQ(st.thresholds, (std::vector<Threshold>{{1880, 1949, 15000, 1e20}, {1950, 1955, 0, 1e20}}));
  EXPECT_EQ(st.counts.historic_peaks, 2);
  EXPECT_EQ(st.counts.systematic_peaks, 6);
  // 1880-1949 is 70 years, of which 1880 and 1900 have peaks of their own and are therefore not
  // censored.
  EXPECT_EQ(st.counts.censored_years, 70 - 2);

  // A threshold given by the user replaces the one derived from the peaks: 12000 instead of 15000,
  // over the same years.
  ImportOptions o;
  o.has_historic_threshold = true;
  o.historic_threshold = 12000;
  const ImportedStation given = import_one(peaks, o);
  EXPECT_EQ(given.thresholds, (std::vector<Threshold>{{1880, 1949, 12000, 1e20}, {1950, 1955, 0, 1e20}}));

  // A historic peak with year_last_pk: its statement covers 1850-1879, the
  // years from it to the systematic record take the historical threshold.
  peaks = {{"1880-05-01", "25000", "7", "1850"}};
  peaks = with(peaks, systematic(1900, 1905));
  // `o` still has has_historic_threshold set from above, so this value takes effect. It differs
  // from the peak's 25000 so that the two periods can be told apart.
  o.historic_threshold = 20000;
  const ImportedStation since = import_one(peaks, o);
  EXPECT_EQ(since.thresholds, (std::vector<Threshold>{{1850, 1879, 25000, 1e20},
                                                     {1880, 1899, 20000, 1e20},
                                                     {1900, 1905, 0, 1e20}}));
  // A historic peak after the record, and an opportunistic peak in a gap.
  peaks = systematic(1950, 1952);
  peaks = with(peaks, systematic(1955, 1956));
  peaks.push_back({"1953-08-01", "30000", "O", ""});
  peaks.push_back({"1960-08-01", "40000", "7", ""});
  const ImportedStation after = import_one(peaks);
  // The smallest historic peak, 30000, serves both places: the single year 1953 and the stretch
  // 1957-1960 after the record. 1954 lies between systematic years and no statement covers it, so
  // it stays out of the list.
  EXPECT_EQ(after.thresholds, (std::vector<Threshold>{{1950, 1952, 0, 1e20},
                                                     {1953, 1953, 30000, 1e20},
                                                     {1955, 1956, 0, 1e20},
                                                     {1957, 1960, 30000, 1e20}}));
  EXPECT_EQ(after.counts.missing_years, 1);  // 1954
}

TEST(Sites, SeveralSitesInOneFileBecomeSeveralStations) {
  std::vector<Peak> peaks = systematic(1990, 1992);
  std::vector<Peak> other = systematic(2001, 2002);
  // Peak fills in the default site, so the second station's rows need their number set by hand;
  // otherwise all rows would fall to one station.
  for (Peak& p : other) p.site = "09876543";
  Peak third = {"1995-03-01", "10", "", "", "11112222"};
  const std::string text =
      test::peak_file(with(with(peaks, other), {third}),
                      {"USGS 01234500 EXAMPLE CREEK NEAR TESTVILLE, XX", "USGS 09876543 OTHER RIVER AT PLACE, YY"});
  const auto all = test::import_text(text);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].site_no, "01234500");
  EXPECT_EQ(all[0].station_name, "USGS 01234500 EXAMPLE CREEK NEAR TESTVILLE, XX");
  // Each station gets its period from its own rows. The years between the first site's 1992 and
  // the second's 2001 must not show up as a gap in either.
  EXPECT_EQ(all[0].thresholds, (std::vector<Threshold>{{1990, 1992, 0, 1e20}}));
  EXPECT_EQ(all[1].site_no, "09876543");
  EXPECT_EQ(all[1].station_name, "USGS 09876543 OTHER RIVER AT PLACE, YY");
  EXPECT_EQ(all[1].thresholds, (std::vector<Threshold>{{2001, 2002, 0, 1e20}}));
  EXPECT_EQ(all[2].station_name, "USGS 11112222");  // not in the site list

  ImportOptions o;
  o.site = "09876543";
  const auto one = test::import_text(text, o);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].site_no, "09876543");
  // A site that the file does not contain stops the run; the result is not an empty list.
  o.site = "55555555";
  EXPECT_THROW(test::import_text(text, o), RunStop);
}

// Both files have a single row and end without a systematic peak: the first because code 7 makes
// the peak historic, the second because code 3 removes it. Without a systematic record the import
// stops.
TEST(Sites, ASiteWithOnlyHistoricPeaksCannotBeAnalysed) {
  EXPECT_THROW(import_one({{"1900-03-01", "500", "7", ""}}), RunStop);
  EXPECT_THROW(import_one({{"1900-03-01", "500", "3", ""}}), RunStop);
}

TEST(Options, AnalysisSettingsAreChecked) {
  // Applies one change to default options and returns the refusal text, or an empty string when
  // the options are accepted. Comparing with "" below therefore means accepted or refused.
  const auto msg = [](auto set) {
    ImportOptions o;
    set(o);
    const Checked<> ok = check_options(o);
    return ok ? std::string() : ok.refusal();
  };
  EXPECT_EQ(msg([](AnalysisSettings&) {}), "");
  EXPECT_EQ(msg([](AnalysisSettings& a) {
              a.skewopt = "WEIGHTED";
              a.genskew = -0.1;
              a.skewsd = 0.55;
            }),
            "");
  // WEIGHTED needs the regional skew and its error. With neither, or with genskew alone as in the
  // next check, the settings are refused.
  EXPECT_NE(msg([](AnalysisSettings& a) { a.skewopt = "WEIGHTED"; }), "");
  EXPECT_NE(msg([](AnalysisSettings& a) {
              a.skewopt = "WEIGHTED";
              a.genskew = -0.1;
            }),
            "");
  // Giving both skewsd and skewmse is refused even though the two agree here, 0.5 squared being
  // 0.25.
  EXPECT_NE(msg([](AnalysisSettings& a) {
              a.skewsd = 0.5;
              a.skewmse = 0.25;
            }),
            "");
  EXPECT_NE(msg([](AnalysisSettings& a) { a.skewopt = "REGIONAL"; }), "");
  // Option words must match in full; a beginning such as "FIXE" is not completed.
  EXPECT_NE(msg([](AnalysisSettings& a) { a.lomethod = "FIXE"; }), "");
  ImportOptions o;
  o.has_historic_threshold = true;
  o.historic_threshold = -5;
  EXPECT_FALSE(check_options(o).ok());
  // Without this reset the negative threshold alone would cause the refusal, and the check of the
  // site would prove nothing.
  o = {};
  o.site = "../x";
  EXPECT_FALSE(check_options(o).ok());
}

// Whole flows are written without a decimal point and 1e20 stays in its short form. In the year
// list, neighbouring years join into a range while a single year such as 1903 stands alone; an
// empty list gives an empty text.
TEST(Text, FlowsAndYearRanges) {
  EXPECT_EQ(flow_text(1510), "1510");
  EXPECT_EQ(flow_text(1e20), "1e20");
  EXPECT_EQ(flow_text(0.0), "0");
  EXPECT_EQ(flow_text(12.75), "12.75");
  EXPECT_EQ(year_ranges({1828, 1829, 1830, 1903, 1905, 1906}), "1828-1830, 1903, 1905-1906");
  EXPECT_EQ(year_ranges({}), "");
}

}  // namespace
}  // namespace morvelan::nwis
