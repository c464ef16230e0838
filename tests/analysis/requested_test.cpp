// Rows at requested probabilities and confidence levels, on every example
// station: the fifteen standard AEPs at 0.95 give the fifteen rows exactly;
// an AEP between two standard ones lies between their rows; 90 % limits lie
// inside the 95 % ones; AEP 0.0001 is finite and above the 0.002 row; the
// console and the report of the analysis are those without the request;
// probabilities and levels outside (0, 1) are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "morvelan/morvelan.h"

namespace morvelan {
namespace {

namespace fs = std::filesystem;

// The AEPs of the frequency table as the report prints them.
const std::vector<double> kStandardAeps = {0.995, 0.99, 0.95, 0.9,  0.8,  0.6667, 0.5,  0.4292,
                                           0.2,   0.1,  0.04, 0.02, 0.01, 0.005,  0.002};

struct Analysed {
  StationResult result;
  std::string console, report;
};

Analysed analyse_example(const std::string& name, const AnalysisOptions& options) {
  const fs::path here = fs::current_path();
  fs::current_path(fs::path(MORVELAN_SOURCE_DIR) / "examples" / name);
  Analysed a;
  try {
    const Station st = read_station(name + ".spc");
    std::ostringstream console;
    a.result = analyse_station(st, &console, options);
    a.console = console.str();
  } catch (...) {
    fs::current_path(here);
    throw;
  }
  fs::current_path(here);
  std::ostringstream report;
  write_report(a.result, report);
  // Without its date line, which changes when the two analyses of a test
  // fall in different seconds.
  static const std::regex date("\n *[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} *\n");
  a.report = std::regex_replace(report.str(), date, "\n");
  return a;
}

class RequestedRowsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RequestedRowsTest, StandardProbabilitiesReproduceTheFifteenRows) {
  const Analysed plain = analyse_example(GetParam(), {});
  EXPECT_FALSE(plain.result.requested.has_value());
  AnalysisOptions o;
  o.aep = kStandardAeps;
  o.confidence = 0.95;
  const Analysed asked = analyse_example(GetParam(), o);
  ASSERT_TRUE(asked.result.requested.has_value());
  const RequestedRows& q = *asked.result.requested;
  EXPECT_EQ(q.confidence, 0.95);
  ASSERT_EQ(q.rows.size(), 15u);
  for (std::size_t i = 0; i < q.rows.size(); ++i) {
    const FrequencyRow& f = plain.result.frequency[i];
    SCOPED_TRACE(kStandardAeps[i]);
    EXPECT_EQ(q.rows[i].aep, kStandardAeps[i]);
    EXPECT_EQ(q.rows[i].estimate, f.estimate);
    EXPECT_EQ(q.rows[i].ci_low, f.ci_low);
    EXPECT_EQ(q.rows[i].ci_high, f.ci_high);
    EXPECT_EQ(q.rows[i].variance, f.variance);
    EXPECT_GT(f.variance, 0.0);
  }
  // The request changes nothing else: console, report, the fifteen rows.
  EXPECT_EQ(asked.console, plain.console);
  EXPECT_EQ(asked.report, plain.report);
}

TEST_P(RequestedRowsTest, IntermediateExtremeAndNarrowerRows) {
  const Analysed plain = analyse_example(GetParam(), {});
  const auto& f = plain.result.frequency;  // f[11] AEP 0.02, f[12] 0.01, f[14] 0.002
  AnalysisOptions o;
  o.aep = {0.015, 0.0001};
  const Analysed asked = analyse_example(GetParam(), o);
  ASSERT_TRUE(asked.result.requested.has_value());
  const RequestedRows& q = *asked.result.requested;
  EXPECT_EQ(q.confidence, 0.95);  // the level when only probabilities are asked
  ASSERT_EQ(q.rows.size(), 2u);
  EXPECT_GT(q.rows[0].estimate, f[11].estimate);
  EXPECT_LT(q.rows[0].estimate, f[12].estimate);
  EXPECT_GT(q.rows[0].ci_high, f[11].ci_high);
  EXPECT_LT(q.rows[0].ci_high, f[12].ci_high);
  EXPECT_GT(q.rows[0].variance, f[11].variance);
  EXPECT_LT(q.rows[0].variance, f[12].variance);
  const RequestedRow& far = q.rows[1];
  for (double v : {far.estimate, far.ci_low, far.ci_high, far.variance}) EXPECT_TRUE(std::isfinite(v)) << v;
  EXPECT_GT(far.estimate, f[14].estimate);
  EXPECT_LT(far.ci_low, far.estimate);
  EXPECT_GT(far.ci_high, far.estimate);
  EXPECT_GE(far.ci_high, f[14].ci_high);

  // A level alone: the fifteen probabilities at that level, inside the 95 %
  // limits and around the same estimates.
  AnalysisOptions level;
  level.confidence = 0.90;
  const Analysed ninety = analyse_example(GetParam(), level);
  ASSERT_TRUE(ninety.result.requested.has_value());
  const RequestedRows& n = *ninety.result.requested;
  EXPECT_EQ(n.confidence, 0.90);
  ASSERT_EQ(n.rows.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(n.rows[i].aep, f[i].aep);
    EXPECT_EQ(n.rows[i].estimate, f[i].estimate);
    EXPECT_EQ(n.rows[i].variance, f[i].variance);
    EXPECT_GT(n.rows[i].ci_low, f[i].ci_low);
    EXPECT_LT(n.rows[i].ci_high, f[i].ci_high);
    EXPECT_LT(n.rows[i].ci_low, n.rows[i].estimate);
    EXPECT_GT(n.rows[i].ci_high, n.rows[i].estimate);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, RequestedRowsTest,
                         ::testing::Values("plain", "historical", "regional", "zeroflow"));

TEST(RequestedRows, ProbabilitiesAndLevelsOutsideTheUnitIntervalAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> aep;
    std::optional<double> confidence;
    const char* message;
  };
  const Case cases[] = {
      {{0.01, 1.0}, std::nullopt, "requested annual exceedance probability 1 is not between 0 and 1 (exclusive)"},
      {{0.0}, std::nullopt, "requested annual exceedance probability 0 is not between 0 and 1 (exclusive)"},
      {{nan}, std::nullopt, "requested annual exceedance probability nan is not between 0 and 1 (exclusive)"},
      {{}, 95.0, "requested confidence level 95 is not between 0 and 1 (exclusive)"},
      {std::vector<double>(1001, 0.01), std::nullopt, "1001 requested annual exceedance probabilities (at most 1000)"},
  };
  for (const Case& c : cases) {
    AnalysisOptions o;
    o.aep = c.aep;
    o.confidence = c.confidence;
    try {
      analyse_example("plain", o);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace morvelan
