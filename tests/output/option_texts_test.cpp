// The tables of the options' texts: each value has one row, its code and
// its JSON name lead back to it, and the reader, the report, the JSON
// document and the help show what the table says.
#include "morvelan/option_texts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/help.h"
#include "morvelan/morvelan.h"

namespace morvelan {
namespace {

using nlohmann::json;

// Every value 0..n-1 has exactly one row; codes (where given), report texts
// and JSON names are distinct and each leads back to its value.
template <typename E>
void expect_round_trip(const char* name) {
  // Names the enum in each failure message, since the template's checks sit on the same lines for
  // all the tables.
  SCOPED_TRACE(name);
  const auto rows = enum_texts<E>();
  std::set<int> values;
  std::set<std::string_view> codes, reports, names;
  for (const EnumText<E>& t : rows) {
    values.insert(static_cast<int>(t.value));
    // enum_text finds the row by its value, so two rows sharing a value would show here as one
    // row's name against the other's.
    EXPECT_EQ(enum_text(t.value).json, t.json);
    EXPECT_FALSE(t.json.empty());
    EXPECT_FALSE(t.help.empty());
    EXPECT_EQ(enum_of_json<E>(t.json), t.value) << t.json;
    EXPECT_TRUE(names.insert(t.json).second) << t.json;
    // A row may leave its report text empty. Such rows skip the distinctness check, where two
    // empty texts would clash.
    if (!t.report.empty()) {
      EXPECT_TRUE(reports.insert(t.report).second) << t.report;
    }
    // A value without a code can't be reached by enum_of_code, so its row ends here, after its
    // JSON name has been checked.
    if (t.code.empty()) continue;
    EXPECT_EQ(enum_of_code<E>(t.code), t.value) << t.code;
    EXPECT_TRUE(codes.insert(t.code).second) << t.code;
  }
  // Together these three checks prove the values are 0..n-1 without gaps or repeats: with 4 rows,
  // 4 distinct values whose smallest is 0 and largest is 3 can only be 0, 1, 2, 3.
  EXPECT_EQ(values.size(), rows.size());
  EXPECT_EQ(*values.begin(), 0);
  EXPECT_EQ(*values.rbegin(), static_cast<int>(rows.size()) - 1);
  EXPECT_FALSE(enum_of_code<E>("NO SUCH CODE").has_value());
  EXPECT_FALSE(enum_of_json<E>("no_such_name").has_value());
}

TEST(OptionTexts, EveryTableRoundTrips) {
  expect_round_trip<LowOutlierMethod>("LowOutlierMethod");
  expect_round_trip<SiteSkewMethod>("SiteSkewMethod");
  expect_round_trip<WeightOption>("WeightOption");
  expect_round_trip<EmaConstants>("EmaConstants");
  expect_round_trip<EmaConvergence>("EmaConvergence");
  expect_round_trip<RecordFlag>("RecordFlag");
  expect_round_trip<ObservationType>("ObservationType");
  // The argument joins only the last two codes, the earlier ones being parted by commas. The order
  // is that of the expected text, so reordering the table's rows can break this check.
  EXPECT_EQ(enum_codes<LowOutlierMethod>(" or "), "MGBT, GBT, FIXE or NONE");
  EXPECT_EQ(enum_codes<WeightOption>(), "STATION, WEIGHTED, GENERALIZED, GENERAL/VAR");
}

// Since 7 and 30 share no factor, (i * 7) % 30 takes each of 0..29 once, in the order 0, 7, 14,
// 21, 28, 5 and so on, which scatters the flows over the years instead of letting them climb
// steadily.
std::vector<DataRecord> thirty_peaks() {
  std::vector<DataRecord> records;
  for (int i = 0; i < 30; ++i) {
    const double q = 1000.0 + 137.0 * ((i * 7) % 30) + (i == 3 ? -950.0 : 0.0);
    // Equal lower and upper bounds make the peak an exact value rather than a range.
    records.push_back({1971 + i, q, q});
  }
  return records;
}

// The years match those of thirty_peaks, and the closing line break lets each test append its own
// keyword line directly.
std::string base_spec() { return "BEGYEAR 1971\nENDYEAR 2000\nTHRESHOLD 1971 2000 0 1e20\nLOTHRESH 400\n"; }

// The code of each row, in lower case, is read as its value; the result's
// JSON document and report show the row's name, code and report text.
TEST(OptionTexts, LowOutlierMethodsFromReaderToOutputs) {
  for (const EnumText<LowOutlierMethod>& t : enum_texts<LowOutlierMethod>()) {
    SCOPED_TRACE(std::string(t.code));
    std::string lower(t.code);
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Station st = station_from_text(base_spec() + "LOMETHOD " + lower + "\n", thirty_peaks(), "t.spc");
    ASSERT_EQ(st.spec.low_outlier_method, t.value);
    const StationResult r = analyse_station(st);
    const json d = json::parse(json_text(r));
    EXPECT_EQ(d["low_outliers"]["method"], std::string(t.json));
    EXPECT_EQ(d["low_outliers"]["code"], std::string(t.code));
    EXPECT_EQ(d["options"]["low_outlier_method"], std::string(t.json));
    std::ostringstream report;
    write_report(r, report);
    // The line break at the end pins the whole text, so a longer report text that merely begins
    // with this one doesn't match.
    EXPECT_NE(report.str().find(" Low-Outlier Type" + std::string(17, ' ') + std::string(t.report) + "\n"), std::string::npos);
  }
}

TEST(OptionTexts, OptionCodesAreReadAsTheirValues) {
  for (const EnumText<WeightOption>& t : enum_texts<WeightOption>()) {
    if (t.code.empty()) continue;
    const Station st = station_from_text(base_spec() + "GENSKEW 0.1\nSKEWSD 0.5\nSKEWOPT " + std::string(t.code) + "\n",
                                         thirty_peaks());
    EXPECT_EQ(st.spec.skew_option, t.value) << t.code;
    EXPECT_EQ(json::parse(json_text(analyse_station(st)))["options"]["skew_option"], std::string(t.json));
  }
  // An unknown SKEWOPT isn't refused, as an unknown LOMETHOD is, but read as WeightOption::other.
  EXPECT_EQ(station_from_text(base_spec() + "GENSKEW 0.1\nSKEWSD 0.5\nSKEWOPT SOMETHING\n", thirty_peaks()).spec.skew_option,
            WeightOption::other);
  // This loop and the next three have no skip for empty codes, so a row without a code added to
  // one of their tables would send a keyword line without its value.
  for (const EnumText<SiteSkewMethod>& t : enum_texts<SiteSkewMethod>())
    EXPECT_EQ(station_from_text(base_spec() + "A_S_SKEW_OPT " + std::string(t.code) + "\n", thirty_peaks())
                  .spec.site_skew_method,
              t.value)
        << t.code;
  for (const EnumText<EmaConstants>& t : enum_texts<EmaConstants>())
    EXPECT_EQ(station_from_text(base_spec() + "EMA_CONSTANTS " + std::string(t.code) + "\n", thirty_peaks())
                  .spec.ema_constants,
              t.value)
        << t.code;
  for (const EnumText<EmaConvergence>& t : enum_texts<EmaConvergence>())
    EXPECT_EQ(station_from_text(base_spec() + "EMA_CONVERGENCE " + std::string(t.code) + "\n", thirty_peaks())
                  .spec.ema_convergence,
              t.value)
        << t.code;
  for (const EnumText<RecordFlag>& t : enum_texts<RecordFlag>()) {
    const Station st = station_from_text(base_spec() + "RECORD_FLAG " + std::string(t.code) + " 1980 1990\n",
                                         thirty_peaks());
    // Stops the test before element 0 is read from an empty list.
    ASSERT_EQ(st.spec.record_flags.size(), 1u);
    EXPECT_EQ(st.spec.record_flags[0].flag, t.value) << t.code;
  }
  // A station built in memory prints the codes of its enums, whatever text
  // it was given as written.
  for (const EnumText<WeightOption>& t : enum_texts<WeightOption>()) {
    // All the rows take part here, even one without a code: make_station empties the written text,
    // and option_text then falls back on the enum, giving WEIGHTED for other.
    StationSpec spec;
    spec.sd_option = t.value;
    spec.as_written.sdopt = "ANY";
    const Station st = make_station(spec, thirty_peaks());
    EXPECT_EQ(st.spec.as_written.sdopt, "");
    EXPECT_EQ(option_text(st.spec.sd_option, st.spec.as_written.sdopt),
              t.value == WeightOption::other ? "WEIGHTED" : t.code);
  }
}

// A refused code names every code of its table.
TEST(OptionTexts, RefusalsAndHelpNameEveryCode) {
  try {
    station_from_text(base_spec() + "LOMETHOD XYZ\n", thirty_peaks(), "t.spc");
    // Reached only if the reader throws nothing; without it, an accepted code would let the test
    // pass unnoticed.
    ADD_FAILURE() << "LOMETHOD XYZ was accepted";
  } catch (const Error& e) {
    for (const EnumText<LowOutlierMethod>& t : enum_texts<LowOutlierMethod>())
      EXPECT_NE(std::string(e.what()).find(t.code), std::string::npos) << e.what();
  }
  std::ostringstream help;
  ASSERT_TRUE(write_help(help, "keywords"));
  const std::string page = help.str();
  // Cuts one keyword's entry out of the page, from the keyword at the start of a line to the next
  // "Example:". The line break and the blank around the keyword keep mentions in running text and
  // longer keywords from matching. An unknown keyword gives an empty string, so the searches for
  // codes in it fail.
  const auto entry = [&](const std::string& keyword) {
    const std::size_t b = page.find("\n" + keyword + " ");
    return b == std::string::npos ? std::string() : page.substr(b, page.find("Example:", b) - b);
  };
  for (const EnumText<LowOutlierMethod>& t : enum_texts<LowOutlierMethod>()) {
    EXPECT_NE(entry("LOMETHOD").find(t.code), std::string::npos) << t.code;
    std::string help_words;  // the entry's text with its line breaks as blanks
    for (char c : entry("LOMETHOD")) help_words += c == '\n' ? ' ' : c;
    std::string squeezed;
    // Runs of blanks shrink to one, so that a help text wrapped and indented on the page, such as
    // "a", a line break, four blanks and "b", becomes "a b" and can be found as the table has it.
    for (char c : help_words)
      if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
    EXPECT_NE(squeezed.find(t.help), std::string::npos) << t.help;
  }
  for (const EnumText<WeightOption>& t : enum_texts<WeightOption>())
    if (!t.code.empty()) {
      EXPECT_NE(entry("SKEWOPT").find(t.code), std::string::npos) << t.code;
    }
  for (const EnumText<RecordFlag>& t : enum_texts<RecordFlag>())
    EXPECT_NE(entry("RECORD_FLAG").find(t.code), std::string::npos) << t.code;
}

}  // namespace
}  // namespace morvelan
