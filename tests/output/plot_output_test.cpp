// The plots of analysed stations: the example stations, the two real NWIS
// records and generated stations of 5 to 10,000 peaks, through the
// adapter from the analysis result to the drawing model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "morvelan/morvelan.h"
#include "output/plot_output.h"
#include "plot/model.h"
#include "plot/plot_checks.h"
#include "example_results.h"
#include "test_files.h"

namespace morvelan {
namespace {

namespace fs = std::filesystem;
using test::kSourceDir;

StationResult example(const std::string& name) { return test::example_result(name); }

StationResult nwis(const std::string& file) {
  const std::vector<Station> st = import_nwis((kSourceDir / "tests" / "nwis" / "data" / file).string());
  return analyse_station(st.at(0));
}

// n log-normal peaks (seeded), a systematic record from 1001 on.
StationResult generated(int n, LowOutlierMethod lo) {
  StationSpec spec;
  spec.station = "Generated station, " + std::to_string(n) + " peaks";
  spec.begyear = 1001;
  spec.endyear = 1000 + n;
  spec.low_outlier_method = lo;
  spec.thresholds.push_back({1001, 1000 + n, 0.0, 1e20});
  std::mt19937_64 rng(static_cast<unsigned>(n));
  std::normal_distribution<double> z(0.0, 1.0);
  std::vector<DataRecord> records;
  for (int k = 1; k <= n; ++k) {
    const double q = std::pow(10.0, 3.2 + 0.3 * z(rng));
    records.push_back({1000 + k, q, q});
  }
  return analyse_station(make_station(spec, records));
}

void expect_sound(const StationResult& r, const std::string& what) {
  SCOPED_TRACE(what);
  const plot::PlotData d = plot_data(r);
  const plot::PlotModel m = plot::build_model(d);
  plot::testing::expect_sound_page(m);
  // The flow axis holds every observation of the frequency plot and every
  // quantile of the curve.
  for (const FrequencyRow& row : r.frequency) {
    EXPECT_GE(std::log10(row.estimate), m.freq_y.lmin - 1e-12) << row.aep;
    EXPECT_LE(std::log10(row.estimate), m.freq_y.lmax + 1e-12) << row.aep;
  }
  for (const SortedObservation& o : r.sorted) {
    if (!(o.flow > 0.0)) continue;
    EXPECT_GE(std::log10(o.flow), m.freq_y.lmin - 1e-12) << o.year;
    EXPECT_LE(std::log10(o.flow), m.freq_y.lmax + 1e-12) << o.year;
  }
}

TEST(PlotOfResult, ExamplesNwisStationsAndGeneratedStations) {
  for (const char* name : {"plain", "historical", "zeroflow", "regional"}) expect_sound(example(name), name);
  expect_sound(nwis("01594440_patuxent_bowie_md.rdb"), "Patuxent");
  expect_sound(nwis("03335500_wabash_lafayette_in.rdb"), "Wabash");
  for (const int n : {5, 10, 100, 1000}) expect_sound(generated(n, LowOutlierMethod::multiple_grubbs_beck), std::to_string(n));
  expect_sound(generated(10000, LowOutlierMethod::grubbs_beck), "10000");
}

// Wabash River at Lafayette: the 76 censored years of 1828-1906 (below the
// 1913 flood's 190,000 cfs) are in the record plot only, counted in the
// legend; the 116 peaks, 7 of them low outliers, in both.
TEST(PlotOfResult, CensoredYearsOnlyInTheRecordPlot) {
  const StationResult r = nwis("03335500_wabash_lafayette_in.rdb");
  const plot::PlotModel m = plot::build_model(plot_data(r));
  EXPECT_TRUE(m.freq.bars.empty());
  EXPECT_EQ(m.freq.markers.size(), 116u);
  EXPECT_EQ(m.censored_left_out, 76);
  // In the record plot: 1828-1900 and 1905-1906 as spans, 1903 as a bar,
  // all below 190,000 cfs.
  std::size_t censored = 0;
  for (const plot::Bar& b : m.record.bars) censored += b.kind == plot::ObsKind::censored;
  EXPECT_EQ(censored, 1u);
  ASSERT_EQ(m.record.spans.size(), 2u);
  EXPECT_NEAR(m.record.spans[0].x, m.years.x_of(1827.5), 1e-9);
  EXPECT_NEAR(m.record.spans[0].right(), m.years.x_of(1900.5), 1e-9);
  EXPECT_NEAR(m.record.spans[1].x, m.years.x_of(1904.5), 1e-9);
  EXPECT_NEAR(m.record.spans[1].right(), m.years.x_of(1906.5), 1e-9);
  EXPECT_NEAR(m.record.spans[0].y, m.record_y.y_of(190000.0), 1e-9);
  std::vector<std::string> notes;
  for (const plot::Text& t : m.legend_notes) notes.push_back(t.text);
  EXPECT_EQ(notes, (std::vector<std::string>{"76 censored years, shown in the record plot",
                                             "Multiple Grubbs-Beck test: " + std::to_string(r.fit.low_outliers.nlow) +
                                                 " low outliers"}));
  EXPECT_EQ(r.fit.low_outliers.nlow, 7);
}

// "Less than" years (QINT 0 to V) below a fixed low-outlier threshold of
// 1,200 cfs: the screening recodes them to 1e-6 .. 1,200, which the plot
// shows as censored years over their recorded bounds (record plot only),
// so that the flow axis keeps to the peaks instead of reaching 1e-6.
TEST(PlotOfResult, RecodedRangesAreCensoredYears) {
  StationSpec spec;
  spec.station = "Crest-stage gage";
  spec.begyear = 1965;
  spec.endyear = 2014;
  spec.low_outlier_method = LowOutlierMethod::fixed;
  spec.lothresh = 1200.0;
  spec.thresholds.push_back({1965, 2014, 0.0, 1e99});
  std::vector<DataRecord> records;
  for (int y = 1965; y <= 2014; ++y) {
    const double q = 1500.0 + 97.0 * ((y * 37) % 41);
    if (y % 6 == 0)
      records.push_back({y, 0.0, 560.0 + 10.0 * (y % 60)});
    else
      records.push_back({y, q, q});
  }
  const StationResult r = analyse_station(make_station(spec, records));
  const plot::PlotModel m = plot::build_model(plot_data(r));
  EXPECT_EQ(r.fit.low_outliers.nlow, 8);
  EXPECT_EQ(m.censored_left_out, 8);
  EXPECT_TRUE(m.freq.bars.empty());
  EXPECT_EQ(m.freq.markers.size(), 42u);
  EXPECT_GE(m.freq_y.lmin, 1.0);  // 10 cfs or more, not 1e-6
  std::size_t censored = 0;
  for (const plot::Bar& b : m.record.bars) {
    ASSERT_EQ(b.kind, plot::ObsKind::censored);
    EXPECT_TRUE(b.open_bottom);  // from zero
    ++censored;
  }
  EXPECT_EQ(censored, 8u);
  plot::testing::expect_sound_page(m);
}

// The subtitle names the skew: the regional and plain examples weight
// their station skews with regional skews of -0.10 and -0.1 (standard
// errors 0.35 and 0.55: MSEs 0.1225 and 0.3025); the historical example
// uses its station skew.
TEST(PlotOfResult, SubtitleNamesTheSkewUsed) {
  for (const auto& [name, mse] : {std::pair{"regional", "0.1225"}, std::pair{"plain", "0.3025"}}) {
    const StationResult r = example(name);
    const plot::PlotModel m = plot::build_model(plot_data(r));
    ASSERT_EQ(m.title.size(), 3u);
    char station[16];
    std::snprintf(station, sizeof station, "%.3f", r.fit.at_site.skew);
    EXPECT_EQ(m.title[2].text, std::string("Skew: weighted, station skew ") + station +
                                   ", regional skew -0.100, MSE " + mse);
  }
  EXPECT_EQ(plot::build_model(plot_data(example("historical"))).title[2].text, "Skew: station skew");
}

// Sen's line and the change year reach the plot only where their tests
// find them at 5 %; the requested rows with their level always.
TEST(PlotOfResult, TrendMarksWhereSignificantAndRequestedRows) {
  StationSpec spec;
  spec.station = "Step Creek";
  spec.begyear = 1961;
  spec.endyear = 2000;
  spec.thresholds.push_back({1961, 2000, 0.0, 1e20});
  const double wiggle[] = {310, -220, 140, -90, 260, -310, 40, 180, -150, 70};
  std::vector<DataRecord> step, flat;
  for (int i = 0; i < 40; ++i) {
    const double q = (i < 20 ? 2000.0 : 4500.0) + wiggle[i % 10];
    step.push_back({1961 + i, q, q});
    const double f = 3000.0 + wiggle[(7 * i) % 10] * (1 + i % 3);
    flat.push_back({1961 + i, f, f});
  }
  AnalysisOptions asked;
  asked.aep = {0.001};
  asked.confidence = 0.8;
  const StationResult s = analyse_station(make_station(spec, step), nullptr, asked);
  ASSERT_TRUE(s.trend.has_value());
  const plot::PlotData d = plot_data(s);
  ASSERT_TRUE(d.trend.has_value());
  EXPECT_EQ(d.trend->slope, s.trend->sen_slope);
  EXPECT_EQ(d.trend->intercept, s.trend->sen_intercept);
  EXPECT_EQ(d.trend->first_year, 1961);
  EXPECT_EQ(d.trend->last_year, 2000);
  ASSERT_TRUE(d.change.has_value());
  EXPECT_EQ(d.change->year, 1980);
  ASSERT_EQ(d.requested.size(), 1u);
  EXPECT_EQ(d.requested[0].estimate, s.requested->rows[0].estimate);
  EXPECT_EQ(d.requested_confidence, 0.8);

  const StationResult f = analyse_station(make_station(spec, flat));
  ASSERT_TRUE(f.trend.has_value());
  ASSERT_GE(f.trend->mann_kendall.p_value, 0.05);
  ASSERT_GE(f.trend->pettitt.p_value, 0.05);
  const plot::PlotData fd = plot_data(f);
  EXPECT_FALSE(fd.trend.has_value());
  EXPECT_FALSE(fd.change.has_value());
  EXPECT_TRUE(fd.requested.empty());
}

}  // namespace
}  // namespace morvelan
