// The trend marks of the record plot (Sen's line over the tested years, the
// change year as a dashed line with its label) and the requested rows of
// the frequency plot (estimate and limits, the axis widened to hold them,
// ticks beyond the fixed ones): positions from the axes' own mappings of
// the data, the legend naming them and clear of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/model.h"
#include "plot/plot_checks.h"
#include "plot/plot_test_data.h"

namespace morvelan::plot {
namespace {

using testing::lognormal_station;

std::vector<const Line*> lines_of(const Panel& p, Ink ink, LineStyle style) {
  std::vector<const Line*> out;
  for (const Line& l : p.extra_lines)
    if (l.ink == ink && l.style == style) out.push_back(&l);
  return out;
}

const LegendEntry* entry(const PlotModel& m, LegendItem item) {
  for (const LegendEntry& e : m.legend)
    if (e.item == item) return &e;
  return nullptr;
}

TEST(TrendMarks, SensLineAndChangeYearInTheRecordPlot) {
  PlotData d = lognormal_station(60);  // years 1901-1960, flows about 1,000
  d.trend = PlotData::TrendLine{5.0, 1000.0 - 5.0 * 1930.0, 1905, 1958, 0.012};
  d.change = PlotData::ChangePoint{1930, 0.0004};
  const PlotModel m = build_model(d);
  testing::expect_sound_page(m);
  const Panel& r = m.record;

  const auto sen = lines_of(r, Ink::trend, LineStyle::solid);
  ASSERT_EQ(sen.size(), 1u);
  const std::vector<Pt>& pts = sen[0]->points;
  ASSERT_GE(pts.size(), 2u);
  EXPECT_NEAR(pts.front().x, m.years.x_of(1905.0), 1e-9);
  EXPECT_NEAR(pts.back().x, m.years.x_of(1958.0), 1e-9);
  for (const Pt& p : pts) {
    const YearAxis& ax = m.years;
    const double year = ax.y_min + (p.x - ax.x0) / (ax.x1 - ax.x0) * (ax.y_max - ax.y_min);
    EXPECT_NEAR(p.y, m.record_y.y_of(1000.0 + 5.0 * (year - 1930.0)), 1e-6) << year;
  }

  const auto change = lines_of(r, Ink::trend, LineStyle::dashed);
  ASSERT_EQ(change.size(), 1u);
  ASSERT_EQ(change[0]->points.size(), 2u);
  for (const Pt& p : change[0]->points) EXPECT_NEAR(p.x, m.years.x_of(1930.5), 1e-9);
  EXPECT_EQ(change[0]->points[0].y, r.area.y);
  EXPECT_EQ(change[0]->points[1].y, r.area.bottom());
  ASSERT_EQ(r.extra_texts.size(), 1u);
  const Text& label = r.extra_texts[0];
  EXPECT_EQ(label.text, "change after 1930");
  const double s = 1.35 * m.marker_radius;
  for (const Marker& mk : r.markers)
    EXPECT_FALSE(testing::strictly_overlap(label.box, {mk.at.x - s, mk.at.y - s, 2 * s, 2 * s}));
  EXPECT_GE(label.box.x, r.area.x);
  EXPECT_LE(label.box.right(), r.area.right());

  const LegendEntry* t = entry(m, LegendItem::trend_line);
  const LegendEntry* c = entry(m, LegendItem::change_year);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(t->label.text, "Sen's slope 5 cfs per year (Mann-Kendall p = 0.012)");
  EXPECT_EQ(c->label.text, "Change point after water year 1930 (Pettitt p = 0.0004)");

  // Without them: nothing of either.
  const PlotModel plain = build_model(lognormal_station(60));
  EXPECT_TRUE(plain.record.extra_lines.empty());
  EXPECT_TRUE(plain.record.extra_texts.empty());
  EXPECT_EQ(entry(plain, LegendItem::trend_line), nullptr);
  EXPECT_EQ(entry(plain, LegendItem::change_year), nullptr);
}

// A falling line that reaches zero within the record is drawn only where
// its flows are on the axis.
TEST(TrendMarks, SensLineStopsWhereItsFlowsLeaveTheAxis) {
  PlotData d = lognormal_station(60);
  d.trend = PlotData::TrendLine{-40.0, 40.0 * 1950.0, 1901, 1960, 0.001};  // zero at 1950
  const PlotModel m = build_model(d);
  const auto sen = lines_of(m.record, Ink::trend, LineStyle::solid);
  ASSERT_EQ(sen.size(), 1u);
  for (const Pt& p : sen[0]->points) {
    EXPECT_LT(p.x, m.years.x_of(1950.0));
    EXPECT_GE(p.y, m.record.area.y - 1e-9);
    EXPECT_LE(p.y, m.record.area.bottom() + 1e-9);
  }
}

TEST(RequestedRows, DrawnWithTheirLimitsOnAWidenedAxis) {
  PlotData d = lognormal_station(40);  // log10 mean 3, sd 0.25
  const double z4 = axis_normal_quantile(1.0 - 0.0001);
  const double est = std::pow(10.0, 3.0 + 0.25 * z4);
  d.requested = {{0.0001, est, est / 1.6, est * 2.2}, {0.015, 1800.0, 1500.0, 2300.0}};
  d.requested_confidence = 0.9;
  const PlotModel m = build_model(d);
  testing::expect_sound_page(m);
  const Panel& f = m.freq;
  EXPECT_GT(m.prob.z_max, z4);  // the axis reaches AEP 0.0001
  const auto tick = std::find_if(f.x_ticks.begin(), f.x_ticks.end(), [](const Tick& t) { return t.value == 0.0001; });
  ASSERT_NE(tick, f.x_ticks.end());
  EXPECT_NEAR(tick->pos, m.prob.x_of_aep(0.0001), 1e-9);
  EXPECT_LE(tick->pos, f.area.right());
  EXPECT_GE(m.freq_y.lmax, std::log10(est * 2.2) - 1e-12);  // the limit widens the axis (a factor 2.2 < room)

  for (const FreqRow& q : d.requested) {
    SCOPED_TRACE(q.aep);
    const double x = m.prob.x_of_aep(q.aep);
    const double y = m.freq_y.y_of(q.estimate);
    bool diamond = false, bar = false;
    for (const Line* l : lines_of(f, Ink::requested, LineStyle::solid)) {
      const auto& p = l->points;
      if (p.size() == 5 && std::abs(p[0].x - x) < 1e-9 && std::abs(p[1].y - y) < 1e-9) diamond = true;
      if (p.size() == 2 && p[0].x == x && p[1].x == x) {
        EXPECT_NEAR(p[0].y, m.freq_y.y_of(q.ci_low), 1e-9);
        EXPECT_NEAR(p[1].y, m.freq_y.y_of(q.ci_high), 1e-9);
        bar = true;
      }
    }
    EXPECT_TRUE(diamond);
    EXPECT_TRUE(bar);
  }
  const LegendEntry* e = entry(m, LegendItem::requested);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->label.text, "Requested AEP: estimate and 90 % confidence limits");
  EXPECT_EQ(entry(build_model(lognormal_station(40)), LegendItem::requested), nullptr);
}

// A requested limit far beyond the axis: the bar ends at the edge without a
// cap, the edge carries a mark and the legend its value.
TEST(RequestedRows, FarLimitMarkedAtTheEdge) {
  PlotData d = lognormal_station(40);
  d.requested = {{0.001, 4000.0, 2500.0, 4.0e7}};
  d.requested_confidence = 0.99;
  const PlotModel m = build_model(d);
  testing::expect_sound_page(m);
  const Panel& f = m.freq;
  EXPECT_LT(m.freq_y.lmax, std::log10(4.0e7));
  const double x = m.prob.x_of_aep(0.001);
  const auto mark = std::find_if(f.clipped.begin(), f.clipped.end(), [&](const ClipMark& c) { return c.at.x == x; });
  ASSERT_NE(mark, f.clipped.end());
  EXPECT_TRUE(mark->above);
  EXPECT_EQ(mark->at.y, f.area.y);
  std::size_t caps = 0;
  for (const Line* l : lines_of(f, Ink::requested, LineStyle::solid)) {
    if (l->points.size() != 2) continue;
    if (l->points[0].x == x) EXPECT_EQ(l->points[1].y, f.area.y);  // the bar, up to the edge
    else ++caps;
  }
  EXPECT_EQ(caps, 1u);  // only the lower limit has its cap
  const LegendEntry* e = entry(m, LegendItem::limit_above);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->label.text, "Requested 99 % upper limit off the scale, AEP 0.001: 40,000,000 cfs");
}

}  // namespace
}  // namespace morvelan::plot
