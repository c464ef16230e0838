// Saved responses of the Water Data API ("peaks" collection) through the
// import: features in the documented shape (values as strings, qualifiers
// as arrays of words, null month and day, UTC dates across midnight, a
// "next" link), several pages and sites in one file, the CSV form, and the
// same records as an RDB file giving the same Q, QINT and THRESHOLD lines.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "input/nwis_writer.h"
#include "input/waterdata.h"
#include "nwis_fixture.h"

namespace morvelan::nwis {
namespace {

using test::peak_of;

// One feature; every field a JSON literal as the service writes it.
struct Feature {
  // Holds JSON text with its own quotation marks, so a case can switch between a string, a number
  // and null without changing the builder.
  std::string value = "\"1500\"";
  std::string water_year = "1992";
  // The local date of the peak. It is kept apart from `time` so that a case can let the two
  // disagree.
  std::string year = "1992", month = "4", day = "1";
  std::string time = "\"1992-04-01\"";
  std::string qualifier = "null";
  std::string since = "null";
  std::string location = "\"USGS-01234500\"";
  std::string parameter = "\"00060\"";
  std::string unit = "\"ft^3/s\"";
  // Features with an id that was already read are taken as repeats, so ids must differ within a
  // test unless a repeat is what it checks.
  std::string id;  // empty: a fresh id
};

// The fields are spliced in as they are, without quoting or escaping. A field given without its
// quotation marks becomes a number, null or invalid JSON. `n` serves only to form the id.
std::string feature_json(const Feature& f, int n) {
  return "{\"type\":\"Feature\",\"id\":\"" + (f.id.empty() ? "f" + std::to_string(n) : f.id) +
         "\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[-76.69,38.96]},\"properties\":{"
         "\"time_series_id\":\"ts1\",\"monitoring_location_id\":" + f.location + ",\"parameter_code\":" + f.parameter +
         ",\"unit_of_measure\":" + f.unit + ",\"value\":" + f.value +
         ",\"last_modified\":\"2025-06-01T12:00:00+00:00\",\"time\":" + f.time + ",\"water_year\":" + f.water_year +
         ",\"year\":" + f.year + ",\"month\":" + f.month + ",\"day\":" + f.day +
         ",\"time_of_day\":null,\"peak_since\":" + f.since + ",\"qualifier\":" + f.qualifier + "}}";
}

// One page; `next` is the href of its "next" link (none when empty).
std::string page_json(const std::vector<Feature>& fs, const std::string& next = "", int first = 1) {
  // `first` numbers the ids of the page. A test that joins several pages must let it run on (1, 4,
  // 8), or features of a later page would repeat earlier ids and be skipped.
  std::string s = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (std::size_t i = 0; i < fs.size(); ++i) s += (i ? ",\n" : "\n") + feature_json(fs[i], first + static_cast<int>(i));
  s += "],\"numberReturned\":" + std::to_string(fs.size()) + ",\"links\":[{\"rel\":\"self\",\"href\":\"x\"}";
  if (!next.empty()) s += ",{\"rel\":\"next\",\"type\":\"application/geo+json\",\"href\":\"" + next + "\"}";
  return s + "]}\n";
}

std::vector<ImportedStation> import_json(const std::string& text, const ImportOptions& o = {}) {
  // The name "peaks.json" given here is the one that error messages must begin with.
  return import_peaks(read_waterdata_geojson(text, "peaks.json"), o);
}

// Systematic features of water years a..b (March dates, flow 1000 + year).
std::vector<Feature> systematic(int a, int b) {
  std::vector<Feature> v;
  for (int y = a; y <= b; ++y) {
    Feature f;
    f.value = "\"" + std::to_string(1000 + y) + "\"";
    // March lies in the same calendar and water year, so one number serves for both. Month, day
    // and time are then set together to keep the feature free of contradictions, which would cause
    // warnings of their own.
    f.water_year = f.year = std::to_string(y);
    f.month = std::string("3");
    f.day = std::string("15");
    f.time = "\"" + std::to_string(y) + "-03-15\"";
    v.push_back(f);
  }
  return v;
}

// The feature of water year 1992 in the record 1990-1994, one field changed.
struct FeatureCase {
  // Also becomes the name of the gtest case, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  Feature f;
  // With 0 the bounds, the kind and the date of the case are not compared; only the number of
  // remaining peaks is.
  int year;  // water year of the peak; 0 when the row is not used
  double lower, upper;
  bool historic;
  // Built from year, month and day, with 00 for an unknown part, and not from the UTC time.
  const char* date;     // the date written into the data file
  const char* warning;  // part of a warning text, or "" for none
};

class FeatureMapping : public ::testing::TestWithParam<FeatureCase> {};

// The changed feature is the third of five, so its peak and any warning about it must point to
// "feature 3". The four plain features around it give no warnings, which allows the strict check
// for none at the end.
TEST_P(FeatureMapping, GivesTheYearBoundsAndWarnings) {
  const FeatureCase& c = GetParam();
  std::vector<Feature> fs = systematic(1990, 1991);
  fs.push_back(c.f);
  for (const Feature& f : systematic(1993, 1994)) fs.push_back(f);
  const std::vector<ImportedStation> sts = import_json(page_json(fs));
  ASSERT_EQ(sts.size(), 1u);
  const ImportedStation& st = sts[0];
  EXPECT_EQ(st.site_no, "01234500");
  if (c.year == 0) {
    // The four systematic years must survive when the feature of 1992 is left out.
    EXPECT_EQ(st.peaks.size(), 4u) << c.name;
  } else {
    const AnnualPeak* p = peak_of(st, c.year);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->lower, c.lower) << c.name;
    EXPECT_EQ(p->upper, c.upper) << c.name;
    EXPECT_EQ(p->historic, c.historic) << c.name;
    EXPECT_EQ(p->date, c.date) << c.name;
    EXPECT_EQ(p->where, "feature 3") << c.name;
  }
  if (*c.warning) {
    // ASSERT makes sure that a match exists; the loop that follows would pass without checking
    // anything if no warning contained the text.
    ASSERT_TRUE(test::any_warning(st, c.warning)) << c.name;
    for (const Warning& w : st.warnings) {
      if (w.text.find(c.warning) != std::string::npos) {
        EXPECT_EQ(w.text.rfind("feature 3: ", 0), 0u) << w.text;
      }
    }
  } else {
    EXPECT_TRUE(st.warnings.empty()) << c.name << ": " << st.warnings.front().text;
  }
}

// Changes a freshly built default feature, so no case can inherit the change of another.
Feature with(std::function<void(Feature&)> change) {
  Feature f;
  change(f);
  return f;
}

// Where sources disagree, the local fields win over the UTC time, and the water year given wins
// over the one from the date: October 1992 would be 1993, yet 1992 is used with a warning.
// DAYUNKNOWN wins over a day that is given, so day 1 becomes 00. A gage-height row is left out
// without a warning, unlike a discharge row with a null value, which is reported as a missing
// year.
INSTANTIATE_TEST_SUITE_P(
    Features, FeatureMapping,
    ::testing::Values(
        FeatureCase{"plain", Feature{}, 1992, 1500, 1500, false, "1992-04-01", ""},
        // An evening peak of 30 September in the eastern US has the UTC date
        // 1 October: the water year stays the one the service gives.
        FeatureCase{"utc_next_day_new_water_year", with([](Feature& f) {
                      f.month = "9"; f.day = "30"; f.time = "\"1992-10-01\""; }),
                    1992, 1500, 1500, false, "1992-09-30", ""},
        FeatureCase{"utc_next_day_new_year", with([](Feature& f) {
                      f.year = "1991"; f.month = "12"; f.day = "31"; f.time = "\"1992-01-01\""; f.water_year = "1992"; }),
                    1992, 1500, 1500, false, "1991-12-31", ""},
        FeatureCase{"month_unknown", with([](Feature& f) {
                      f.month = "null"; f.day = "null"; f.time = "\"1992-01-01\""; f.qualifier = "[\"MONTHUNKNOWN\"]"; }),
                    1992, 1500, 1500, false, "1992-00-00", "has no month: the water year 1992 is the one the file gives"},
        FeatureCase{"day_unknown", with([](Feature& f) {
                      f.day = "null"; f.time = "\"1992-04-01\""; f.qualifier = "[\"DAYUNKNOWN\"]"; }),
                    1992, 1500, 1500, false, "1992-04-00", "has no day"},
        FeatureCase{"day_given_but_qualified_unknown", with([](Feature& f) { f.qualifier = "[\"DAYUNKNOWN\"]"; }),
                    1992, 1500, 1500, false, "1992-04-00", "has no day"},
        FeatureCase{"historic", with([](Feature& f) { f.qualifier = "[\"HISTORIC\"]"; }), 1992, 1500, 1500, true,
                    "1992-04-01", ""},
        FeatureCase{"greater_than_and_estimated",
                    with([](Feature& f) { f.qualifier = "[\"GREATERTHAN\",\"ESTIMATED\"]"; }), 1992, 1500, 1e20,
                    false, "1992-04-01", ""},
        FeatureCase{"less_than", with([](Feature& f) { f.qualifier = "[\"LESSTHAN\"]"; }), 1992, 0, 1500, false,
                    "1992-04-01", ""},
        FeatureCase{"max_daily_mean", with([](Feature& f) { f.qualifier = "[\"MAXDAILYMEAN\"]"; }), 1992, 1500, 1500,
                    false, "1992-04-01", ""},
        FeatureCase{"regulated", with([](Feature& f) { f.qualifier = "[\"REGULATED\"]"; }), 1992, 1500, 1500, false,
                    "1992-04-01", "code 6 (affected by regulation or diversion)"},
        FeatureCase{"unknown_regulation", with([](Feature& f) { f.qualifier = "[\"UNKNOWNREGULATION\"]"; }), 1992,
                    1500, 1500, false, "1992-04-01", "code 5 (affected to an unknown degree"},
        FeatureCase{"dam_failure_removed", with([](Feature& f) { f.qualifier = "[\"DAMFAILURE\"]"; }), 0, 0, 0, false,
                    "", "qualifier DAMFAILURE = code 3) excluded"},
        FeatureCase{"unknown_word", with([](Feature& f) { f.qualifier = "[\"ESTIMATED\",\"ICEJAM\"]"; }), 1992, 1500,
                    1500, false, "1992-04-01", "unknown qualifier 'ICEJAM' on the peak of 1992-04-01 (water year 1992)"},
        FeatureCase{"lower_case_word", with([](Feature& f) { f.qualifier = "[\"historic\"]"; }), 1992, 1500, 1500,
                    true, "1992-04-01", ""},
        FeatureCase{"value_as_number", with([](Feature& f) { f.value = "1500.0"; }), 1992, 1500, 1500, false,
                    "1992-04-01", ""},
        FeatureCase{"value_keeps_its_digits", with([](Feature& f) { f.value = "\"1500.25\""; }), 1992, 1500.25,
                    1500.25, false, "1992-04-01", ""},
        FeatureCase{"value_null", with([](Feature& f) { f.value = "null"; }), 0, 0, 0, false, "",
                    "no discharge for the peak of 1992-04-01: water year 1992 is a missing year"},
        FeatureCase{"water_year_against_the_date", with([](Feature& f) { f.month = "10"; f.water_year = "1992"; }),
                    1992, 1500, 1500, false, "1992-10-01", "whose date lies in water year 1993: 1992 is used"},
        FeatureCase{"gage_height_row_left_out", with([](Feature& f) {
                      f.parameter = "\"00065\""; f.unit = "\"ft\""; f.value = "\"12.3\""; f.qualifier = "[\"GHNOTASSCPKQ\"]"; }),
                    0, 0, 0, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaterDataImport, PagesAndSitesInOneFileMakeOneStationPerSite) {
  // Three texts in sequence (as pages saved one after another), the second
  // an array of collections; site B's rows are split between pages; the
  // "next" links are not followed when reading a file.
  std::vector<Feature> a = systematic(1990, 1994), b = systematic(2000, 2003);
  for (Feature& f : b) f.location = "\"USGS-09876543\"";
  // A gage-height copy of a row of the first site, in the same water year. If it were not left
  // out, it would compete with the discharge of 1990.
  Feature gh = a[0];
  gh.parameter = "\"00065\"";
  gh.unit = "\"ft\"";
  gh.value = "\"8.1\"";
  // The ids run f1 to f3, f4 to f7 and f8 to f10 over the three texts. The square brackets around
  // the second make it an array holding one collection.
  const std::string text = page_json({a[0], a[1], b[0]}, "https://example.invalid/next?offset=3", 1) +
                           "[" + page_json({a[2], a[3], b[1], gh}, "https://example.invalid/next?offset=7", 4) + "]\n" +
                           page_json({a[4], b[2], b[3]}, "", 8);
  const std::vector<ImportedStation> sts = import_json(text);
  ASSERT_EQ(sts.size(), 2u);
  EXPECT_EQ(sts[0].site_no, "01234500");
  // The response carries no site list as an RDB file does, so the name is formed from the agency
  // and the number.
  EXPECT_EQ(sts[0].station_name, "USGS 01234500");
  EXPECT_EQ(sts[0].peaks.size(), 5u);
  EXPECT_EQ(sts[0].thresholds, (std::vector<Threshold>{{1990, 1994, 0, 1e20}}));
  EXPECT_EQ(sts[1].site_no, "09876543");
  EXPECT_EQ(sts[1].peaks.size(), 4u);
  // Features are numbered through all the pages, and those left out count too. The third row of
  // the second site is the second feature of the last page: 3 + 4 + 2 = 9.
  EXPECT_EQ(sts[1].peaks[2].where, "feature 9");
  bool noted = false;
  // Rows left out for their parameter are noted among the station's decisions rather than its
  // warnings, with their count.
  for (const std::string& d : sts[0].decisions)
    noted |= d.find("1 of parameter 00065 (gage height)") != std::string::npos;
  EXPECT_TRUE(noted);
  // The same page saved twice: its features are read once.
  const std::string twice = page_json(a) + page_json(a);
  const ImportedStation st = import_json(twice).at(0);
  EXPECT_EQ(st.peaks.size(), 5u);
  EXPECT_TRUE(st.warnings.empty());
  // --site keeps one.
  ImportOptions o;
  o.site = "09876543";
  EXPECT_EQ(import_json(text, o).size(), 1u);
}

// Element 5 is the feature of 1955. Its statement reaches back to 1900, so the years 1900-1949
// before the record get its 90000 as their lower threshold, just as year_last_pk does in an RDB
// file.
TEST(WaterDataImport, PeakSinceIsTheHighestSinceStatement) {
  std::vector<Feature> fs = systematic(1950, 1960);
  fs[5].value = "\"90000\"";
  fs[5].since = "1900";
  const ImportedStation st = import_json(page_json(fs)).at(0);
  EXPECT_EQ(st.begyear, 1900);
  EXPECT_EQ(st.thresholds.front(), (Threshold{1900, 1949, 90000, 1e20}));
}

TEST(WaterDataImport, FaultsStopTheImportNamingTheFeature) {
  struct Case {
    std::function<void(Feature&)> change;
    const char* message;
  };
  // Each case breaks one field of an otherwise valid feature, so the message can only come from
  // that field. A null unit is refused as well and is not read as ft^3/s. 1992 was a leap year,
  // but 30 February is impossible all the same.
  const std::vector<Case> cases = {
      {[](Feature& f) { f.unit = "\"m^3/s\""; }, "feature 3: discharge in 'm^3/s': only ft^3/s"},
      {[](Feature& f) { f.unit = "null"; }, "feature 3: discharge in 'no unit'"},
      {[](Feature& f) { f.value = "\"-5\""; }, "feature 3: value '-5' cannot be read as a flow"},
      {[](Feature& f) { f.value = "\"12a\""; }, "feature 3: value '12a' cannot be read as a flow"},
      {[](Feature& f) { f.water_year = "null"; }, "feature 3: no water_year"},
      {[](Feature& f) { f.month = "2"; f.day = "30"; }, "feature 3: the date 1992-02-30"},
      {[](Feature& f) { f.location = "\"USGS-\""; }, "feature 3: monitoring_location_id 'USGS-'"},
      {[](Feature& f) { f.qualifier = "[3]"; }, "feature 3: a qualifier that is not a word"},
      {[](Feature& f) { f.since = "\"about 1900\""; }, "feature 3: peak_since 'about 1900'"},
  };
  for (const Case& c : cases) {
    // Two good features come first, which makes the faulty one number 3 in every message.
    std::vector<Feature> fs = systematic(1990, 1991);
    Feature f;
    c.change(f);
    fs.push_back(f);
    try {
      import_json(page_json(fs));
      ADD_FAILURE() << c.message;
    } catch (const RunStop& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The message starts with the file name alone; the place is given by the feature number, not
      // by a line as for RDB files.
      EXPECT_EQ(std::string(e.what()).rfind("peaks.json: ", 0), 0u) << e.what();
    }
  }
  // Texts that are no response, or whose members have other types (found by
  // fuzzing: a numeric "type", a number beyond double).
  for (const char* bad : {"{\"type\":\"Feature\"", "{\"type\":\"Topology\"}", "[1]", "",
                          "{\"type\":\"FeatureCollection\",\"features\":[]}", "{\"type\": 2}",
                          "[{\"type\":\"Feature\",\"properties\":{\"value\":1e99999}}]",
                          "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":[],\"properties\":{}}]}"}) {
    // Each of these must end in RunStop. Any other exception type, for instance one from a JSON or
    // number conversion, fails the test.
    EXPECT_THROW(import_json(bad), RunStop) << bad;
  }
}

// One record as both files hold it.
struct Record {
  // Day 0 becomes 00 in the RDB date, null in the JSON form and an empty field in the CSV form.
  int year, month, day;  // the peak's own date (0: unknown)
  std::string utc_date;  // the service's time
  int water_year;
  // Empty stands for a year without a discharge: null in the JSON form, an empty field in the
  // other two.
  std::string value;
  std::string codes;       // NWIS peak_cd
  // Must say the same as `codes` on its row, for example "2,8" and ESTIMATED with GREATERTHAN.
  // DAYUNKNOWN has no code beside it, because the RDB row shows the unknown day in its date.
  std::string qualifiers;  // the same as a JSON array, "null" for none
  std::string since;       // year_last_pk / peak_since, empty for none
};

// The rows cover a UTC date in the next water year (1991) and in the next calendar year (1993), an
// unknown day, a missing value, a zero flow, both kinds of interval, a "highest since" statement
// and a historic peak. The historic peak of 1925 comes last, so the importers must also put the
// years in order.
const std::vector<Record> kRecords = {
    {1989, 11, 2, "1989-11-02", 1990, "4210", "", "null", ""},
    {1991, 9, 30, "1991-10-01", 1991, "3350", "2", "[\"ESTIMATED\"]", ""},
    {1992, 3, 4, "1992-03-04", 1992, "5080", "", "null", ""},
    {1993, 12, 31, "1994-01-01", 1994, "2790.5", "5", "[\"UNKNOWNREGULATION\"]", ""},
    {1995, 6, 0, "1995-06-01", 1995, "6120", "", "[\"DAYUNKNOWN\"]", ""},
    {1996, 1, 20, "1996-01-20", 1996, "22400", "2,8", "[\"ESTIMATED\",\"GREATERTHAN\"]", "1936"},
    {1997, 4, 2, "1997-04-02", 1997, "", "", "null", ""},
    {1998, 3, 1, "1998-03-01", 1998, "800", "4", "[\"LESSTHAN\"]", ""},
    {1999, 2, 9, "1999-02-09", 1999, "0", "", "null", ""},
    {2001, 8, 13, "2001-08-13", 2001, "3900", "1", "[\"MAXDAILYMEAN\"]", ""},
    {1925, 5, 5, "1925-05-05", 1925, "31000", "7", "[\"HISTORIC\"]", ""},
};

std::string date_of(const Record& r) {
  // The ten characters of a date and the closing zero fit in 16. A day of 0 is printed as 00, the
  // RDB form of an unknown day.
  char d[16];
  std::snprintf(d, sizeof d, "%04d-%02d-%02d", r.year, r.month, r.day);
  return d;
}

// Collects the lines that carry data from the two output texts: period and thresholds from the
// first, flows from the second. Trailing comments are cut at "  #", so wording that depends on the
// source does not take part in the comparison; a line without one is kept whole. The space in "Q "
// keeps QINT lines from matching twice.
std::vector<std::string> keyword_lines(const ImportedStation& st) {
  std::vector<std::string> out;
  std::istringstream spc(spc_text(st, "x.txt")), txt(txt_text(st));
  for (std::string l; std::getline(spc, l);)
    if (l.rfind("THRESHOLD", 0) == 0 || l.rfind("BEGYEAR", 0) == 0 || l.rfind("ENDYEAR", 0) == 0) out.push_back(l);
  for (std::string l; std::getline(txt, l);)
    if (l.rfind("Q ", 0) == 0 || l.rfind("QINT ", 0) == 0) out.push_back(l.substr(0, l.find("  #")));
  return out;
}

// Each record is written in three forms in the same loop. The lines from the RDB import are the
// reference for the JSON and the CSV import.
TEST(WaterDataImport, TheSameRecordsAsApiResponseAndAsRdbGiveTheSameLines) {
  std::vector<test::Peak> rdb;
  std::vector<Feature> api;
  std::string csv =
      "x,y,id,time_series_id,monitoring_location_id,parameter_code,unit_of_measure,value,last_modified,time,"
      "water_year,year,month,day,time_of_day,peak_since,qualifier\n";
  int n = 0;
  for (const Record& r : kRecords) {
    rdb.push_back({date_of(r), r.value, r.codes, r.since});
    Feature f;
    // The value is quoted as a string but an absent one is a bare null; an empty string in quotes
    // would be a different input.
    f.value = r.value.empty() ? "null" : "\"" + r.value + "\"";
    f.water_year = std::to_string(r.water_year);
    f.year = std::to_string(r.year);
    f.month = std::to_string(r.month);
    f.day = r.day == 0 ? "null" : std::to_string(r.day);
    f.time = "\"" + r.utc_date + "\"";
    f.qualifier = r.qualifiers;
    f.since = r.since.empty() ? "null" : r.since;
    api.push_back(f);
    std::string q = r.qualifiers == "null" ? "" : r.qualifiers;
    std::string quoted;
    // Inside a quoted CSV field each quotation mark is doubled, so ["ESTIMATED"] is written as
    // "[""ESTIMATED""]". Without this the field would end early and the comma in a list of two
    // words would split the row.
    for (char c : q) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    csv += "-76.69,38.96,c" + std::to_string(++n) + ",ts1,USGS-01234500,00060,ft^3/s," + r.value +
           ",2025-06-01T12:00:00+00:00," + r.utc_date + "," + f.water_year + "," + f.year + "," + f.month + "," +
           (r.day == 0 ? "" : f.day) + ",," + r.since + ",\"" + quoted + "\"\n";
  }
  const ImportedStation from_rdb = test::import_one(rdb);
  const ImportedStation from_json = import_json(page_json(api)).at(0);
  const ImportedStation from_csv = import_peaks(read_waterdata_csv(csv, "peaks.csv"), {}).at(0);
  const std::vector<std::string> lines = keyword_lines(from_rdb);
  // Guards the comparisons below, which would also pass if all three lists were empty or nearly
  // so.
  ASSERT_GT(lines.size(), kRecords.size());
  EXPECT_EQ(keyword_lines(from_json), lines);
  EXPECT_EQ(keyword_lines(from_csv), lines);
  // The two intervals are the peak of 1996 (greater than) and that of 1998 (less than); the
  // historic one is 1925.
  EXPECT_EQ(from_json.counts.interval_peaks, 2);
  EXPECT_EQ(from_json.counts.historic_peaks, 1);
}

TEST(WaterDataImport, CsvPagesQuotedListsAndTheRowLimit) {
  const std::string header = "id,monitoring_location_id,parameter_code,unit_of_measure,value,water_year,year,month,"
                             "day,peak_since,qualifier\r\n";
  // The header appears again in the middle, as when two saved pages are joined, and must not be
  // read as a row. The qualifiers come in three spellings: a quoted list with a comma, a list in
  // braces and a bare word.
  const std::string text = header + "a,USGS-01234500,00060,ft^3/s,100,1990,1990,3,1,,\r\n" +
                           "b,USGS-01234500,00060,ft^3/s,200,1991,1991,3,1,,\"HISTORIC,GREATERTHAN\"\r\n" + header +
                           "c,USGS-01234500,00060,ft^3/s,300,1992,1992,3,1,,{ESTIMATED}\r\n" +
                           "d,USGS-01234500,00060,ft^3/s,400,1993,1993,3,1,,NOSUCHWORD\r\n";
  const ImportedStation st = import_peaks(read_waterdata_csv(text, "p.csv"), {}).at(0);
  ASSERT_EQ(st.peaks.size(), 4u);
  EXPECT_TRUE(st.peaks[1].historic);
  EXPECT_EQ(st.peaks[1].upper, 1e20);
  ASSERT_EQ(st.warnings.size(), 1u);
  // Line numbers count the repeated header too: header 1, rows 2 and 3, header 4, rows 5 and 6.
  EXPECT_EQ(st.warnings[0].line, 6);
  EXPECT_NE(st.warnings[0].text.find("unknown qualifier 'NOSUCHWORD'"), std::string::npos);
  // Both texts are refused while reading: the first lacks most of the columns, the second has a
  // row of 3 fields under a header of 11.
  EXPECT_THROW(read_waterdata_csv("id,value\n1,2\n", "p.csv"), RunStop);
  EXPECT_THROW(read_waterdata_csv(header + "a,USGS-1,00060\n", "p.csv"), RunStop);

  // A page of exactly the service's CSV limit may have been cut.
  std::string big = header;
  // Dividing i by 100 gives the site and the remainder gives the year from 1900 to 1999. Each site
  // thus has 100 different water years, and no warning about duplicate years can stand in front of
  // the one expected.
  for (std::size_t i = 0; i < kCsvRowLimit; ++i) {
    const std::string year = std::to_string(1900 + i % 100);
    big += std::string("r") + std::to_string(i) + ",USGS-0" + std::to_string(1000000 + i / 100) +
           ",00060,ft^3/s,100," + year + "," + year + ",3,1,,\n";
  }
  const std::vector<ImportedStation> cut = import_peaks(read_waterdata_csv(big, "big.csv"), {});
  // Holds as long as the limit is a multiple of 100; otherwise a last, partly filled site would
  // add one station.
  ASSERT_EQ(cut.size(), kCsvRowLimit / 100);
  // If rows were cut off, they are missing at the end of the file, so the last station is the one
  // checked for the warning.
  ASSERT_FALSE(cut.back().warnings.empty());
  EXPECT_NE(cut.back().warnings[0].text.find("the record may be cut"), std::string::npos);
}

TEST(WaterDataImport, FormatFromTheFirstBytes) {
  EXPECT_EQ(peak_file_format("  \n{\"type\""), PeakFileFormat::geojson);
  // The three leading bytes are the UTF-8 byte order mark, which must be skipped, as the blanks
  // and the line break are in the case above.
  EXPECT_EQ(peak_file_format("\xEF\xBB\xBF[{"), PeakFileFormat::geojson);
  // This header and the agency_cd line below both begin with a plain word; the comma or the tab
  // after it makes the difference.
  EXPECT_EQ(peak_file_format("id,value\n"), PeakFileFormat::csv);
  EXPECT_EQ(peak_file_format("#\n# U.S. Geological Survey\n"), PeakFileFormat::rdb);
  EXPECT_EQ(peak_file_format("agency_cd\tsite_no\n"), PeakFileFormat::rdb);
}

TEST(WaterDataImport, EveryQualifierOfTheTableHasACodeTheImportKnowsOrNone) {
  for (const QualifierRule& q : qualifier_rules()) {
    EXPECT_FALSE(q.effect.empty()) << q.word;
    EXPECT_FALSE(q.source.empty()) << q.word;
    // Compares addresses, not contents: the lookup must return the very entry of the table. If a
    // word stood in the table twice, one of its two entries would fail here.
    EXPECT_EQ(qualifier_rule(q.word), &q);
  }
  // The lookup ignores case, and HISTORIC stands for code 7. A word that is not in the table gives
  // null, so callers must test the result before using it.
  EXPECT_EQ(qualifier_rule("historic")->code, "7");
  EXPECT_EQ(qualifier_rule("ICEJAM"), nullptr);
}

}  // namespace
}  // namespace morvelan::nwis
