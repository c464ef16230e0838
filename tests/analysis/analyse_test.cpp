// The analysis result against relations computed here independently: the
// Bulletin 17B MSE line from its published formula at the weighted skew,
// the first year of the period covered by a threshold, the quantiles of the
// three fits from the gamma form of the Pearson Type III distribution, the
// Weibull plotting positions of a complete record; and the public API: a
// station built in memory analyses as the same station read from files.
#include <gtest/gtest.h>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <unistd.h>
#include <vector>

#include "analysis/analyse.h"
#include "analysis/trend_record.h"
#include "input/nwis_import.h"
#include "input/nwis_writer.h"
#include "support/limits.h"
#include "morvelan/morvelan.h"
#include "test_console.h"

namespace morvelan {
namespace {

// 40 peaks (cfs) of a synthetic systematic record, 1961-2000.
const double kPeaks[] = {2650, 5160, 1470, 4450, 2160, 2160, 7500, 2750, 2450, 3820,
                         4810, 2470, 3520, 1440, 2030, 1950, 1170, 1050, 985,  2190,
                         2280, 2090, 2610, 1160, 2400, 2880, 3870, 1540, 2000, 787,
                         1880, 710,  1110, 4730, 708,  3980, 3030, 2100, 3270, 3410};

StationSpec spec_of(int begyear, int endyear, std::vector<ThresholdSpec> thresholds) {
  StationSpec s;
  s.begyear = begyear;
  s.endyear = endyear;
  s.thresholds = std::move(thresholds);
  return s;
}

std::vector<DataRecord> records_from(int first_year) {
  std::vector<DataRecord> r;
  int y = first_year;
  for (double q : kPeaks) r.push_back({y++, q, q});
  return r;
}

// Bulletin 17B MSE of a station skew g from n years.
double mse_b17b(int n, double g) {
  const double a = std::fabs(g);
  const double A = a <= 0.9 ? -0.33 + 0.08 * a : -0.52 + 0.30 * a;
  const double B = a <= 1.5 ? 0.94 - 0.26 * a : 0.55;
  return std::pow(10.0, A - B * std::log10(n / 10.0));
}

// Quantile of log-Pearson Type III moments at non-exceedance probability p
// (|skew| well away from zero): X = tau + beta Y, Y standard gamma of shape
// alpha = 4 / G^2, beta = S G / 2, tau = M - alpha beta.
double p3_quantile(const P3Moments& m, double p) {
  const double sd = std::sqrt(m.variance);
  const double alpha = 4.0 / (m.skew * m.skew);
  const double beta = sd * m.skew / 2.0;
  const double tau = m.mean - alpha * beta;
  const double y = beta > 0 ? boost::math::gamma_p_inv(alpha, p) : boost::math::gamma_q_inv(alpha, p);
  return std::pow(10.0, tau + beta * y);
}

StationResult analyse(const StationSpec& spec, const std::vector<DataRecord>& records) {
  test::Console c;
  return analyse_station(c.ctx, "site.spc", spec, records, static_cast<int>(records.size()));
}

TEST(AnalysisResult, Bulletin17BMseLineIsTakenAtTheWeightedSkew) {
  StationSpec spec = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
  spec.genskew = 0.6;
  spec.skewsd = 0.3;
  spec.skewmse = 0.09;
  spec.skew_option = WeightOption::weighted;
  const StationResult r = analyse(spec, records_from(1961));
  const double g_weighted = r.fit.b17b_weighted.skew;
  const double g_site = r.fit.at_site.skew;
  ASSERT_GT(std::fabs(g_weighted - g_site), 0.05) << "the case separates the fits";
  EXPECT_NEAR(r.b17b_site_skew_mse, mse_b17b(40, g_weighted), 1e-6 * mse_b17b(40, g_weighted));
  EXPECT_GT(std::fabs(r.b17b_site_skew_mse - mse_b17b(40, g_site)), 1e-3);
  EXPECT_DOUBLE_EQ(r.regional_skew_mse.value(), 0.09);
  EXPECT_EQ(r.skew_mse_employed, 0.09);
}

TEST(AnalysisResult, HistoricalPeriodBeginsAtTheFirstCoveredYear) {
  // BEGYEAR 1950, but no threshold covers 1950-1960: the record begins in 1961.
  const StationSpec spec = spec_of(1950, 2000, {{1961, 2000, 0.0, 1e20}});
  const StationResult r = analyse(spec, records_from(1961));
  EXPECT_EQ(r.first_year, 1961);
  EXPECT_EQ(r.counts.nyrs, 51);
  EXPECT_EQ(r.years_of_historic_record, 51);
  std::ostringstream report;
  write_report(r, report);
  EXPECT_NE(report.str().find(" Historical Period Begins         1961"), std::string::npos);
  EXPECT_EQ(report.str().find(" Historical Period Begins         1950"), std::string::npos);
}

TEST(AnalysisResult, FrequencyRowsAreThePearsonQuantilesOfTheThreeFits) {
  StationSpec spec = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
  spec.genskew = -0.3;
  spec.skewsd = 0.55;
  spec.skewmse = 0.3025;
  spec.skew_option = WeightOption::weighted;
  const StationResult r = analyse(spec, records_from(1961));
  for (const P3Moments& m : {r.fit.final_fit, r.fit.at_site, r.fit.b17b_weighted}) ASSERT_GT(std::fabs(m.skew), 0.01);
  const boost::math::normal z;
  for (const FrequencyRow& row : r.frequency) {
    SCOPED_TRACE(row.pq);
    EXPECT_DOUBLE_EQ(row.aep, 1.0 - row.pq);
    EXPECT_NEAR(row.estimate, p3_quantile(r.fit.final_fit, row.pq), 1e-9 * row.estimate);
    EXPECT_NEAR(row.at_site_estimate, p3_quantile(r.fit.at_site, row.pq), 1e-9 * row.estimate);
    EXPECT_NEAR(row.b17b_estimate, p3_quantile(r.fit.b17b_weighted, row.pq), 1e-9 * row.estimate);
    EXPECT_LE(row.ci_low, row.estimate);
    EXPECT_GE(row.ci_high, row.estimate);
    EXPECT_NEAR(row.z, boost::math::quantile(z, row.pq), 1e-6);  // single-precision normal quantile
  }
}

TEST(AnalysisResult, CompleteRecordGetsWeibullPositionsLargestFirst) {
  StationSpec spec = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
  spec.low_outlier_method = LowOutlierMethod::none;
  const StationResult r = analyse(spec, records_from(1961));
  ASSERT_EQ(r.sorted.size(), 40u);
  std::vector<double> flows(std::begin(kPeaks), std::end(kPeaks));
  std::sort(flows.begin(), flows.end(), std::greater<>());
  for (std::size_t i = 0; i < r.sorted.size(); ++i) {
    const SortedObservation& s = r.sorted[i];
    SCOPED_TRACE(i);
    EXPECT_NEAR(s.flow, flows[i], 1e-9 * flows[i]);
    // The k-th smallest of n has non-exceedance k / (n + 1), k = 40 - i.
    EXPECT_NEAR(s.pp, (40.0 - static_cast<double>(i)) / 41.0, 1e-7);  // single-precision quotient
    EXPECT_NEAR(s.fitted, p3_quantile(r.fit.final_fit, s.pp), 1e-9 * s.fitted);
    EXPECT_DOUBLE_EQ(s.percent_diff, 100.0 * (1.0 - s.flow / s.fitted));
    EXPECT_NEAR(kPeaks[s.year - 1961], s.flow, 1e-9 * s.flow);  // the year travels with its peak
  }
}

// Values that are not numbers are named with the input behind them; a
// sound station has none.
TEST(AnalysisResult, NonFiniteValuesNameTheLikelyInput) {
  StationSpec spec = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
  const StationResult sound = analyse(spec, records_from(1961));
  EXPECT_FALSE(sound.non_finite.has_value());
  spec.genskew = 1e308;
  spec.skewsd = 0.3;
  spec.skewmse = 0.09;
  spec.skew_option = WeightOption::weighted;
  const StationResult g = analyse(spec, records_from(1961));
  ASSERT_TRUE(g.non_finite.has_value());
  EXPECT_EQ(g.non_finite->cause, NonFiniteCause::genskew);
  EXPECT_EQ(g.non_finite->value, 1e308);
  const std::string gm = non_finite_message(*g.non_finite);
  EXPECT_NE(gm.find("not finite"), std::string::npos) << gm;
  EXPECT_NE(gm.find("GENSKEW 1e+308"), std::string::npos) << gm;
  const StationSpec t = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e-320}});
  const StationResult tr = analyse(t, records_from(1961));
  ASSERT_TRUE(tr.non_finite.has_value());
  EXPECT_EQ(tr.non_finite->cause, NonFiniteCause::threshold);
  const std::string tm = non_finite_message(*tr.non_finite);
  EXPECT_NE(tm.find("THRESHOLD 1961 2000"), std::string::npos) << tm;

  // Each kind is named once, in the order of the values: rows whose
  // estimates are not finite while their limits are give "quantiles" once,
  // a limit of an earlier row puts the limits first.
  StationResult rows = sound;
  for (FrequencyRow& row : rows.frequency) row.at_site_estimate = std::nan("");
  std::optional<NonFinite> q = find_non_finite(rows);
  ASSERT_TRUE(q.has_value());
  EXPECT_FALSE(q->moments);
  EXPECT_EQ(q->first_quantile_row, 0);
  EXPECT_FALSE(q->first_limit_row.has_value());
  EXPECT_EQ(q->cause, NonFiniteCause::unknown);
  EXPECT_EQ(non_finite_message(*q), "Error: the analysis gave quantiles that are not finite numbers; likely cause: "
                                    "check the peaks, the thresholds and the regional skew of the station");
  rows = sound;
  rows.frequency[12].estimate = std::numeric_limits<double>::infinity();
  rows.frequency[3].ci_high = std::nan("");
  rows.fit.at_site.skew = std::nan("");
  q = find_non_finite(rows);
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->first_quantile_row, 12);
  EXPECT_EQ(q->first_limit_row, 3);
  EXPECT_EQ(non_finite_message(*q).substr(0, 74),
            "Error: the analysis gave moments, confidence limits, quantiles that are no");
}

void expect_same_result(const StationResult& a, const StationResult& b) {
  const std::pair<const P3Moments*, const P3Moments*> fits[] = {{&a.fit.final_fit, &b.fit.final_fit},
                                                                 {&a.fit.at_site, &b.fit.at_site},
                                                                 {&a.fit.b17b_weighted, &b.fit.b17b_weighted}};
  for (const auto& [x, y] : fits) {
    EXPECT_EQ(x->mean, y->mean);
    EXPECT_EQ(x->variance, y->variance);
    EXPECT_EQ(x->skew, y->skew);
  }
  for (int i = 0; i < kNumProbabilities; ++i) {
    EXPECT_EQ(a.frequency[i].estimate, b.frequency[i].estimate);
    EXPECT_EQ(a.frequency[i].ci_low, b.frequency[i].ci_low);
    EXPECT_EQ(a.frequency[i].ci_high, b.frequency[i].ci_high);
  }
  EXPECT_EQ(a.fit.low_outliers.nlow, b.fit.low_outliers.nlow);
  EXPECT_EQ(a.observations.wy, b.observations.wy);
  EXPECT_EQ(a.fit.ql, b.fit.ql);
  EXPECT_EQ(a.fit.qu, b.fit.qu);
  EXPECT_EQ(a.counts.nyrs, b.counts.nyrs);
  EXPECT_EQ(a.counts.systematic, b.counts.systematic);
  EXPECT_EQ(a.counts.historic, b.counts.historic);
}

TEST(PublicApi, StationBuiltInMemoryAnalysesAsTheSameStationFromFiles) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "morvelan-api-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream spc(dir / "site.spc");
    spc << "STATION  Example\nI " << (dir / "site.txt").string()
        << "\nBEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\nGENSKEW -0.3\nSKEWSD 0.55\n"
           "SKEWOPT WEIGHTED\nLOMETHOD MGBT\n";
    std::ofstream txt(dir / "site.txt");
    int y = 1961;
    for (double q : kPeaks) txt << "Q " << y++ << " " << q << "\n";
  }
  const Station from_files = read_station((dir / "site.spc").string());
  EXPECT_EQ(from_files.records.size(), 40u);
  const StationResult a = analyse_station(from_files);

  StationSpec spec = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
  spec.station = "Example";
  spec.genskew = -0.3;
  spec.skewsd = 0.55;
  spec.skewmse = 0.55 * 0.55;
  spec.skew_option = WeightOption::weighted;
  const StationResult b = analyse_station(make_station(spec, records_from(1961)));
  expect_same_result(a, b);

  // Errors carry the console's message.
  try {
    read_station((dir / "missing.spc").string());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.spc"), std::string::npos);
    EXPECT_EQ(e.status(), 1);
  }
  spec.thresholds.clear();
  try {
    analyse_station(make_station(spec, records_from(1961)));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Observation thresholds missing"), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}


// The screening's threshold and p-values through the API: empty where the
// screening set none or computed none, never a stand-in number.
TEST(PublicApi, ScreeningWithoutThresholdOrPValueLeavesThemEmpty) {
  for (LowOutlierMethod m : {LowOutlierMethod::none, LowOutlierMethod::fixed}) {
    StationSpec spec = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
    spec.low_outlier_method = m;  // FIXE without LOTHRESH
    const LowOutlierResult lo = analyse_station(make_station(spec, records_from(1961))).fit.low_outliers;
    EXPECT_FALSE(lo.gbcrit) << static_cast<int>(m);
    EXPECT_FALSE(lo.gbthresh) << static_cast<int>(m);
    EXPECT_TRUE(lo.pvalues.empty()) << static_cast<int>(m);
  }
  StationSpec fixed = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
  fixed.low_outlier_method = LowOutlierMethod::fixed;
  fixed.lothresh = 1000.0;
  const LowOutlierResult f = analyse_station(make_station(fixed, records_from(1961))).fit.low_outliers;
  ASSERT_TRUE(f.gbcrit);
  EXPECT_DOUBLE_EQ(*f.gbcrit, 3.0);  // log10 of the bound
  EXPECT_EQ(f.gbthresh, f.gbcrit);
  EXPECT_EQ(f.nlow, 4);  // 985, 787, 710 and 708 cfs

  // The multiple test on 40 peaks: p-values for the smaller half of them
  // only; two floods far below the rest set a threshold at a peak above them.
  std::vector<DataRecord> low = records_from(1961);
  low[0] = {1961, 20.0, 20.0};
  low[1] = {1962, 25.0, 25.0};
  const LowOutlierResult m = analyse_station(make_station(spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}}), low))
                                 .fit.low_outliers;
  ASSERT_EQ(m.pvalues.size(), 40u);
  for (std::size_t k = 0; k < 40; ++k) EXPECT_EQ(m.pvalues[k].has_value(), k < 20) << k;
  ASSERT_TRUE(m.gbcrit);
  EXPECT_GE(m.nlow, 2);
  EXPECT_DOUBLE_EQ(std::pow(10.0, *m.gbcrit), m.qs[static_cast<std::size_t>(m.nlow)]);
}

// The keyword text of a specification file read from memory: the same
// rules as the file (SKEWSD pairs with SKEWMSE, CLT below 50 is raised to
// 50, the option texts are interpreted), the records as given.
// GENERAL/VAR imposes the regional skew whatever the size of its MSE: the
// standard errors about sqrt(98) get one treatment in the fit and the limits
// (the MSE once travelled negated, and -98 or below read as "no regional
// skew" in the fit but not in the limits). A standard error above 3 draws a
// warning naming its line.
TEST(AnalysisResult, GeneralVarImposesTheRegionalSkewWhateverItsMse) {
  double last_high = 0.0;
  for (const char* sd : {"2.9", "9.89", "9.895", "9.899494936611665", "9.8995", "9.9", "9.91"}) {
    SCOPED_TRACE(sd);
    const Station st = station_from_text(
        std::string("BEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\nGENSKEW 0.3\nSKEWOPT GENERAL/VAR\n"
                    "LOMETHOD NONE\nSKEWSD ") + sd + "\n",
        records_from(1961), "gv.spc");
    const StationResult r = analyse_station(st);
    EXPECT_EQ(r.fit.final_fit.skew, 0.3);
    EXPECT_EQ(r.fit.b17b_weighted.skew, 0.3);
    EXPECT_NE(r.fit.at_site.skew, 0.3);
    EXPECT_EQ(r.skew_mse_employed, -st.spec.skewmse.value());  // printed as before
    const double high = r.frequency[12].ci_high;  // AEP 0.01
    ASSERT_TRUE(std::isfinite(high));
    EXPECT_GT(high, r.frequency[12].estimate);
    EXPECT_LT(r.frequency[12].ci_low, r.frequency[12].estimate);
    if (std::string(sd) != "2.9") {
      // Continuous and increasing in the standard error.
      if (last_high > 0.0) {
        EXPECT_GE(high, last_high);
        EXPECT_LT(high, 1.01 * last_high);
      }
      last_high = high;
      ASSERT_EQ(r.warnings.size(), 1u);
      EXPECT_EQ(r.warnings[0].line, 7);
      EXPECT_NE(r.warnings[0].text.find("standard error of the regional skew is " + std::string(sd).substr(0, 7)),
                std::string::npos)
          << r.warnings[0].text;
    } else {
      EXPECT_TRUE(r.warnings.empty());
    }
  }
}

// Diagnostics of trouble grouped by the values they touched, in order of
// first writing; the limits of several probabilities are one group listing
// each AEP once; a notice is no trouble.
TEST(NumericalTrouble, LinesGroupedByTheValuesTheyTouched) {
  const auto at = [](DiagnosticKind kind, std::string where, std::string text = {}) {
    Diagnostic d;
    d.kind = kind;
    d.text = std::move(text);
    d.where = std::move(where);
    return d;
  };
  const std::vector<Diagnostic> lines = {
      at(DiagnosticKind::reporter_message, "the low-outlier screening", "abnormal return from dqag"),
      at(DiagnosticKind::tnc_icdf_search, "the confidence limits of AEP 0.01"),
      at(DiagnosticKind::ci_small_nu, "the confidence limits of AEP 0.02"),  // not trouble
      at(DiagnosticKind::reporter_message, "the low-outlier screening", "abnormal return from dqag"),
      at(DiagnosticKind::singular_matrix, "the confidence limits of AEP 0.005"),
      at(DiagnosticKind::tnc_icdf_search, "the confidence limits of AEP 0.01"),
  };
  const std::vector<NumericalTrouble> g = trouble_groups(lines);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].values, "the low-outlier screening");
  EXPECT_EQ(g[0].lines, std::vector<std::string>{"abnormal return from dqag"});
  EXPECT_EQ(g[0].count, 2);
  EXPECT_EQ(g[1].values, "the confidence limits of AEP 0.01, 0.005");
  EXPECT_EQ(g[1].lines, (std::vector<std::string>{"ERROR IN FP_TNC_ICDF", "SINGULAR MATRIX (DLINRG)"}));
  EXPECT_EQ(g[1].count, 3);
  EXPECT_EQ(trouble_text(g[1]),
            "numerical trouble in the confidence limits of AEP 0.01, 0.005 (3 console lines: ERROR IN FP_TNC_ICDF;"
            " SINGULAR MATRIX (DLINRG)); these values may be wrong");
}

// The result carries the analysis's diagnostics in order (here the notices
// of two zero flows, in the order of their years), and the console is their
// text: formatted again from the result, it is the same bytes.
TEST(AnalysisResult, DiagnosticsInOrderAreTheConsole) {
  std::vector<DataRecord> rec = records_from(1961);
  rec[24] = {1985, 0.0, 0.0};
  rec[9] = {1970, 0.0, 0.0};
  test::Console c;
  const StationResult r =
      analyse_station(c.ctx, "site.spc", spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}}), rec, 40);
  std::vector<int> years;
  std::string text;
  XerrorState reporter;
  for (const Diagnostic& d : r.diagnostics) {
    if (d.kind == DiagnosticKind::input_notice) years.push_back(static_cast<int>(d.numbers[0]));
    if (d.console) text += console_text(d, reporter);
  }
  EXPECT_EQ(years, (std::vector<int>{1970, 1985}));
  EXPECT_NE(c.out.str().find("Zero flow or missing data"), std::string::npos);
  EXPECT_EQ(text, c.out.str());
  EXPECT_EQ(r.diagnostics, c.ctx.diagnostics.all());
}

// diagnostic_messages gives each diagnostic the text the console printed
// for it: on a station with zero flows and requested rows at a level beyond
// what the t quantile resolves, the texts of the console's diagnostics,
// joined, are what the analysis wrote, and those of the requested rows are
// their own console's.
TEST(PublicApi, DiagnosticMessagesAreWhatTheConsolesPrinted) {
  std::vector<DataRecord> rec = records_from(1961);
  rec[9] = {1970, 0.0, 0.0};
  AnalysisOptions o;
  o.aep = {0.01};
  o.confidence = 0.99999999999;
  std::ostringstream console;
  const StationResult r =
      analyse_station(make_station(spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}}), rec), &console, o);
  const std::vector<std::string> messages = diagnostic_messages(r.diagnostics);
  ASSERT_EQ(messages.size(), r.diagnostics.size());
  std::string shown, requested;
  int searches = 0;
  for (std::size_t k = 0; k < messages.size(); ++k) {
    (r.diagnostics[k].console ? shown : requested) += messages[k];
    if (!r.diagnostics[k].console) {
      EXPECT_EQ(r.diagnostics[k].where, "the requested rows");
      searches += r.diagnostics[k].kind == DiagnosticKind::tnc_icdf_search;
    }
  }
  EXPECT_EQ(r.diagnostics.front().kind, DiagnosticKind::input_notice);
  EXPECT_GT(searches, 0);
  EXPECT_EQ(shown, console.str());
  ASSERT_TRUE(r.requested);
  EXPECT_EQ(requested, r.requested->console);
}

// The error reporter prints a warning (level 0) ten times and then only
// counts it; the requested rows' console starts from the reporter's state of
// its time and leaves the analysis's counts alone. Each row of the kinds'
// table names its own kind.
TEST(PublicApi, DiagnosticMessagesFollowTheReporterCounts) {
  std::vector<Diagnostic> ds;
  const auto message = [](const char* text, bool console) {
    Diagnostic d;
    d.kind = DiagnosticKind::reporter_message;
    d.numbers = {1, 0};
    d.text = text;
    d.console = console;
    return d;
  };
  for (int k = 0; k < 10; ++k) ds.push_back(message("abnormal return", true));
  ds.push_back(message("abnormal return", false));  // the requested rows': an 11th
  ds.push_back(message("roundoff error", false));
  ds.push_back(message("abnormal return", true));   // the analysis's 11th
  ds.push_back(message("roundoff error", true));    // the analysis's first
  const std::string printed = " \n WARNING IN...\n abnormal return\n ERROR NUMBER =         1\n";
  const std::vector<std::string> m = diagnostic_messages(ds);
  ASSERT_EQ(m.size(), 14u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(m[k], printed) << k;
  EXPECT_EQ(m[10], "");
  EXPECT_EQ(m[11], " \n WARNING IN...\n roundoff error\n ERROR NUMBER =         1\n");
  EXPECT_EQ(m[12], "");
  EXPECT_EQ(m[13], m[11]);
  for (std::size_t k = 0; k < std::size(kDiagnosticKindTexts); ++k) {
    EXPECT_EQ(static_cast<std::size_t>(kDiagnosticKindTexts[k].kind), k);
    EXPECT_EQ(diagnostic_kind_name(kDiagnosticKindTexts[k].kind), kDiagnosticKindTexts[k].name);
  }
  EXPECT_EQ(diagnostic_kind_name(DiagnosticKind::stop), "stop");
}

TEST(PublicApi, StationFromSpecificationTextReadsAsTheFile) {
  std::vector<DataRecord> records = records_from(1961);
  records.push_back({1955, 0.0, 5000.0});
  const Station st = station_from_text(
      "STATION  Text station\nBEGYEAR 1955\nENDYEAR 2000\nTHRESHOLD 1955 1960 5000 1e20\n"
      "THRESHOLD 1961 2000 0 1e20\ngenskew -0.3\nSKEWSD 0.55\nSKEWOPT weighted\nCLT 10\nLOMETHOD gbt\n",
      records, "text.spc");
  EXPECT_EQ(st.spec_name, "text.spc");
  EXPECT_EQ(st.spec.genskew, -0.3);
  EXPECT_EQ(st.spec.skewmse, 0.55 * 0.55);
  EXPECT_EQ(st.spec.skew_option, WeightOption::weighted);
  EXPECT_TRUE(st.spec.clt_on);
  EXPECT_EQ(st.spec.clt_pct, 50.0);
  EXPECT_EQ(st.spec.low_outlier_method, LowOutlierMethod::grubbs_beck);
  EXPECT_EQ(st.spec.thresholds.size(), 2u);
  EXPECT_EQ(st.records.size(), records.size());
  const StationResult r = analyse_station(st);
  EXPECT_EQ(r.counts.nyrs, 46);
  // An unknown code ends the reading with the console's message.
  try {
    station_from_text("LOMETHOD XYZ\n", {}, "bad.spc");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("XYZ"), std::string::npos) << e.what();
  }
}

// A regional skew within rounding of zero gives the zero-skew curve: every
// estimate and limit as for GENSKEW 0 (the quantile at such skews is
// evaluated without cancellation; it used to lose its digits, down to a
// flat curve at 1e-99).
TEST(PublicApi, RegionalSkewsNearZeroGiveTheZeroSkewCurve) {
  const std::string spec = "BEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\nSKEWOPT GENERALIZED\nGENSKEW ";
  const StationResult zero = analyse_station(station_from_text(spec + "0\n", records_from(1961)));
  for (const char* g : {"1e-12", "-1e-12", "1e-99", "1e-300", "3e-6"}) {
    const StationResult r = analyse_station(station_from_text(spec + g + "\n", records_from(1961)));
    // The curve moves by the slope s (z^2 - 1) / 6 times the skew (below 2
    // in relative flow here).
    const double tol = 1e-14 + 2.0 * std::fabs(std::stod(g));
    for (int i = 0; i < kNumProbabilities; ++i) {
      const FrequencyRow &a = r.frequency[i], &b = zero.frequency[i];
      EXPECT_NEAR(a.estimate / b.estimate, 1.0, tol) << g << " row " << i;
      EXPECT_NEAR(a.at_site_estimate / b.at_site_estimate, 1.0, 1e-15) << g << " row " << i;
      EXPECT_NEAR(a.ci_low / b.ci_low, 1.0, tol) << g << " row " << i;
      EXPECT_NEAR(a.ci_high / b.ci_high, 1.0, tol) << g << " row " << i;
    }
  }
}

// What no file can hold: flows that are not numbers, more records or
// thresholds than the readers take. Each is refused with a message naming it.
TEST(PublicApi, StationsInMemoryWithValuesNoFileCanHoldAreRefused) {
  const StationSpec spec = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<DataRecord> records;
    StationSpec spec;
  };
  std::vector<Case> cases;
  auto with_record = [&](DataRecord bad) {
    std::vector<DataRecord> r = records_from(1961);
    r[5] = bad;
    return r;
  };
  cases.push_back({"peak record 6 (water year 1966)", with_record({1966, nan, nan}), spec});
  cases.push_back({"peak record 6 (water year 1966)", with_record({1966, 100.0, inf}), spec});
  cases.push_back({"peak record 6 (water year 1966)", with_record({1966, -inf, 100.0}), spec});
  std::vector<DataRecord> many;
  for (int i = 0; i < kMaxDataRecords + 1; ++i) many.push_back({1961 + i % 40, 100.0 + i, 100.0 + i});
  cases.push_back({"more than 20000 peak records", many, spec});
  StationSpec nan_threshold = spec;
  nan_threshold.thresholds[0].tl_in = nan;
  cases.push_back({"perception threshold 1 (1961-2000)", records_from(1961), nan_threshold});
  StationSpec nan_skew = spec;
  nan_skew.genskew = nan;
  cases.push_back({"not a finite number", records_from(1961), nan_skew});
  StationSpec many_thresholds = spec;
  many_thresholds.thresholds.assign(kMaxThresholds + 1, {1961, 2000, 0.0, 1e20});
  cases.push_back({"more than 100 perception thresholds", records_from(1961), many_thresholds});
  for (const Case& c : cases) {
    try {
      analyse_station(make_station(c.spec, c.records));
      ADD_FAILURE() << "no error: " << c.what;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
  // An infinite upper threshold is a threshold without upper limit.
  StationSpec open = spec;
  open.thresholds[0].tu_in = inf;
  EXPECT_NO_THROW(analyse_station(make_station(open, records_from(1961))));
}

// The regional settings and flows the readers refuse are refused by the
// station constructors too, with the same messages; SKEWSD alone pairs with
// its MSE as in a file.
TEST(PublicApi, ConstructorsRefuseWhatTheReadersRefuse) {
  StationSpec weighted = spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}});
  weighted.skew_option = WeightOption::weighted;
  StationSpec skew_only = weighted;
  skew_only.genskew = -0.1;
  StationSpec generalized = weighted;
  generalized.skew_option = WeightOption::generalized;
  StationSpec negative = skew_only;
  negative.skewsd = -0.55;
  const std::string base = "BEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\n";
  std::vector<DataRecord> tiny = records_from(1961);
  tiny[29] = {1990, 1e-300, 1e-300};
  const struct {
    const char* name;
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {"make_station, weighted", [&] { make_station(weighted, records_from(1961)); },
       "station: SKEWOPT WEIGHTED weights the at-site skew with the regional skew by their mean square errors, but "
       "GENSKEW (the regional skew) and SKEWSD or SKEWMSE"},
      {"make_station, no accuracy", [&] { make_station(skew_only, records_from(1961)); },
       "but SKEWSD or SKEWMSE (its standard error or mean square error) is not given"},
      {"make_station, generalized", [&] { make_station(generalized, records_from(1961)); },
       "station: SKEWOPT GENERALIZED uses the regional skew in place of the at-site skew, but GENSKEW"},
      {"make_station, negative", [&] { make_station(negative, records_from(1961)); },
       "station: SKEWSD -0.55 is negative"},
      {"station_from_text, weighted", [&] { station_from_text(base + "SKEWOPT WEIGHTED\n", records_from(1961), "t.spc"); },
       "Error in specification file t.spc, line 4: SKEWOPT WEIGHTED weights"},
      {"station_from_text, negative",
       [&] { station_from_text(base + "SKEWMSE -0.3\n", records_from(1961), "t.spc"); },
       "Error in specification file t.spc, line 4: SKEWMSE -0.3 is negative"},
      {"analyse_station, tiny flow", [&] { analyse_station(make_station(spec_of(1961, 2000, {{1961, 2000, 0, 1e20}}), tiny)); },
       "station: peak record 30 (water year 1990): the flow 1e-300 is below 1e-99, the smallest flow the analysis "
       "represents"},
  };
  for (const auto& c : cases) {
    try {
      c.make();
      ADD_FAILURE() << "no error: " << c.name;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      EXPECT_EQ(e.status(), 1);
    }
  }
  // A station changed after it was built is checked when it is analysed.
  Station changed = make_station(spec_of(1961, 2000, {{1961, 2000, 0.0, 1e20}}), records_from(1961));
  changed.spec.skew_option = WeightOption::generalized;
  try {
    analyse_station(changed);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("SKEWOPT GENERALIZED uses the regional skew"), std::string::npos) << e.what();
  }
  // SKEWSD alone: the MSE follows, as the file's rule pairs them.
  StationSpec paired = skew_only;
  paired.skewsd = 0.55;
  const Station st = make_station(paired, records_from(1961));
  EXPECT_EQ(st.spec.skewmse, 0.55 * 0.55);
  const StationResult a = analyse_station(st);
  const StationResult b =
      analyse_station(station_from_text(base + "SKEWOPT WEIGHTED\nGENSKEW -0.1\nSKEWSD 0.55\n", records_from(1961)));
  for (int i = 0; i < kNumProbabilities; ++i) EXPECT_EQ(a.frequency[i].estimate, b.frequency[i].estimate);
}

// A data file named relative to the working directory and found only next
// to the specification file: the Error's hint says where it was looked
// for and where the file is.
TEST(PublicApi, MissingDataFileHintNamesTheFileBesideTheSpecification) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "morvelan-api-names-XXXXXX").string();
  const fs::path top = mkdtemp(tmpl.data());
  fs::create_directories(top / "sub");
  std::ofstream(top / "sub" / "site.spc") << "I site.txt\nBEGYEAR 1961\nENDYEAR 2000\nTHRESHOLD 1961 2000 0 1e20\n";
  std::ofstream(top / "sub" / "site.txt") << "Q 1961 100\n";
  const fs::path before = fs::current_path();
  fs::current_path(top);
  try {
    read_station("sub/site.spc");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Data file does not exist: site.txt");
    EXPECT_NE(e.hint().find("site.txt was looked for in the working directory " + fs::canonical(top).string()),
              std::string::npos)
        << e.hint();
    EXPECT_NE(e.hint().find("a file of that name is next to the specification file: sub/site.txt"), std::string::npos)
        << e.hint();
  }
  fs::current_path(before);
  fs::remove_all(top);
}

// An NWIS file imported in memory gives the stations the program analyses
// from the files morvelan-import writes.
TEST(PublicApi, NwisImportInMemoryEqualsTheImportedFiles) {
  namespace fs = std::filesystem;
  const fs::path rdb = fs::path(MORVELAN_SOURCE_DIR) / "tests" / "nwis" / "data" / "03335500_wabash_lafayette_in.rdb";
  const std::vector<Station> stations = import_nwis(rdb.string());
  ASSERT_EQ(stations.size(), 1u);
  const Station& mem = stations[0];
  EXPECT_EQ(mem.spec_name, "03335500.spc");

  const fs::path dir = fs::temp_directory_path() / ("morvelan-api-nwis-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::ifstream in(rdb);
  const auto imported = nwis::import_nwis(nwis::read_rdb(in, rdb.string()), nwis::ImportOptions{});
  const nwis::WrittenImport w = nwis::write_import(dir.string(), imported);
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  const Station files = read_station(w.stations.at(0).spc);
  fs::current_path(here);
  fs::remove_all(dir);

  EXPECT_EQ(mem.records.size(), files.records.size());
  EXPECT_EQ(mem.data_lines, files.data_lines);
  EXPECT_EQ(mem.spec.thresholds.size(), files.spec.thresholds.size());
  EXPECT_EQ(mem.spec.station, files.spec.station);
  EXPECT_EQ(mem.spec.data_file, files.spec.data_file);
  ASSERT_EQ(mem.warnings.size(), imported[0].warnings.size());
  const StationResult a = analyse_station(mem);
  const StationResult b = analyse_station(files);
  expect_same_result(a, b);
  // The importer's warnings come first among the result's.
  ASSERT_GE(a.warnings.size(), mem.warnings.size());
  for (std::size_t i = 0; i < mem.warnings.size(); ++i) EXPECT_EQ(a.warnings[i].text, mem.warnings[i].text);

  // A file that is not there, a site the file lacks.
  EXPECT_THROW(import_nwis((dir / "none.rdb").string()), Error);
  NwisImportOptions only;
  only.site = "99999999";
  EXPECT_THROW(import_nwis(rdb.string(), only), Error);

  // The options reach the importer as given: the settings (codes in any
  // case), CSV, and the historic threshold, which it checks.
  NwisImportOptions given;
  given.genskew = -0.2;
  given.skewopt = "generalized";
  given.lomethod = "gbt";
  given.csv = true;
  const Station set = import_nwis(rdb.string(), given).at(0);
  EXPECT_EQ(set.spec.skew_option, WeightOption::generalized);
  EXPECT_EQ(set.spec.as_written.skewopt, "");
  EXPECT_EQ(set.spec.genskew, -0.2);
  EXPECT_EQ(set.spec.low_outlier_method, LowOutlierMethod::grubbs_beck);
  EXPECT_TRUE(set.spec.csv);
  EXPECT_FALSE(mem.spec.csv);
  NwisImportOptions negative;
  negative.has_historic_threshold = true;
  negative.historic_threshold = -5.0;
  try {
    import_nwis(rdb.string(), negative);
    ADD_FAILURE() << "a negative historic threshold was taken";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "--historic-threshold must be a positive flow");
  }
}

}  // namespace
}  // namespace morvelan

namespace morvelan {
namespace {

// The record of the trend tests: the point peaks of the systematic years as
// recorded (a zero flow kept as 0, the last of two records of a year);
// historic peaks, censored years and intervals left out; 10 peaks at least.
TEST(TrendRecord, SystematicPointPeaksAsRecorded) {
  StationSpec spec = spec_of(1900, 2000, {{1900, 1960, 20000.0, 1e20}, {1961, 2000, 0.0, 1e20}});
  std::vector<DataRecord> rec = records_from(1961);
  rec.push_back({1913, 41800.0, 41800.0});  // historic
  rec[14] = {1975, 1000.0, 2000.0};         // an interval
  rec[19] = {1980, 0.0, 0.0};               // a zero flow
  rec.push_back({1990, 1234.0, 1234.0});    // a second record of 1990: it counts
  const Station st = make_station(spec, rec);
  const StationResult r = analyse_station(st);
  const SystematicPeaks p = systematic_peaks(r.spec, st.records, r.observations);
  ASSERT_EQ(p.years.size(), 39u);
  for (std::size_t i = 0; i < p.years.size(); ++i) {
    const int y = p.years[i];
    EXPECT_NE(y, 1975);
    const double want = y == 1980 ? 0.0 : y == 1990 ? 1234.0 : kPeaks[y - 1961];
    EXPECT_EQ(p.flows[i], want) << y;
  }
  ASSERT_TRUE(r.trend.has_value());
  EXPECT_EQ(r.trend->n, 39);

  // Sen's line of a linear record is the record itself.
  std::vector<DataRecord> line;
  for (int y = 1961; y <= 1972; ++y) line.push_back({y, 1000.0 + 25.0 * (y - 1961), 1000.0 + 25.0 * (y - 1961)});
  const StationResult lr = analyse_station(make_station(spec_of(1961, 1972, {{1961, 1972, 0.0, 1e20}}), line));
  ASSERT_TRUE(lr.trend.has_value());
  EXPECT_DOUBLE_EQ(lr.trend->sen_slope, 25.0);
  EXPECT_DOUBLE_EQ(lr.trend->sen_intercept + 25.0 * 1966.5, 1000.0 + 25.0 * 5.5);
  line.pop_back();
  line.pop_back();
  line.pop_back();
  EXPECT_FALSE(analyse_station(make_station(spec_of(1961, 1969, {{1961, 1969, 0.0, 1e20}}), line)).trend);
}

}  // namespace
}  // namespace morvelan
