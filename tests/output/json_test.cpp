// JSON result: the document of every example station parsed back and each
// printed field of its reviewed reference report (tests/e2e/reference)
// rebuilt from the JSON numbers with the report's field codes; the numbers
// equal the result's doubles exactly; the text forms of numbers and
// non-finite values; texts that are not UTF-8; the low-outlier marks; and
// the schema (docs/json-schema.json) checked by an independent validator.
#include "output/json.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "morvelan/morvelan.h"
#include "support/fortran_format.h"

namespace morvelan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kSource = MORVELAN_SOURCE_DIR;
const fs::path kBinary = MORVELAN_BINARY_DIR;

std::vector<std::string> read_lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// One line of `layout` with `args`.
std::string line(std::string_view layout, std::initializer_list<FmtArg> args) {
  const std::vector<FmtArg> v(args);
  const auto lines = fortran_format(layout, v);
  return lines.empty() ? std::string() : lines.back();
}

// A JSON number as a double (null: NaN, so that it matches nothing).
double num(const json& v) { return v.is_null() ? std::nan("") : v.get<double>(); }
int integer(const json& v) { return v.get<int>(); }
// A setting that is not given is null in the document; the report prints
// the value the computation takes for it.
double num_or(const json& v, double unset) { return v.is_null() ? unset : v.get<double>(); }
int year_or(const json& v) { return v.is_null() ? -99 : v.get<int>(); }
constexpr double kUnsetFlow = 1e-99;

// A text of the document blank-padded to the width of its report field.
std::string pad(const json& v, std::size_t width) {
  std::string s = v.get<std::string>();
  s.resize(std::max(width, s.size()), ' ');
  return s;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Reads and analyses an example station in its own folder, as the program
// does (file names relative to the working directory).
struct Example {
  StationResult result;
  std::string text;
  json doc;
  std::vector<std::string> report;  // reviewed reference report

  explicit Example(const std::string& name, const AnalysisOptions& options = {}) {
    const fs::path here = fs::current_path();
    fs::current_path(kSource / "examples" / name);
    try {
      result = analyse_station(read_station(name + ".spc"), nullptr, options);
    } catch (...) {
      fs::current_path(here);
      throw;
    }
    fs::current_path(here);
    text = json_text(result);
    doc = json::parse(text);
    report = read_lines(kSource / "tests" / "e2e" / "reference" / name / (name + ".out"));
  }
};

// Finds the expected lines in the report, in order.
class ReportCursor {
 public:
  explicit ReportCursor(const std::vector<std::string>& lines) : lines_(lines) {}
  void expect(const std::string& want, const char* what) {
    for (std::size_t i = pos_; i < lines_.size(); ++i) {
      if (lines_[i] == want) {
        pos_ = i + 1;
        return;
      }
    }
    ADD_FAILURE() << what << ": the report has no line (after line " << pos_ << ")\n[" << want << "]";
  }
  std::size_t pos() const { return pos_; }
  void seek(const std::string& prefix) {
    while (pos_ < lines_.size() && lines_[pos_].rfind(prefix, 0) != 0) ++pos_;
  }

 private:
  const std::vector<std::string>& lines_;
  std::size_t pos_ = 0;
};

const char* type_code(const std::string& t) {
  return t == "systematic" ? "Syst" : t == "historic" ? "Hist" : "Cens";
}

class JsonExample : public ::testing::TestWithParam<const char*> {};

// Each printed field of `report` rebuilt from the document `d` with the
// report's field codes, in the report's order.
void expect_report_follows_from_json(const json& d, const std::vector<std::string>& report) {
  struct {
    const std::vector<std::string>& report;
  } ex{report};
  ASSERT_EQ(d["schema"], 8);
  ASSERT_EQ(d["status"], "ok");
  ReportCursor rep(ex.report);

  // Station and files: the centred name stands two lines above the
  // specification file's.
  rep.expect(line("(t30,' Spec. file',t50,a80)", {pad(d["station"]["spec_file"], 80)}), "spec file");
  ASSERT_GE(rep.pos(), 3u);
  EXPECT_EQ(trim(ex.report[rep.pos() - 3]), d["station"]["name"]);
  rep.expect(line("(t30,' Data file ',t50,a80)", {pad(d["station"]["data_file"], 80)}), "data file");

  // Input summary.
  const json& c = d["counts"];
  const std::pair<const char*, const char*> rows[] = {
      {" Historical Period Begins", "period_begins"},
      {" Historical Period Ends", "period_ends"},
      {" Length of Historical Period", "period_years"},
      {" Total No. of Observations", "observations"},
      {" Years Without Information", "years_without_information"},
      {" Number of Peaks", "peaks"},
      {" Peaks Not Used", "peaks_not_used"},
      {" Systematic Peaks", "systematic"},
      {" Historic Peaks", "historic"},
      {" Years of Historic Record", "years_of_historic_record"},
      {" Number of Uncensored Peaks", "uncensored"},
      {" Number of Interval Peaks", "interval"},
      {" Number Left Censored Peaks", "left_censored"},
      {" Number Right Censored ", "right_censored"},
  };
  for (const auto& [label, key] : rows)
    rep.expect(line("(t30,'" + std::string(label) + "',t59,i9)", {year_or(c[key])}), key);
  EXPECT_EQ(integer(c["years_without_information"]), integer(c["period_years"]) - integer(c["observations"]));
  EXPECT_EQ(integer(c["observations"]), static_cast<int>(d["observations"].size()));

  const json& o = d["options"];
  const json& m = d["moments"];
  rep.expect(line("(t30,' At-Site Skew Method ',t59,5x,a4)", {pad(m["site_skew_code_used"], 4)}),
             "at-site skew method");
  rep.expect(line("(t30,' Skew Option',t61,a11)", {pad(o["raw"]["skewopt"], 132)}), "skew option");
  rep.expect(line("(t30,' Generalized Skew',t59,f9.2)", {num_or(o["genskew"], kUnsetFlow)}), "genskew");
  rep.expect(line("(t30,' Standard Error',t59,f9.4)", {num_or(o["skewsd"], std::sqrt(kUnsetFlow))}), "skewsd");
  rep.expect(line("(t30,' (Pseudo)-MSE Employed',t53,g15.3)", {num(o["skew_mse_employed"])}), "mse employed");
  rep.expect(line("(t30,' Gage Base Discharge',t59,f9.1)", {num_or(o["gagebase"], kUnsetFlow)}), "gage base");
  if (o["clt"]["on"]) {
    rep.expect(line("(t30,' Cens. Left Tail Pct',t59,f9.1)", {num(o["clt"]["percent"])}), "clt pct");
    rep.expect(line("(t30,' Cens. Threshold (Q)',t59,f9.1)", {num_or(c["clt_threshold"], kUnsetFlow)}), "clt threshold");
  } else {
    EXPECT_TRUE(c["clt_threshold"].is_null());
  }

  // Low-outlier screening.
  const json& lo = d["low_outliers"];
  const std::string code = lo["code"];
  rep.expect(line("(t30,' Low-Outlier Type',t64,a4)", {pad(lo["code"], 4)}), "low-outlier type");
  if (code == "GBT") {
    int k = 0;
    for (const json& p : lo["passes"]) {
      ++k;
      rep.expect(line("(t30,' Iteration',t59,i9)", {k}), "pass");
      rep.expect(line("(t30,' - No. LOs in Iter.',i2,t59,i9)", {k, integer(p["count"])}), "pass count");
      rep.expect(line("(t30,' - Crit. Val. Iter.',i2,t59,f9.1)", {k, num_or(p["critical_value"], kUnsetFlow)}), "pass crit");
      rep.expect(line("(t30,' - Thresh. Val. Iter.',i2,t59,f9.1)", {k, num_or(p["threshold"], kUnsetFlow)}), "pass thresh");
    }
    EXPECT_GE(k, 1);
  } else if (code == "FIXE") {
    rep.expect(line("(t30,' User supplied LO Bound',t59,f9.1)", {num_or(lo["threshold"], kUnsetFlow)}), "user LO bound");
  } else if (code == "MGBT") {
    rep.expect(line("(t30,' MGB L-O Threshold',t59,f9.1)", {num_or(lo["threshold"], kUnsetFlow)}), "MGB threshold");
    const int nlow = integer(lo["count"]);
    rep.expect(line("(t30,' Number of Low Outliers',t59,i9)", {nlow}), "low outliers");
    const int lines = std::min(nlow + 1, static_cast<int>(lo["candidates"].size()));
    for (int k = 0; k < lines; ++k) {
      const json& cand = lo["candidates"][static_cast<std::size_t>(k)];
      EXPECT_EQ(integer(cand["rank"]), k + 1);
      const double p = cand["p_value"].is_null() ? -99.0 : num(cand["p_value"]);
      const std::string flag = p < static_cast<double>(0.01f) ? " ***" : p < 0.05 ? " ** " : p < 0.1 ? " *  " : "    ";
      rep.expect(line("(t32,' P-value obs:',i3,' (Q=',e11.4,')  p=',f6.4,a4)", {k + 1, num(cand["flow"]), p, flag}),
                 "p-value line");
    }
  }
  rep.expect(line("(t30,' Total Number Interval Obs.',t59,i9)", {integer(c["interval"])}), "interval obs");

  // Moments and MSEs.
  const auto moment_line = [&](const char* layout, const json& mm) {
    return line(layout, {num(mm["mean"]), num(mm["sd"]), num(mm["skew"])});
  };
  rep.expect(moment_line("(t10,'EMA, At-Site Data, w/o Reg. Skew',t45,3f10.6)", m["at_site"]), "at-site moments");
  rep.expect(moment_line("(t10,'  EMA w/ Reg. Skew & B17B MSE(G)',t45,3f10.6)", m["b17b"]), "b17b moments");
  rep.expect(moment_line("(t10,'EMA w/Reg. Skew & EMA MSE(G)',t45,3f10.6)", m["final"]), "final moments");
  for (const char* fit : {"at_site", "b17b", "final"})
    EXPECT_EQ(num(m[fit]["sd"]), std::sqrt(num(m[fit]["variance"]))) << fit;
  rep.expect(line("(t15,'EMA Est. of At-Site MSE(G)',t45,f12.6)", {num(m["mse"]["ema_at_site"])}), "ema mse");
  rep.expect(line("(t15,'B17B Est. of At-Site MSE(G)',t45,f12.6)", {num(m["mse"]["b17b_at_site"])}), "b17b mse");
  rep.expect(line("(t15,'MSE of Regional Skew',t45,f12.6)", {num_or(m["mse"]["regional"], std::sqrt(kUnsetFlow) * std::sqrt(kUnsetFlow))}),
             "regional mse");

  // Frequency table: fifteen rows in the report's order.
  ASSERT_EQ(d["frequency"].size(), 15u);
  for (const json& f : d["frequency"]) {
    rep.expect(line("('EMA-Q',1x,f6.4,3f13.2,2f13.2)",
                    {num(f["aep"]), num(f["estimate"]), num(f["b17b_estimate"]), num(f["at_site_estimate"]),
                     num(f["ci_low"]), num(f["ci_high"])}),
               "frequency row");
    EXPECT_EQ(num(f["aep"]), 1.0 - num(f["non_exceedance"]));
    EXPECT_LE(num(f["ci_low"]), num(f["estimate"]));
    EXPECT_GE(num(f["ci_high"]), num(f["estimate"]));
  }

  // Perception thresholds.
  int k = 0;
  for (const json& t : o["thresholds"]) {
    ++k;
    rep.expect(line("(t11,i2,t21,i4,t30,i4,t45,1p,g12.5,3x,g12.5)",
                    {k, integer(t["first_year"]), integer(t["last_year"]), num(t["lower"]),
                     std::min(num(t["upper"]), 1e50)}),
               "threshold line");
  }

  // Data representation: every row the report prints is the JSON
  // observation of its year; every exact observation is printed.
  rep.seek("            Year        Q_lower");
  std::size_t printed = 0, exact = 0;
  std::size_t row = rep.pos() + 2;
  for (const json& ob : d["observations"]) {
    const std::string want = line("(1x,i15,2f15.1,2(g14.5,1x),0p,a10)",
                                  {integer(ob["year"]), num(ob["lower"]), num(ob["upper"]),
                                   num(ob["threshold_lower"]), std::min(num(ob["threshold_upper"]), 1e10),
                                   type_code(ob["type"])});
    const bool is_exact = num(ob["lower"]) == num(ob["upper"]);
    exact += is_exact ? 1 : 0;
    while (row < ex.report.size() && trim(ex.report[row]) == ". . .") ++row;
    if (row < ex.report.size() && ex.report[row] == want) {
      ++printed;
      ++row;
    } else {
      EXPECT_FALSE(is_exact) << "exact observation of " << ob["year"] << " not printed: [" << want << "]";
    }
  }
  EXPECT_GE(printed, exact);
  EXPECT_TRUE(row >= ex.report.size() || trim(ex.report[row]).empty()) << "report rows left: " << ex.report[row];

  // Sorted observations, all of them, in order.
  rep.seek("            Year Plot Pos");
  for (const json& s : d["sorted"]) {
    rep.expect(line("(1x,i15,f9.4,2(g14.5,1x),f10.2)",
                    {integer(s["year"]), num(s["plotting_position"]), num(s["flow"]), num(s["fitted"]),
                     num(s["percent_diff"])}),
               "sorted row");
  }
  EXPECT_EQ(d["sorted"].size(), exact);
  EXPECT_EQ(rep.pos(), ex.report.size()) << "the sorted list is the end of the report";
}

TEST_P(JsonExample, EveryPrintedFieldOfTheReportFollowsFromTheJson) {
  const Example ex(GetParam());
  expect_report_follows_from_json(ex.doc, ex.report);
}

// The document's numbers are the result's doubles, bit for bit.
TEST_P(JsonExample, NumbersReadBackToTheResultsDoubles) {
  const Example ex(GetParam());
  const StationResult& r = ex.result;
  const json& d = ex.doc;
  for (std::size_t i = 0; i < r.frequency.size(); ++i) {
    const FrequencyRow& f = r.frequency[i];
    const json& j = d["frequency"][i];
    EXPECT_EQ(num(j["aep"]), f.aep);
    EXPECT_EQ(num(j["z"]), f.z);
    EXPECT_EQ(num(j["estimate"]), f.estimate);
    EXPECT_EQ(num(j["b17b_estimate"]), f.b17b_estimate);
    EXPECT_EQ(num(j["at_site_estimate"]), f.at_site_estimate);
    EXPECT_EQ(num(j["ci_low"]), f.ci_low);
    EXPECT_EQ(num(j["ci_high"]), f.ci_high);
  }
  const std::pair<const char*, const P3Moments*> fits[] = {
      {"final", &r.fit.final_fit}, {"at_site", &r.fit.at_site}, {"b17b", &r.fit.b17b_weighted}};
  for (const auto& [key, mom] : fits) {
    EXPECT_EQ(num(d["moments"][key]["mean"]), mom->mean) << key;
    EXPECT_EQ(num(d["moments"][key]["variance"]), mom->variance) << key;
    EXPECT_EQ(num(d["moments"][key]["skew"]), mom->skew) << key;
  }
  EXPECT_EQ(num(d["moments"]["mse"]["ema_at_site"]), r.fit.site_skew_mse);
  ASSERT_EQ(d["sorted"].size(), r.sorted.size());
  for (std::size_t i = 0; i < r.sorted.size(); ++i) {
    EXPECT_EQ(integer(d["sorted"][i]["year"]), r.sorted[i].year);
    EXPECT_EQ(num(d["sorted"][i]["non_exceedance"]), r.sorted[i].pp);
    EXPECT_EQ(num(d["sorted"][i]["fitted"]), r.sorted[i].fitted);
  }
  ASSERT_EQ(d["observations"].size(), static_cast<std::size_t>(r.observations.n()));
  for (std::size_t i = 0; i < d["observations"].size(); ++i) {
    EXPECT_EQ(std::log10(num(d["observations"][i]["upper"])), r.fit.qu[i]) << i;
  }
  // The same result gives the same bytes.
  EXPECT_EQ(json_text(r), ex.text);
}

// Stations the examples do not cover: a user low-outlier threshold with a
// historical period and HISTPERIOD, no screening with a gage base, and the
// single Grubbs-Beck test finding low outliers; their in-process reports
// against their documents.
TEST(JsonReport, OtherMethodsAndSettingsFollowFromTheJson) {
  std::vector<DataRecord> records;
  for (int i = 0; i < 40; ++i) {
    const double q = 1000.0 * std::exp(std::sin(1.7 * i)) + 37.0 * i;
    records.push_back({1961 + i, q, q});
  }
  records.push_back({1935, 9800.0, 9800.0});
  records.push_back({1948, 0.0, 6000.0});
  records[7] = {1968, 12.0, 12.0};
  records[19] = {1980, 15.0, 15.0};
  const std::string common = "STATION  Other methods\nGENSKEW -0.2\nSKEWSD 0.4\nSKEWOPT WEIGHTED\n";
  const std::string cases[] = {
      common + "BEGYEAR 1930\nENDYEAR 2000\nHISTPERIOD 75\nTHRESHOLD 1930 1960 6000 1e20\n"
               "THRESHOLD 1961 2000 0 1e20\nLOMETHOD FIXE\nLOTHRESH 400\nA_S_SKEW_OPT B17B\n",
      common + "BEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\nLOMETHOD NONE\nGAGEBASE 250\n",
      common + "BEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\nLOMETHOD GBT\nCLT 55\n",
      // No regional skew, no screening settings; the period begins before
      // the first year a threshold covers.
      "STATION Unset settings\nBEGYEAR 1940\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\n",
  };
  int low = 0;
  for (const std::string& spec : cases) {
    const StationResult r = analyse_station(station_from_text(spec, records, "other.spc"));
    std::ostringstream report;
    write_report(r, report);
    std::vector<std::string> lines;
    std::istringstream in(report.str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const json d = json::parse(json_text(r));
    SCOPED_TRACE(std::string(d["low_outliers"]["code"]));
    expect_report_follows_from_json(d, lines);
    if (d["options"]["genskew"].is_null()) {
      // Settings not given are null, never a stand-in number.
      for (const char* key : {"skewsd", "skewmse", "gensd", "sdsd", "sdmse", "lothresh", "gagebase", "histperiod"})
        EXPECT_TRUE(d["options"][key].is_null()) << key;
      EXPECT_TRUE(d["moments"]["mse"]["regional"].is_null());
      EXPECT_EQ(d["options"]["begyear"], 1940);
      EXPECT_EQ(d["counts"]["period_begins"], 1961);  // as the report's "Historical Period Begins"
      EXPECT_EQ(d["station"]["name"], "Unset settings");
      EXPECT_TRUE(d["station"]["site_no"].is_null());
    }
    low += d["low_outliers"]["count"].get<int>();
  }
  EXPECT_GT(low, 0) << "some low outliers among the cases";
}

INSTANTIATE_TEST_SUITE_P(Examples, JsonExample, ::testing::Values("plain", "historical", "regional", "zeroflow"));

// The zero flows and low outliers of the Dry Wash example: the recoded
// years are marked and keep their recorded peaks beside the interval the
// fit used.
TEST(JsonLowOutliers, RecodedYearsAreMarkedWithTheirRecordedPeaks) {
  const Example ex("zeroflow");
  const json& lo = ex.doc["low_outliers"];
  const double threshold = num(lo["threshold"]);
  EXPECT_DOUBLE_EQ(threshold, 322.0);  // the report's MGB L-O threshold
  int marked = 0, zeros = 0;
  std::vector<int> years;
  for (const json& ob : ex.doc["observations"]) {
    if (!ob["low_outlier"]) {
      EXPECT_FALSE(ob.contains("recorded_lower"));
      EXPECT_GE(num(ob["upper"]), threshold) << ob["year"];
      continue;
    }
    ++marked;
    years.push_back(integer(ob["year"]));
    // Recoded to an interval below the threshold; the recorded peak lies under it.
    EXPECT_EQ(num(ob["upper"]), threshold);
    EXPECT_LT(num(ob["lower"]), num(ob["upper"]));
    EXPECT_EQ(num(ob["recorded_lower"]), num(ob["recorded_upper"]));
    EXPECT_LT(num(ob["recorded_upper"]), threshold);
    EXPECT_EQ(num(ob["threshold_lower"]), threshold);
    if (num(ob["recorded_lower"]) == 1e-99) ++zeros;
  }
  EXPECT_EQ(marked, 17);
  EXPECT_EQ(marked, integer(lo["count"]));
  EXPECT_EQ(lo["years"], json(years));
  EXPECT_EQ(zeros, 3);  // the three zero peaks (Q= 0.1000E-98 in the report)
  // The recoded years are not among the sorted exact observations.
  for (const json& s : ex.doc["sorted"])
    EXPECT_EQ(std::find(years.begin(), years.end(), integer(s["year"])), years.end());
  EXPECT_EQ(ex.doc["moments"]["site_skew_method_used"], "b17b");
  EXPECT_EQ(ex.doc["options"]["site_skew_method"], "adje");
}

// A result built by hand: the text of numbers, non-finite values, sentinels
// and texts.
StationResult small_result() {
  StationResult r;
  r.spec_name = "a.spc";
  r.spec.station = std::string(10, ' ') + "Name";
  r.observations.wy = {2000};
  r.observations.ql = {1.0};
  r.observations.qu = {1.0};
  r.observations.tl = {-99.0};
  r.observations.tu = {99.0};
  r.observations.q_type = {ObservationType::systematic};
  r.fit.ql = r.observations.ql;
  r.fit.qu = r.observations.qu;
  r.fit.tl = r.observations.tl;
  r.fit.tu = r.observations.tu;
  return r;
}

TEST(JsonText, NumbersInShortestRoundTripFormNonFiniteAsNull) {
  StationResult r = small_result();
  r.fit.final_fit = {0.1, 1.0 / 3.0, -2.5e-300};
  r.fit.at_site = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  r.fit.b17b_weighted = {5e-324, 1.7976931348623157e308, 123456789012345680.0};
  r.fit.site_skew_mse = 0.30250000000000005;  // 0.55 * 0.55
  const std::string t = json_text(r);
  const json d = json::parse(t);
  // Text forms: the shortest digits that read back as the same double.
  EXPECT_NE(t.find("\"mean\": 0.1,"), std::string::npos);
  EXPECT_NE(t.find("\"variance\": 0.3333333333333333,"), std::string::npos);
  EXPECT_NE(t.find("\"skew\": -2.5e-300"), std::string::npos);
  EXPECT_NE(t.find("\"ema_at_site\": 0.30250000000000005"), std::string::npos);
  EXPECT_EQ(num(d["moments"]["b17b"]["mean"]), 5e-324);
  EXPECT_EQ(num(d["moments"]["b17b"]["variance"]), 1.7976931348623157e308);
  EXPECT_EQ(num(d["moments"]["b17b"]["skew"]), 123456789012345680.0);
  // NaN and infinities, and the standard deviation of an infinite variance.
  for (const char* key : {"mean", "sd", "variance", "skew"}) EXPECT_TRUE(d["moments"]["at_site"][key].is_null()) << key;
  // Texts without their padding; a p-value that was not computed is null.
  EXPECT_EQ(d["station"]["name"], "Name");
  EXPECT_EQ(d["station"]["spec_file"], "a.spc");
  r.fit.low_outliers.qs = {10.0, 20.0};
  r.fit.low_outliers.pvalues = {0.25, std::nullopt};
  const json d2 = json::parse(json_text(r));
  EXPECT_EQ(num(d2["low_outliers"]["candidates"][0]["p_value"]), 0.25);
  EXPECT_TRUE(d2["low_outliers"]["candidates"][1]["p_value"].is_null());
  EXPECT_EQ(d2["status"], "ok");
  EXPECT_EQ(d2["status_message"], "");
  // The uncovered-year sentinel (log10 99) in flow units.
  EXPECT_EQ(num(d2["observations"][0]["threshold_upper"]), 1e99);
  EXPECT_EQ(num(d2["observations"][0]["threshold_lower"]), 1e-99);
  EXPECT_EQ(num(d2["observations"][0]["lower"]), 10.0);
}

TEST(JsonText, ScreenedObservationsMustMatchTheObservations) {
  StationResult r = small_result();
  r.fit.qu.clear();
  EXPECT_THROW(json_text(r), std::logic_error);
}

TEST(JsonText, ResultWithValuesThatAreNotFiniteSaysSo) {
  StationResult r = small_result();
  r.fit.final_fit.skew = std::nan("");
  NonFinite nf;
  nf.moments = true;
  nf.cause = NonFiniteCause::skewsd;
  nf.value = 1e300;
  r.non_finite = nf;
  const json d = json::parse(json_text(r));
  EXPECT_EQ(d["status"], "not_finite");
  EXPECT_EQ(d["status_message"], "Error: the analysis gave moments that are not finite numbers; likely cause: "
                                 "SKEWSD 1e+300 is not a usable standard error of the regional skew");
  EXPECT_TRUE(d["moments"]["final"]["skew"].is_null());
}

// Numerical trouble: status "warning" with every group's message; values
// that are not finite still say "not_finite" first.
TEST(JsonText, NumericalTroubleGivesWarningStatus) {
  StationResult r = small_result();
  r.troubles = {{"the moments, and every quantile and limit", {"SINGULAR MATRIX (DLINRG)"}, 2, "first"},
                {"the confidence limits of AEP 0.01", {"ERROR IN FP_TNC_ICDF"}, 1, "second"}};
  json d = json::parse(json_text(r));
  EXPECT_EQ(d["status"], "warning");
  EXPECT_EQ(d["status_message"], "first; second");
  r.non_finite = NonFinite{};
  d = json::parse(json_text(r));
  EXPECT_EQ(d["status"], "not_finite");
  EXPECT_EQ(d["status_message"].get<std::string>().rfind("Error: the analysis gave", 0), 0u);
}

// Bytes that are not UTF-8 become U+FFFD (as Python's errors="replace"
// decodes them); a character broken off at the end of a text (a name cut at
// column 80) is dropped.
TEST(JsonText, TextsThatAreNotUtf8BecomeReplacementCharacters) {
  const std::string u = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string in, want;
  } cases[] = {
      {"Rivi\xE8re", "Rivi" + u + "re"},                     // Latin-1 e grave
      {"Rivi\xC3\xA8re", "Rivi\xC3\xA8re"},                // already UTF-8
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},                // euro sign, 3 bytes
      {"\xF0\x9F\x8C\x8A", "\xF0\x9F\x8C\x8A"},            // 4 bytes
      {"a\xC3", "a"},                                      // cut inside a character
      {"a\xF0\x9F\x8C", "a"},                              // cut inside a 4-byte character
      {"a\xE2\x82" "b", "a" + u + "b"},                    // broken off before its end
      {"\xC0\xAF", u + u},                                 // overlong form
      {"\xED\xA0\x80", u + u + u},                          // surrogate
      {"\xF4\x90\x80\x80", u + u + u + u},                   // beyond U+10FFFF
      {"\x85\x9F", u + u},                                 // C1 controls as Latin-1 would give
      {"tab\there \"q\"", "tab\there \"q\""},              // escaped by the writer
  };
  for (const auto& c : cases) {
    StationResult r = small_result();
    r.spec.station = c.in;
    r.warnings.push_back({"f\xFC.txt", 3, c.in});
    std::string t;
    ASSERT_NO_THROW(t = json_text(r)) << c.in;
    const json d = json::parse(t);
    EXPECT_EQ(d["station"]["name"], c.want) << c.in;
    EXPECT_EQ(d["warnings"][0]["text"], c.want) << c.in;
    EXPECT_EQ(d["warnings"][0]["file"], "f" + u + ".txt");
    EXPECT_EQ(d["warnings"][0]["line"], 3);
  }
}

// The schema document validates the document of every example, of one
// with requested rows and of one without trend tests (Python's
// jsonschema, an implementation independent of the writer), and rejects a
// document with a key removed or a number replaced by a text.
TEST(JsonSchema, ExamplesValidateAgainstTheSchemaDocument) {
  const std::string python = MORVELAN_PYTHON;
  if (python.empty()) GTEST_SKIP() << "no Python interpreter";
  if (std::system((python + " -c 'import jsonschema' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-jsonschema is not installed";
  const fs::path dir = kBinary / "json-work" / std::to_string(::getpid());
  fs::create_directories(dir);
  std::string files;
  for (const char* name : {"plain", "historical", "regional", "zeroflow"}) {
    const Example ex(name);
    std::ofstream(dir / (std::string(name) + ".json")) << ex.text;
    files += " '" + (dir / (std::string(name) + ".json")).string() + "'";
  }
  // With requested rows, and a station too short for the trend tests.
  AnalysisOptions asked;
  asked.aep = {0.0033, 0.0001};
  asked.confidence = 0.9;
  std::ofstream(dir / "requested.json") << Example("historical", asked).text;
  files += " '" + (dir / "requested.json").string() + "'";
  std::vector<DataRecord> short_record;
  for (int y = 1990; y < 1999; ++y) short_record.push_back({y, 100.0 + 7.0 * (y % 5) + y - 1990, 0.0});
  for (DataRecord& r : short_record) r.qu_in = r.ql_in;
  StationSpec spec;
  spec.begyear = 1990;
  spec.endyear = 1998;
  spec.thresholds = {{1990, 1998, 0.0, 1e20}};
  const StationResult short_result = analyse_station(make_station(spec, short_record));
  ASSERT_FALSE(short_result.trend.has_value());
  std::ofstream(dir / "short.json") << json_text(short_result);
  files += " '" + (dir / "short.json").string() + "'";
  const std::string cmd = python + " '" + (kSource / "tests" / "output" / "validate_json.py").string() + "' '" +
                          (kSource / "docs" / "json-schema.json").string() + "'" + files;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvelan
