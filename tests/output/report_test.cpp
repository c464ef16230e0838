// Report writer: the row flags of the data representation, and the
// low-outlier section for each method code, on hand-built fit results.
#include "output/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyse.h"
#include "support/computation.h"

namespace morvelan {
namespace {

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(ReportRowFlags, RunsOfIdenticalYearsShowFirstAndLast) {
  // Years 0-4 identical censored, 5 a point, 6-7 identical censored, 8 a
  // censored year after a gap in the years, 9-11 identical censored at the end.
  const double c = 3.0, t = 3.0;
  std::vector<double> ql = {-99, -99, -99, -99, -99, 3.5, -99, -99, -99, -99, -99, -99};
  std::vector<double> qu = {c, c, c, c, c, 3.5, c, c, c, c, c, c};
  std::vector<double> tl(12, t), tu(12, 99.0);
  std::vector<int> wy = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13};
  std::vector<int> lprint(13, 0), lprnt2(12, 0);
  report_row_flags(12, ql, qu, tl, tu, wy, lprint, lprnt2);
  EXPECT_EQ(std::vector<int>(lprint.begin(), lprint.end() - 1),
            (std::vector<int>{1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1}));
  EXPECT_EQ(lprnt2, (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  // A change of threshold alone breaks a run.
  tl[3] = 2.5;
  report_row_flags(12, ql, qu, tl, tu, wy, lprint, lprnt2);
  EXPECT_EQ(lprint[3], 1);
  EXPECT_EQ(lprint[4], 1);
}

// A small station: five systematic peaks (100 ... 500 cfs) of 1991-1995 and a
// censored year 1990, fitted by hand-chosen moments with zero skew.
ObservationType type_of(const std::string& t) {
  return t == "Syst" ? ObservationType::systematic
         : t == "Hist" ? ObservationType::historic
                       : ObservationType::censored;
}

struct Station {
  StationSpec spec;
  DataCounts counts;
  ObservationSet obs;
  FitResults fit;
  LowOutlierResult& lo = fit.low_outliers;
  Station() {
    spec.begyear = 1990;
    spec.endyear = 1995;
    counts.nyrs = 6;
    spec.thresholds.push_back({1990, 1995, 0.0, 1e99});
    obs.wy = {1990, 1991, 1992, 1993, 1994, 1995};
    set_types({"Cens", "Syst", "Syst", "Syst", "Syst", "Syst"});
    fit.ql = {-99, 2.0, std::log10(200.0), std::log10(300.0), std::log10(400.0), std::log10(500.0)};
    fit.qu = {2.0, 2.0, fit.ql[2], fit.ql[3], fit.ql[4], fit.ql[5]};
    obs.ql = fit.ql;
    obs.qu = fit.qu;
    fit.tl = std::vector<double>(6, -99.0);
    fit.tu = std::vector<double>(6, 99.0);
    obs.tl = fit.tl;
    obs.tu = fit.tu;
    for (P3Moments* m : {&fit.final_fit, &fit.at_site, &fit.b17b_weighted}) *m = P3Moments{2.4, 0.04, 0.0};
    fit.low_outliers.nlow = 1;
    fit.low_outliers.gbcrit = std::log10(150.0);
    fit.low_outliers.gbthresh = 2.0;
  }
  void set_types(std::initializer_list<const char*> types) {
    obs.q_type.clear();
    for (const char* t : types) obs.q_type.push_back(type_of(t));
  }
  std::vector<std::string> report(std::ostream* csv = nullptr) {
    std::ostringstream out, console;
    Computation ctx(&console);
    StationResult r;
    r.spec_name = std::string(80, ' ');
    r.spec = spec;
    r.counts = counts;
    r.observations = obs;
    r.fit = fit;
    finish_result(ctx, r);
    write_report(r, out);
    if (csv) write_csv(r, *csv);
    return lines_of(out.str());
  }
};

std::vector<std::string> section(const std::vector<std::string>& r, const std::string& from, const std::string& to) {
  auto b = std::find_if(r.begin(), r.end(), [&](const std::string& l) { return l.find(from) != std::string::npos; });
  auto e = std::find_if(b, r.end(), [&](const std::string& l) { return l.find(to) != std::string::npos; });
  return std::vector<std::string>(b, e == r.end() ? e : e + 1);
}


// A line with texts placed from the given columns (1-based).
std::string at(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string l;
  for (const auto& [col, text] : parts) {
    l.resize(static_cast<std::size_t>(col - 1), ' ');
    l += text;
  }
  return l;
}

TEST(ReportLowOutliers, SectionFollowsTheMethodCode) {
  Station s;
  s.counts.interval = 1;
  s.lo.method = LowOutlierMethod::none;
  EXPECT_EQ(section(s.report(), "Low-Outlier Type", "Total Number Interval"),
            (std::vector<std::string>{at({{30, " Low-Outlier Type"}, {64, "NONE"}}),
                                      at({{30, " Total Number Interval Obs."}, {59, "        1"}})}));

  s.lo.method = LowOutlierMethod::grubbs_beck;
  auto gbt = section(s.report(), "Low-Outlier Type", "Total Number Interval");
  ASSERT_EQ(gbt.size(), 7u);
  EXPECT_EQ(gbt[1], at({{30, " Low-Outlier Bound"}, {57, "Grubbs-Beck Test"}}));
  EXPECT_EQ(gbt[3], at({{30, " - No. LOs in Iter. 1"}, {59, "        1"}}));
  EXPECT_EQ(gbt[4], at({{30, " - Crit. Val. Iter. 1"}, {59, "    150.0"}}));
  EXPECT_EQ(gbt[5], at({{30, " - Thresh. Val. Iter. 1"}, {59, "    100.0"}}));

  s.lo.method = LowOutlierMethod::fixed;
  s.lo.gbthresh = std::log10(125.0);
  auto fixe = section(s.report(), "Low-Outlier Type", "Total Number Interval");
  ASSERT_EQ(fixe.size(), 4u);
  EXPECT_EQ(fixe[2], at({{30, " User supplied LO Bound"}, {59, "    125.0"}}));

  // MGBT without low outliers (no threshold: printed as zero): one p-value
  // line; a p-value not computed shows asterisks.
  s.lo.method = LowOutlierMethod::multiple_grubbs_beck;
  s.lo.gbcrit.reset();
  s.lo.gbthresh.reset();
  s.lo.nlow = 0;
  s.lo.qs.assign(5, 0.0);
  s.lo.pvalues.assign(5, std::nullopt);
  s.lo.qs[0] = 100.0;
  s.lo.pvalues[0] = 0.0123;
  auto mgbt = section(s.report(), "Low-Outlier Type", "Total Number Interval");
  ASSERT_EQ(mgbt.size(), 6u);
  EXPECT_EQ(mgbt[2], at({{30, " MGB L-O Threshold"}, {59, "      0.0"}}));
  EXPECT_EQ(mgbt[3], at({{30, " Number of Low Outliers"}, {59, "        0"}}));
  EXPECT_EQ(mgbt[4], std::string(31, ' ') + " P-value obs:  1 (Q= 0.1000E+03)  p=0.0123 ** ");
  s.lo.nlow = 2;
  s.lo.pvalues[2].reset();
  s.lo.qs[1] = 200.0;
  s.lo.qs[2] = 300.0;
  auto three = section(s.report(), "Low-Outlier Type", "Total Number Interval");
  ASSERT_EQ(three.size(), 8u);
  EXPECT_EQ(three[6], std::string(31, ' ') + " P-value obs:  3 (Q= 0.3000E+03)  p=****** ***");
  // No more lines than systematic peaks were collected.
  s.lo.qs.resize(2);
  s.lo.pvalues.resize(2);
  EXPECT_EQ(section(s.report(), "Low-Outlier Type", "Total Number Interval").size(), 7u);
}

TEST(ReportSections, CltLinesOnlyWhenOnAndSortedPointObservations) {
  Station s;
  s.lo.method = LowOutlierMethod::none;
  auto plain = s.report();
  for (const auto& l : plain) EXPECT_EQ(l.find("Cens."), std::string::npos) << l;
  for (const auto& l : plain) EXPECT_NE(l.substr(0, 13), "          CLT") << l;

  s.spec.clt_on = true;
  s.spec.clt_pct = 60.0;
  s.counts.cltq = std::log10(250.0);
  auto clt = s.report();
  EXPECT_NE(std::find(clt.begin(), clt.end(), at({{30, " Cens. Threshold (Q)"}, {59, "    250.0"}})),
            clt.end());
  EXPECT_NE(std::find(clt.begin(), clt.end(),
                      "          CLT       1990     1995" + std::string(11, ' ') + "  250.00    "),
            clt.end());

  // Sorted observations: the five points, largest first, plotting positions
  // i/(n+1) of the six observations, fitted flows 10^(2.4 + 0.2 z).
  std::ostringstream csv;
  auto r = s.report(&csv);
  auto sorted = section(r, "Fit Value Q", "~~");
  ASSERT_EQ(sorted.size(), 7u);
  // 500 cfs: exceedance 1/7, z = 1.0676 (normal quantile of 6/7),
  // fit 10^(2.4 + 0.2 * 1.067571) = 410.690, diff 100 * (1 - 500 / 410.690).
  EXPECT_EQ(sorted[2], "            1995   0.1429    500.00         410.69         -21.75");
  EXPECT_EQ(sorted[6].substr(0, 25), "            1991   0.7143");
  // Data representation: zero flow as 0.0, upper threshold capped at 1e10.
  EXPECT_NE(std::find(r.begin(), r.end(),
                      "            1990            0.0          100.0   0.10000E-98    0.10000E+11       Cens"),
            r.end());
  auto c = lines_of(csv.str());
  EXPECT_EQ(c[5], "     Moments,  2.4000    , 0.20000    ,  0.0000    ");
  EXPECT_EQ(c.back(), "        1991, 0.71429    ,-0.56595    ,  100.00    ,  100.00    ,  193.56    ");
}

// The rows the report prints between the data heading and the first empty
// line, cut to the year column (the dotted line kept whole).
std::vector<std::string> data_rows(const std::vector<std::string>& r) {
  auto b = std::find_if(r.begin(), r.end(), [](const std::string& l) { return l.find("Q_type") != std::string::npos; });
  std::vector<std::string> rows;
  for (auto it = b + 2; it < r.end() && !it->empty(); ++it)
    rows.push_back(it->find(". . .") != std::string::npos ? *it : it->substr(0, 16));
  return rows;
}

TEST(ReportSections, DataRowsOfARunAtTheEndAndTiesInTheSortedList) {
  Station s;
  s.lo.method = LowOutlierMethod::none;
  // 1990 a point; 1991-1995 identical censored years ending the record: the
  // run shows its first row, one dotted line and its last two rows.
  s.fit.ql = {2.5, -99, -99, -99, -99, -99};
  s.fit.qu = {2.5, 2.0, 2.0, 2.0, 2.0, 2.0};
  s.fit.tl = {-99, 2.0, 2.0, 2.0, 2.0, 2.0};
  s.set_types({"Syst", "Cens", "Cens", "Cens", "Cens", "Cens"});
  const std::string dots = std::string(34, ' ') + "  . . .";
  EXPECT_EQ(data_rows(s.report()),
            (std::vector<std::string>{"            1990", "            1991", dots, "            1994",
                                      "            1995"}));

  // Equal flows are listed in reverse input order: 300 cfs of 1994 before
  // 300 cfs of 1992; censored years are not listed.
  Station t;
  t.lo.method = LowOutlierMethod::none;
  t.fit.ql = {-99, 2.0, std::log10(300.0), std::log10(200.0), std::log10(300.0), std::log10(500.0)};
  t.fit.qu = {2.0, 2.0, t.fit.ql[2], t.fit.ql[3], t.fit.ql[4], t.fit.ql[5]};
  auto sorted = section(t.report(), "Fit Value Q", "~~");
  ASSERT_EQ(sorted.size(), 7u);
  const char* years[] = {"1995", "1994", "1992", "1993", "1991"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(sorted[static_cast<std::size_t>(i) + 2].substr(0, 16), std::string("            ") + years[i]);
}

}  // namespace
}  // namespace morvelan
