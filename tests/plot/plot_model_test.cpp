// Geometry of the plot model: the probability and log axes, the fitted
// curve and band, markers, bars, thresholds, tick labels and legend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "plot/model.h"
#include "plot/plot_checks.h"
#include "plot/plot_test_data.h"

namespace morvelan::plot {
namespace {

using testing::historical_table;
using testing::lognormal_station;

// Standard normal deviates of the non-exceedance probability 1 - aep at the
// axis ticks, from mpmath (sqrt(2) * erfinv(2p - 1) at 40 digits).
struct ZRef {
  double aep, z;
};
constexpr ZRef kTickDeviates[] = {
    {0.995, -2.575829303548900761}, {0.99, -2.3263478740408411009}, {0.95, -1.6448536269514727149},
    {0.9, -1.281551565544600467},   {0.8, -0.84162123357291420518}, {0.5, 0.0},
    {0.2, 0.84162123357291420518},  {0.1, 1.281551565544600467},    {0.04, 1.7506860712521699794},
    {0.02, 2.0537489106318230529},  {0.01, 2.3263478740408411009},  {0.005, 2.575829303548900761},
    {0.002, 2.8781617390954834433}};

TEST(NormalQuantile, AgreesWithHighPrecisionValues) {
  for (const ZRef& r : kTickDeviates) EXPECT_NEAR(axis_normal_quantile(1.0 - r.aep), r.z, 2e-14) << r.aep;
  // Tails and the joins of Acklam's regions, at the double values of p
  // (mpmath; 1e-20 and 1e-300 by root finding on the log of the normal
  // distribution function).
  const struct {
    double p, z;
  } far[] = {{1e-10, -6.3613409024040561991}, {1e-20, -9.2623400897984075737}, {1e-300, -37.047096299361199237},
             {0.02425, -1.9729610513118848376}, {0.97575, 1.9729610513118849594},
             {0.999999, 4.7534243088170877657}, {1.0 / 6.0, -0.96742156610170107658}};
  for (const auto& f : far) EXPECT_NEAR(axis_normal_quantile(f.p), f.z, 1e-13 * std::max(1.0, std::abs(f.z))) << f.p;
  EXPECT_EQ(axis_normal_quantile(0.0), -INFINITY);
  EXPECT_EQ(axis_normal_quantile(1.0), INFINITY);
  EXPECT_TRUE(std::isnan(axis_normal_quantile(-0.1)));
  EXPECT_TRUE(std::isnan(axis_normal_quantile(1.5)));
  EXPECT_TRUE(std::isnan(axis_normal_quantile(NAN)));
}

TEST(ProbabilityAxis, TicksSitAtTheirNormalDeviates) {
  const PlotModel m = build_model(lognormal_station(30));
  const ProbAxis& ax = m.prob;
  const double scale = (ax.x1 - ax.x0) / (ax.z_max - ax.z_min);
  ASSERT_EQ(m.freq.x_ticks.size(), std::size(kTickDeviates));
  for (std::size_t i = 0; i < std::size(kTickDeviates); ++i) {
    const ZRef& r = kTickDeviates[i];
    const double x = ax.x0 + (r.z - ax.z_min) * scale;
    EXPECT_NEAR(ax.x_of_aep(r.aep), x, 1e-9) << r.aep;
    EXPECT_NEAR(m.freq.x_ticks[i].pos, x, 1e-9) << r.aep;
    EXPECT_NEAR(m.freq.top_ticks[i].pos, x, 1e-9) << r.aep;
    EXPECT_EQ(m.freq.x_ticks[i].value, r.aep);
  }
  // Frequent floods left, rare floods right, all ticks inside the area,
  // symmetric probabilities symmetric about the median.
  EXPECT_GT(m.freq.x_ticks.front().pos, m.freq.area.x);
  EXPECT_LT(m.freq.x_ticks.back().pos, m.freq.area.right());
  const double median = ax.x_of_aep(0.5);
  EXPECT_NEAR(ax.x_of_aep(0.99) - median, median - ax.x_of_aep(0.01), 1e-9);
  EXPECT_NEAR(ax.x_of_aep(0.9) - median, median - ax.x_of_aep(0.1), 1e-9);
}

TEST(ProbabilityAxis, ReturnPeriodLabelsAreTheReciprocals) {
  for (const ProbTick& t : kProbTicks) {
    const double T = std::stod(t.return_period);
    // Labels carry three significant digits at most.
    EXPECT_NEAR(T, 1.0 / t.aep, 0.005 * (1.0 / t.aep)) << t.label;
    EXPECT_EQ(std::stod(t.label), t.aep);
  }
}

TEST(ProbabilityAxis, WidensForPlottingPositionsBeyondTheTicks) {
  // 9,999 peaks: the largest has the exceedance probability 1e-4, beyond
  // the 0.002 tick; it must still fall inside the area.
  const PlotModel m = build_model(lognormal_station(9999));
  double lo = 1e300, hi = -1e300;
  for (const Marker& mk : m.freq.markers) {
    lo = std::min(lo, mk.at.x);
    hi = std::max(hi, mk.at.x);
  }
  EXPECT_GT(lo, m.freq.area.x);
  EXPECT_LT(hi, m.freq.area.right());
  EXPECT_NEAR(hi, m.prob.x_of_z(axis_normal_quantile(1.0 - 1e-4)), 1e-9);
}

TEST(LogAxis, DecadesAreEvenlySpacedAndEndsMapToTheArea) {
  const LogAxis ax{1.0, 5.0, 500.0, 100.0};
  EXPECT_DOUBLE_EQ(ax.y_of(10.0), 500.0);
  EXPECT_DOUBLE_EQ(ax.y_of(1e5), 100.0);
  for (int e = 1; e < 5; ++e) EXPECT_NEAR(ax.y_of(std::pow(10.0, e)) - ax.y_of(std::pow(10.0, e + 1)), 100.0, 1e-9);
  // log10 2 = 0.30103 of a decade.
  EXPECT_NEAR(ax.y_of(100.0) - ax.y_of(200.0), 30.10299956639812, 1e-9);
  EXPECT_NEAR(ax.y_of(100.0) - ax.y_of(500.0), 69.89700043360188, 1e-9);
}

// Every labelled tick of a flow axis is a 1-2-5 value inside the range;
// labels do not overlap and read back as their tick value.
void expect_flow_ticks(const Panel& p, const LogAxis& ax) {
  ASSERT_FALSE(p.y_labels.empty());
  std::vector<const Tick*> labelled;
  for (const Tick& t : p.y_ticks) {
    EXPECT_GE(t.pos, p.area.y - 1e-9);
    EXPECT_LE(t.pos, p.area.bottom() + 1e-9);
    EXPECT_NEAR(t.pos, ax.y_of(t.value), 1e-9);
    const double e = std::floor(std::log10(t.value) + 1e-9);
    const double mant = t.value / std::pow(10.0, e);
    EXPECT_TRUE(std::abs(mant - 1) < 1e-9 || std::abs(mant - 2) < 1e-9 || std::abs(mant - 5) < 1e-9) << t.value;
    if (t.labelled) labelled.push_back(&t);
  }
  ASSERT_EQ(labelled.size(), p.y_labels.size());
  for (std::size_t i = 0; i < labelled.size(); ++i) EXPECT_EQ(p.y_labels[i].text, flow_label(labelled[i]->value));
  for (std::size_t i = 0; i < p.y_labels.size(); ++i)
    for (std::size_t j = i + 1; j < p.y_labels.size(); ++j)
      EXPECT_FALSE(p.y_labels[i].box.overlaps(p.y_labels[j].box)) << p.y_labels[i].text << " " << p.y_labels[j].text;
}

void expect_apart(const std::vector<Text>& labels) {
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(labels[i].box.overlaps(labels[j].box, 2.0)) << labels[i].text << " / " << labels[j].text;
}

void expect_on_page(const PlotModel& m, const std::vector<Text>& labels) {
  for (const Text& t : labels) {
    EXPECT_GE(t.box.x, 0.0) << t.text;
    EXPECT_LE(t.box.right(), m.width) << t.text;
    EXPECT_GE(t.box.y, 0.0) << t.text;
    EXPECT_LE(t.box.bottom(), m.height) << t.text;
  }
}

// Stations of very different size and range: 5 peaks, 10,000 peaks over
// 10,000 years, six and eleven decades of discharge, a tiny range.
struct LayoutCase {
  const char* name;
  PlotData data;
};

std::vector<LayoutCase> layout_cases() {
  std::vector<LayoutCase> v;
  v.push_back({"five peaks", lognormal_station(5)});
  v.push_back({"ten thousand peaks", lognormal_station(10000)});
  v.push_back({"six decades", lognormal_station(60, 3.0, 1.0)});
  v.push_back({"eleven decades", lognormal_station(60, 2.0, 1.9)});
  v.push_back({"large rivers", lognormal_station(60, 6.0, 0.6)});
  v.push_back({"narrow range", lognormal_station(20, 3.0, 0.01)});
  v.push_back({"historical table", historical_table()});
  PlotData bc = lognormal_station(300);
  for (PlotObs& o : bc.years) o.year = -2000 + 13 * (o.year - 1900);  // years -1987 .. 1900
  v.push_back({"years before the era", bc});
  return v;
}

TEST(Layout, TickLabelsNeverOverlapAndStayOnThePage) {
  for (const LayoutCase& c : layout_cases()) {
    SCOPED_TRACE(c.name);
    const PlotModel m = build_model(c.data);
    expect_flow_ticks(m.freq, m.freq_y);
    expect_flow_ticks(m.record, m.record_y);
    for (const auto* labels : {&m.freq.x_labels, &m.freq.top_labels, &m.freq.y_labels, &m.record.x_labels,
                               &m.record.y_labels, &m.title, &m.freq.titles, &m.record.titles}) {
      expect_apart(*labels);
      expect_on_page(m, *labels);
    }
    // Axis titles clear of the tick labels.
    for (const Panel* p : {&m.freq, &m.record})
      for (const Text& title : p->titles)
        for (const auto* labels : {&p->x_labels, &p->y_labels, &p->top_labels})
          for (const Text& t : *labels) EXPECT_FALSE(title.box.overlaps(t.box)) << title.text << " / " << t.text;
    // Several probability labels survive the thinning, among them the
    // median and the 1 % flood.
    std::set<std::string> shown;
    for (const Text& t : m.freq.x_labels) shown.insert(t.text);
    EXPECT_GE(shown.size(), 8u);
    EXPECT_TRUE(shown.count("0.5") && shown.count("0.01"));
    // The flow range holds every quantile.
    for (const FreqRow& r : c.data.rows) {
      EXPECT_GE(std::log10(r.estimate), m.freq_y.lmin - 1e-12);
      EXPECT_LE(std::log10(r.estimate), m.freq_y.lmax + 1e-12);
    }
    EXPECT_GE(m.freq_y.lmax - m.freq_y.lmin, 1.0 - 1e-9);
  }
}

// The legend covers nothing that the frequency plot draws, and the axes
// hold every drawn observation and the curve, on stations of 5 to 10,000
// peaks and very different ranges.
TEST(Layout, LegendClearOfTheDataAndAxesHoldingIt) {
  for (const LayoutCase& c : layout_cases()) {
    SCOPED_TRACE(c.name);
    const PlotModel m = build_model(c.data);
    testing::expect_sound_page(m);
    EXPECT_FALSE(m.legend.empty());
    for (const PlotPoint& p : c.data.sorted) {
      EXPECT_GE(std::log10(p.flow), m.freq_y.lmin - 1e-12);
      EXPECT_LE(std::log10(p.flow), m.freq_y.lmax + 1e-12);
    }
  }
}

// A perception threshold every third of a decade leaves no room in the
// frequency plot: the legend goes under the record plot and the page grows.
TEST(Layout, LegendWithoutRoomGoesUnderTheRecordPlot) {
  PlotData d = lognormal_station(80, 3.0, 0.5);
  int k = 0;
  for (PlotObs& o : d.years) {
    o.threshold_lower = std::pow(10.0, 1.0 + (k % 12) / 3.0);
    ++k;
  }
  const PlotModel m = build_model(d);
  EXPECT_TRUE(m.legend_below);
  EXPECT_GT(m.height, 1000.0);
  EXPECT_GE(m.legend_box.y, m.record.area.bottom() + 30.0);  // under the axis title
  testing::expect_sound_page(m);
  for (const LegendEntry& e : m.legend) {
    EXPECT_GE(e.label.box.x, m.legend_box.x);
    EXPECT_LE(e.label.box.right(), m.legend_box.right() + 1e-9);
    EXPECT_LE(e.label.box.bottom(), m.legend_box.bottom());
  }
}

// The flow axis follows the data and the curve; a limit far beyond them
// is marked at the edge and given in the legend instead of stretching the
// axis; the record plot takes the range of the record.
TEST(Layout, FarLimitsAreClippedAndNoted) {
  PlotData d = historical_table();  // upper limit 387,359.60 at 0.002, curve up to 58,935.55
  for (const auto& [year, q] : {std::pair{1961, 1200.0}, {1962, 2500.0}, {1963, 9000.0}, {1964, 30000.0}}) {
    d.sorted.push_back({year, 0.9 - 0.2 * (year - 1961), q, q, ObsKind::systematic});
    d.years.push_back({year, q, q, 1e-99, 1e99, ObsKind::systematic});
  }
  const PlotModel m = build_model(d);
  // Data and curve: 866.47 to 58,935.55, 1.83 decades; the limits may add a
  // quarter of that (0.458 decades) before the 1-2-5 rounding: at most
  // 168,000, which rounds up to 200,000.
  EXPECT_NEAR(m.freq_y.lmax, std::log10(200000.0), 1e-12);
  EXPECT_NEAR(m.freq_y.lmin, std::log10(500.0), 1e-12);
  ASSERT_EQ(m.freq.clipped.size(), 1u);
  EXPECT_TRUE(m.freq.clipped[0].above);
  EXPECT_EQ(m.freq.clipped[0].aep, 0.002);
  EXPECT_DOUBLE_EQ(m.freq.clipped[0].value, 387359.60);
  EXPECT_NEAR(m.freq.clipped[0].at.x, m.prob.x_of_aep(0.002), 1e-9);
  EXPECT_DOUBLE_EQ(m.freq.clipped[0].at.y, m.freq.area.y);
  std::vector<std::string> labels;
  for (const LegendEntry& e : m.legend) labels.push_back(e.label.text);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Upper limit off the scale, AEP 0.002: 387,360 cfs"),
            labels.end());
  testing::expect_sound_page(m);
  // The record: 1,200 to 30,000 cfs, its own range.
  EXPECT_NEAR(m.record_y.lmin, std::log10(1000.0), 1e-12);
  EXPECT_NEAR(m.record_y.lmax, std::log10(50000.0), 1e-12);
  // Limits close to the curve widen the axis and are not marked.
  const PlotModel plain = build_model(lognormal_station(40));
  EXPECT_TRUE(plain.freq.clipped.empty());
  for (const FreqRow& r : lognormal_station(40).rows) {
    EXPECT_LE(std::log10(r.ci_high), plain.freq_y.lmax + 1e-12);
    EXPECT_GE(std::log10(r.ci_low), plain.freq_y.lmin - 1e-12);
  }
}

// Years without information (gaps in the record) are shaded over the whole
// height of the record plot, and named in the legend.
TEST(Layout, YearsWithoutInformationAreShaded) {
  PlotData d = lognormal_station(30);
  std::erase_if(d.years, [](const PlotObs& o) { return (o.year >= 1911 && o.year <= 1915) || o.year == 1920; });
  const PlotModel m = build_model(d);
  ASSERT_EQ(m.record.shades.size(), 2u);
  const Box& a = m.record.shades[0];
  EXPECT_NEAR(a.x, m.years.x_of(1910.5), 1e-9);
  EXPECT_NEAR(a.right(), m.years.x_of(1915.5), 1e-9);
  EXPECT_DOUBLE_EQ(a.y, m.record.area.y);
  EXPECT_DOUBLE_EQ(a.h, m.record.area.h);
  EXPECT_NEAR(m.record.shades[1].x, m.years.x_of(1919.5), 1e-9);
  EXPECT_NEAR(m.record.shades[1].right(), m.years.x_of(1920.5), 1e-9);
  bool named = false;
  for (const LegendEntry& e : m.legend) named = named || e.item == LegendItem::no_information;
  EXPECT_TRUE(named);
  EXPECT_TRUE(build_model(lognormal_station(30)).record.shades.empty());
}

TEST(Legend, LowOutlierTestThresholdAndCount) {
  const struct {
    LowOutlierTest test;
    int count;
    double threshold;
    const char* note;
    const char* entry;  // "" for no threshold entry
  } cases[] = {
      {LowOutlierTest::multiple_grubbs_beck, 41, 1270.0, "Multiple Grubbs-Beck test: 41 low outliers",
       "Low-outlier threshold: 1,270 cfs"},
      {LowOutlierTest::grubbs_beck, 1, 432.5, "Grubbs-Beck test: 1 low outlier", "Low-outlier threshold: 433 cfs"},
      {LowOutlierTest::fixed, 0, 45.25, "Fixed low-outlier threshold: no low outliers",
       "Low-outlier threshold: 45.2 cfs"},
      {LowOutlierTest::multiple_grubbs_beck, 0, 0.0, "Multiple Grubbs-Beck test: no low outliers", ""},
      {LowOutlierTest::none, 0, 0.0, "No low-outlier test", ""},
  };
  for (const auto& c : cases) {
    PlotData d = lognormal_station(30, 2.0, 0.6);
    d.low_outlier_test = c.test;
    d.low_outliers = c.count;
    d.low_outlier_threshold = c.threshold;
    const PlotModel m = build_model(d);
    std::vector<std::string> notes, entries;
    for (const Text& t : m.legend_notes) notes.push_back(t.text);
    for (const LegendEntry& e : m.legend)
      if (e.item == LegendItem::low_outlier_threshold) entries.push_back(e.label.text);
    EXPECT_NE(std::find(notes.begin(), notes.end(), c.note), notes.end()) << c.note;
    EXPECT_EQ(entries, std::string(c.entry).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.entry});
  }
}

TEST(Layout, MarkersShrinkAndFadeForLongRecords) {
  const PlotModel few = build_model(lognormal_station(5));
  const PlotModel many = build_model(lognormal_station(10000));
  EXPECT_EQ(few.marker_alpha, 1.0);
  EXPECT_LT(many.marker_radius, few.marker_radius / 2.5);
  EXPECT_GE(many.marker_radius, 1.0);
  EXPECT_LT(many.marker_alpha, 0.5);
  EXPECT_EQ(many.freq.markers.size(), 10000u);
  EXPECT_EQ(many.record.markers.size(), 10000u);
  // Year labels of 10,000 years: thinned, at round years.
  ASSERT_GE(many.record.x_labels.size(), 4u);
  for (const Tick& t : many.record.x_ticks) EXPECT_EQ(std::fmod(t.value, 1000.0), 0.0) << t.value;
}

TEST(Curve, PassesThroughTheQuantilesAndIsStraightForALognormalFit) {
  const PlotData d = lognormal_station(30);
  const PlotModel m = build_model(d);
  ASSERT_GE(m.freq.curve.size(), 15u * 10u);
  // The curve of a zero-skew fit is the straight line through the quantiles
  // (the monotone cubic reproduces linear data exactly).
  const double x1 = m.prob.x_of_aep(0.99), y1 = m.freq_y.y_of(d.rows[1].estimate);
  const double x2 = m.prob.x_of_aep(0.01), y2 = m.freq_y.y_of(d.rows[12].estimate);
  for (const Pt& p : m.freq.curve) EXPECT_NEAR(p.y, y1 + (p.x - x1) * (y2 - y1) / (x2 - x1), 1e-7);
  // It spans the quantiles from 0.995 to 0.002, left to right.
  EXPECT_NEAR(m.freq.curve.front().x, m.prob.x_of_aep(0.995), 1e-9);
  EXPECT_NEAR(m.freq.curve.back().x, m.prob.x_of_aep(0.002), 1e-9);
  EXPECT_NEAR(m.freq.curve.back().y, m.freq_y.y_of(d.rows[14].estimate), 1e-9);
  for (std::size_t i = 1; i < m.freq.curve.size(); ++i) EXPECT_GT(m.freq.curve[i].x, m.freq.curve[i - 1].x);
}

// Linear interpolation of a polyline with increasing x at x.
double at(const std::vector<Pt>& line, double x) {
  const auto it = std::lower_bound(line.begin(), line.end(), x, [](const Pt& p, double v) { return p.x < v; });
  if (it == line.begin()) return it->y;
  if (it == line.end()) return line.back().y;
  const Pt& b = *it;
  const Pt& a = *(it - 1);
  return a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
}

TEST(Curve, SkewedCurveGoesThroughEveryQuantileAndRises) {
  const PlotData d = historical_table();
  const PlotModel m = build_model(d);
  for (const FreqRow& r : d.rows)
    EXPECT_NEAR(at(m.freq.curve, m.prob.x_of_aep(r.aep)), m.freq_y.y_of(r.estimate), 1e-6) << r.aep;
  // Rising discharge: page y decreases along the curve.
  for (std::size_t i = 1; i < m.freq.curve.size(); ++i) EXPECT_LE(m.freq.curve[i].y, m.freq.curve[i - 1].y + 1e-12);
}

TEST(Band, ContainsTheCurveAndKeepsFlatLimitsFlat) {
  for (const PlotData& d : {historical_table(), lognormal_station(40)}) {
    const PlotModel m = build_model(d);
    const std::size_t half = m.freq.band.size() / 2;
    ASSERT_EQ(m.freq.band.size(), 2 * half);
    const std::vector<Pt> upper(m.freq.band.begin(), m.freq.band.begin() + static_cast<long>(half));
    std::vector<Pt> lower(m.freq.band.begin() + static_cast<long>(half), m.freq.band.end());
    std::reverse(lower.begin(), lower.end());
    for (const Pt& p : m.freq.curve) {
      EXPECT_LT(at(upper, p.x), p.y) << p.x;  // higher discharge above (smaller page y)
      EXPECT_GT(at(lower, p.x), p.y) << p.x;
    }
    for (const FreqRow& r : d.rows) {
      EXPECT_NEAR(at(upper, m.prob.x_of_aep(r.aep)), m.freq_y.y_of(r.ci_high), 1e-6);
      EXPECT_NEAR(at(lower, m.prob.x_of_aep(r.aep)), m.freq_y.y_of(r.ci_low), 1e-6);
    }
  }
  // The upper limit of the historical table is 1595.42 at 0.995, 0.99 and
  // 0.95: no overshoot between those quantiles.
  const PlotData d = historical_table();
  const PlotModel m = build_model(d);
  const double flat = m.freq_y.y_of(1595.42);
  for (std::size_t i = 0; i < m.freq.band.size() / 2; ++i) {
    const Pt& p = m.freq.band[i];
    if (p.x <= m.prob.x_of_aep(0.95)) {
      EXPECT_NEAR(p.y, flat, 1e-9);
    }
  }
}

TEST(MonotoneCubic, InterpolatesWithoutOvershoot) {
  const MonotoneCubic c({0.0, 1.0, 2.0, 3.0, 4.0}, {0.0, 0.0, 1.0, 1.0, 10.0});
  for (double x : {0.0, 1.0, 2.0, 3.0, 4.0}) EXPECT_EQ(c(x), (x < 2 ? 0.0 : x < 4 ? 1.0 : 10.0));
  double prev = -1.0;
  for (int k = 0; k <= 400; ++k) {
    const double x = k / 100.0, y = c(x);
    EXPECT_GE(y, prev - 1e-15) << x;
    if (x <= 1.0) {
      EXPECT_EQ(y, 0.0) << x;
    }
    if (x >= 2.0 && x <= 3.0) {
      EXPECT_NEAR(y, 1.0, 1e-15) << x;
    }
    prev = y;
  }
  // Hermite cubic on [1, 2] with zero end slopes (flat neighbours): 3t^2 - 2t^3.
  EXPECT_NEAR(c(1.25), 3 * 0.0625 - 2 * 0.015625, 1e-15);
  EXPECT_THROW(MonotoneCubic({0.0}, {1.0}), std::invalid_argument);
  EXPECT_THROW(MonotoneCubic({0.0, 0.0}, {1.0, 2.0}), std::invalid_argument);
}

TEST(Markers, SitAtTheirPlottingPositionsAndFlows) {
  // Five peaks with Weibull positions k/6; deviates of k/6 from mpmath.
  const double z[] = {-0.96742156610170103955, -0.43072729929545749021, 0.0, 0.43072729929545749021,
                      0.96742156610170103955};
  const double flows[] = {800.0, 1200.0, 1500.0, 2600.0, 7000.0};
  PlotData d = lognormal_station(0);
  for (int k = 0; k < 5; ++k) d.sorted.push_back({2000 + k, 1.0 - (k + 1) / 6.0, flows[k], flows[k], ObsKind::systematic});
  d.sorted.push_back({1890, 0.004, 21000.0, 21000.0, ObsKind::historic});
  const PlotModel m = build_model(d);
  ASSERT_EQ(m.freq.markers.size(), 6u);
  const double scale = (m.prob.x1 - m.prob.x0) / (m.prob.z_max - m.prob.z_min);
  for (int k = 0; k < 5; ++k) {
    const Marker& mk = m.freq.markers[static_cast<std::size_t>(k)];
    EXPECT_NEAR(mk.at.x, m.prob.x0 + (z[k] - m.prob.z_min) * scale, 1e-9);
    EXPECT_NEAR(mk.at.y, m.freq_y.y_bottom + (std::log10(flows[k]) - m.freq_y.lmin) / (m.freq_y.lmax - m.freq_y.lmin) *
                                                 (m.freq_y.y_top - m.freq_y.y_bottom),
                1e-9);
    EXPECT_EQ(mk.kind, ObsKind::systematic);
  }
  // z of 0.996 (mpmath): 2.6520698079021958
  EXPECT_NEAR(m.freq.markers[5].at.x, m.prob.x0 + (2.6520698079021958 - m.prob.z_min) * scale, 1e-9);
  EXPECT_EQ(m.freq.markers[5].kind, ObsKind::historic);
}

// A station with a historical period: censored years as bars, a recorded
// threshold over its years, historic floods, a low outlier and a zero flow.
PlotData mixed_station() {
  PlotData d = historical_table();
  for (int y = 1850; y <= 1960; ++y) {
    if (y == 1862) {
      d.years.push_back({y, 41800, 41800, 20000, 1e99, ObsKind::historic});
      d.sorted.push_back({y, 0.006, 41800, 41800, ObsKind::historic});
    } else {
      d.years.push_back({y, 1e-99, 20000, 20000, 1e99, ObsKind::censored});
      d.sorted.push_back({y, 0.95 - (y - 1850) * 0.005, 1e-99, 20000, ObsKind::censored});
    }
  }
  d.years.push_back({1961, 2867, 2867, 1e-99, 1e99, ObsKind::systematic});
  d.sorted.push_back({1961, 0.3, 2867, 2867, ObsKind::systematic});
  d.years.push_back({1962, 3000, 4500, 1e-99, 1e99, ObsKind::interval});
  d.sorted.push_back({1962, 0.25, 3000, 4500, ObsKind::interval});
  d.years.push_back({1963, 120, 120, 1e-99, 1e99, ObsKind::low_outlier});
  d.sorted.push_back({1963, 0.99, 120, 120, ObsKind::low_outlier});
  d.years.push_back({1964, 0.0, 0.0, 1e-99, 1e99, ObsKind::low_outlier});
  d.sorted.push_back({1964, 0.993, 0.0, 0.0, ObsKind::low_outlier});
  d.low_outlier_threshold = 400.0;
  return d;
}

TEST(Observations, BarsThresholdsAndLowOutliers) {
  const PlotData d = mixed_station();
  const PlotModel m = build_model(d);
  // Frequency plot: the observations with a plotting position only, the
  // interval with both caps and markers for the exact peaks; the 110
  // censored years are counted, the zero flow is left out and said so.
  ASSERT_EQ(m.freq.bars.size(), 1u);
  const Bar& b = m.freq.bars[0];
  EXPECT_EQ(b.kind, ObsKind::interval);
  EXPECT_NEAR(b.x, m.prob.x_of_aep(0.25), 1e-9);
  EXPECT_NEAR(b.y_top, m.freq_y.y_of(4500.0), 1e-9);
  EXPECT_NEAR(b.y_bottom, m.freq_y.y_of(3000.0), 1e-9);
  EXPECT_FALSE(b.open_top || b.open_bottom);
  EXPECT_EQ(m.freq.markers.size(), 3u);  // 1862, 1961, 1963
  EXPECT_EQ(m.censored_left_out, 110);
  EXPECT_EQ(m.open_left_out, 0);
  EXPECT_EQ(m.note, "1 zero flow not shown (log scale)");
  std::vector<std::string> notes;
  for (const Text& t : m.legend_notes) notes.push_back(t.text);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "110 censored years, shown in the record plot"), notes.end());
  // Perception threshold 20,000 once across the frequency plot; the
  // low-outlier threshold on both panels.
  ASSERT_EQ(m.freq.thresholds.size(), 1u);
  EXPECT_NEAR(m.freq.thresholds[0].a.y, m.freq_y.y_of(20000.0), 1e-9);
  EXPECT_DOUBLE_EQ(m.freq.thresholds[0].a.x, m.freq.area.x);
  EXPECT_DOUBLE_EQ(m.freq.thresholds[0].b.x, m.freq.area.right());
  ASSERT_EQ(m.freq.low_outlier.size(), 1u);
  EXPECT_NEAR(m.freq.low_outlier[0].a.y, m.freq_y.y_of(400.0), 1e-9);
  ASSERT_EQ(m.record.low_outlier.size(), 1u);
  EXPECT_NEAR(m.record.low_outlier[0].a.y, m.record_y.y_of(400.0), 1e-9);
  // Record plot: the threshold segment covers the years 1850-1960 only.
  ASSERT_EQ(m.record.thresholds.size(), 1u);
  const Segment& s = m.record.thresholds[0];
  EXPECT_NEAR(s.a.x, m.years.x_of(1849.5), 1e-9);
  EXPECT_NEAR(s.b.x, m.years.x_of(1960.5), 1e-9);
  EXPECT_NEAR(s.a.y, m.record_y.y_of(20000.0), 1e-9);
  // Year by year: the historic flood, the systematic peak and the low
  // outlier as markers at their years; the censored years 1850-1861 and
  // 1863-1960 as two spans below 20,000, the interval as a bar.
  std::set<int> marked;
  for (const Marker& mk : m.record.markers)
    for (const PlotObs& o : d.years)
      if (std::abs(m.years.x_of(o.year) - mk.at.x) < 1e-9) marked.insert(o.year);
  EXPECT_EQ(marked, (std::set<int>{1862, 1961, 1963}));
  EXPECT_EQ(m.record.bars.size(), 1u);
  ASSERT_EQ(m.record.spans.size(), 2u);
  EXPECT_NEAR(m.record.spans[0].x, m.years.x_of(1849.5), 1e-9);
  EXPECT_NEAR(m.record.spans[0].right(), m.years.x_of(1861.5), 1e-9);
  EXPECT_NEAR(m.record.spans[1].x, m.years.x_of(1862.5), 1e-9);
  EXPECT_NEAR(m.record.spans[1].right(), m.years.x_of(1960.5), 1e-9);
  for (const Box& b : m.record.spans) {
    EXPECT_NEAR(b.y, m.record_y.y_of(20000.0), 1e-9);
    EXPECT_DOUBLE_EQ(b.bottom(), m.record.area.bottom());
  }
  testing::expect_sound_page(m);
}

// Ranges without a plotting position of their own ("greater than", "less
// than" with no lower bound) stay out of the frequency plot as well.
TEST(Observations, OpenRangesOnlyInTheRecordPlot) {
  PlotData d = lognormal_station(20);
  d.sorted.push_back({1950, 0.95, 1510.0, 1e20, ObsKind::interval});  // greater than 1,510
  d.years.push_back({1950, 1510.0, 1e20, 1e-99, 1e99, ObsKind::interval});
  d.sorted.push_back({1951, 0.5, 1e-99, 900.0, ObsKind::interval});  // below 900, threshold 0
  d.years.push_back({1951, 1e-99, 900.0, 1e-99, 1e99, ObsKind::interval});
  const PlotModel m = build_model(d);
  EXPECT_TRUE(m.freq.bars.empty());
  EXPECT_EQ(m.freq.markers.size(), 20u);
  EXPECT_EQ(m.open_left_out, 2);
  ASSERT_EQ(m.record.bars.size(), 2u);
  EXPECT_TRUE(m.record.bars[0].open_top);
  EXPECT_TRUE(m.record.bars[1].open_bottom);
  std::vector<std::string> notes;
  for (const Text& t : m.legend_notes) notes.push_back(t.text);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "2 open-ended ranges, shown in the record plot"), notes.end());
}

TEST(Legend, NamesWhatThePlotShowsAndNothingElse) {
  auto items = [](const PlotModel& m) {
    std::set<LegendItem> s;
    for (const LegendEntry& e : m.legend) s.insert(e.item);
    return s;
  };
  const PlotModel plain = build_model(lognormal_station(20));
  EXPECT_EQ(items(plain), (std::set<LegendItem>{LegendItem::curve, LegendItem::band, LegendItem::systematic}));
  const PlotModel mixed = build_model(mixed_station());
  EXPECT_EQ(items(mixed),
            (std::set<LegendItem>{LegendItem::curve, LegendItem::band, LegendItem::systematic, LegendItem::historic,
                                  LegendItem::low_outlier, LegendItem::censored, LegendItem::interval,
                                  LegendItem::threshold, LegendItem::low_outlier_threshold}));
  // Entries inside the box, one under the other.
  for (const PlotModel* m : {&plain, &mixed}) {
    std::vector<Text> labels;
    for (const LegendEntry& e : m->legend) {
      labels.push_back(e.label);
      EXPECT_GE(e.label.box.x, m->legend_box.x);
      EXPECT_LE(e.label.box.right(), m->legend_box.right());
      EXPECT_GE(e.label.box.y, m->legend_box.y);
      EXPECT_LE(e.label.box.bottom(), m->legend_box.bottom());
    }
    for (const Text& t : m->legend_notes) EXPECT_LE(t.box.bottom(), m->legend_box.bottom());
    expect_apart(labels);
  }
}

TEST(Title, StationMomentsAndTheSkewUsed) {
  const PlotModel m = build_model(historical_table());
  ASSERT_EQ(m.title.size(), 3u);
  EXPECT_EQ(m.title[0].text, "Example Creek with historical floods (synthetic)");
  EXPECT_EQ(m.title[1].text,
            "Log-Pearson Type III by EMA, log10 moments: mean 3.5286, standard deviation 0.3222, skew 0.803");
  EXPECT_EQ(m.title[2].text, "Skew: station skew");
  {
    PlotData w = historical_table();
    w.skew_used = SkewUsed::weighted;
    w.station_skew = 0.6203;
    w.regional_skew = 0.44;
    w.regional_skew_mse = 0.078;
    EXPECT_EQ(build_model(w).title[2].text, "Skew: weighted, station skew 0.620, regional skew 0.440, MSE 0.078");
    w.skew_used = SkewUsed::regional;
    w.regional_skew_mse = 0.0;
    EXPECT_EQ(build_model(w).title[2].text,
              "Skew: regional skew 0.440, MSE 0 (station skew 0.620, not used)");
  }
  PlotData d = lognormal_station(5);
  d.station = std::string(300, 'W');  // shrinks to the page
  const PlotModel w = build_model(d);
  EXPECT_LE(w.title[0].box.right(), w.width);
  EXPECT_GE(w.title[0].box.x, 0.0);
  EXPECT_EQ(build_model(lognormal_station(5)).title[0].text, "Lognormal Test Creek");
  d.units = "m3/s";
  const PlotModel si = build_model(d);
  EXPECT_EQ(si.freq.titles[2].text, "Annual peak discharge, in m3/s");
}

TEST(Robustness, UnusableValuesAreLeftOut) {
  PlotData d = lognormal_station(10);
  d.rows[3].estimate = NAN;
  d.rows[4].ci_low = -1.0;
  d.rows[5].aep = 1.5;
  d.sorted.push_back({1999, 0.0, 100.0, 100.0, ObsKind::systematic});
  d.sorted.push_back({1998, NAN, 100.0, 100.0, ObsKind::systematic});
  d.sorted.push_back({1997, 0.3, INFINITY, INFINITY, ObsKind::systematic});
  const PlotModel m = build_model(d);
  EXPECT_EQ(m.freq.markers.size(), 10u);
  EXPECT_FALSE(m.freq.curve.empty());
  for (const Pt& p : m.freq.curve) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  for (const Pt& p : m.freq.band) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // Nothing at all: an empty frame with its axes.
  const PlotModel empty = build_model(PlotData{});
  EXPECT_TRUE(empty.freq.curve.empty());
  EXPECT_TRUE(empty.freq.markers.empty());
  EXPECT_FALSE(empty.freq.y_labels.empty());
  EXPECT_FALSE(empty.freq.x_labels.empty());
  EXPECT_TRUE(empty.record.x_labels.empty());
  EXPECT_TRUE(empty.record.markers.empty());
}

TEST(FlowLabel, ThousandsSeparatorsAndSmallValues) {
  const struct {
    double q;
    const char* text;
  } cases[] = {{1, "1"},         {2, "2"},           {500, "500"},         {1000, "1,000"},   {20000, "20,000"},
               {500000, "500,000"}, {1e6, "1,000,000"}, {5e7, "50,000,000"}, {1e8, "1e8"},     {2e12, "2e12"},
               {0.5, "0.5"},     {0.01, "0.01"},     {0.002, "0.002"},     {1e-4, "1e-4"},  {5e-5, "5e-5"}};
  for (const auto& c : cases) EXPECT_EQ(flow_label(c.q), c.text) << c.q;
}

}  // namespace
}  // namespace morvelan::plot
