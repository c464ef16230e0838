// Checks of a plot model shared by the plot and output tests: the legend
// clear of everything the frequency plot draws, the axes holding what is
// drawn, no censored year in the frequency plot. The geometry is computed
// here from the drawn primitives (exact segment-rectangle tests), not by
// the model's own placement code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/model.h"

namespace morvelan::plot::testing {

// Whether the segment a-b, widened by `half` on each side, meets the box
// (Liang-Barsky clipping of the segment to the widened box).
inline bool segment_meets(Pt a, Pt b, double half, const Box& box) {
  const double x0 = box.x - half, x1 = box.right() + half, y0 = box.y - half, y1 = box.bottom() + half;
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
    } else {
      const double t = q[i] / p[i];
      if (p[i] < 0.0)
        t0 = std::max(t0, t);
      else
        t1 = std::min(t1, t);
    }
  }
  return t0 <= t1;
}

inline bool strictly_overlap(const Box& a, const Box& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// The legend box meets no marker (its full extent: a triangle reaches
// 1.35 r from its centre), bar (with its caps), threshold, low-outlier or
// further line, the curve or a clip mark of the frequency plot; a legend
// under the record plot lies outside both plot areas and on the page.
inline void expect_legend_clear(const PlotModel& m) {
  const Box& L = m.legend_box;
  if (m.legend.empty() && m.legend_notes.empty()) return;
  EXPECT_GE(L.x, 0.0);
  EXPECT_LE(L.right(), m.width);
  EXPECT_LE(L.bottom(), m.height);
  if (m.legend_below) {
    EXPECT_FALSE(strictly_overlap(L, m.freq.area));
    EXPECT_FALSE(strictly_overlap(L, m.record.area));
    EXPECT_GE(L.y, m.record.area.bottom());
    return;
  }
  const Panel& f = m.freq;
  EXPECT_GE(L.x, f.area.x);
  EXPECT_LE(L.right(), f.area.right());
  EXPECT_GE(L.y, f.area.y);
  EXPECT_LE(L.bottom(), f.area.bottom());
  const double r = m.marker_radius;
  for (const Marker& mk : f.markers) {
    const double s = 1.35 * r;
    EXPECT_FALSE(strictly_overlap(L, {mk.at.x - s, mk.at.y - s, 2 * s, 2 * s}))
        << "marker at " << mk.at.x << "," << mk.at.y;
  }
  for (const Bar& b : f.bars)
    EXPECT_FALSE(strictly_overlap(L, {b.x - 0.7 * r, b.y_top, 1.4 * r, b.y_bottom - b.y_top})) << "bar at " << b.x;
  for (const auto* segs : {&f.thresholds, &f.low_outlier})
    for (const Segment& s : *segs) EXPECT_FALSE(segment_meets(s.a, s.b, 0.7, L)) << "line at y " << s.a.y;
  for (const Line& l : f.extra_lines)
    for (std::size_t i = 0; i + 1 < l.points.size(); ++i)
      EXPECT_FALSE(segment_meets(l.points[i], l.points[i + 1], 0.5 * l.width, L));
  for (std::size_t i = 0; i + 1 < f.curve.size(); ++i)
    EXPECT_FALSE(segment_meets(f.curve[i], f.curve[i + 1], 0.9, L)) << "curve at x " << f.curve[i].x;
  for (const ClipMark& c : f.clipped) EXPECT_FALSE(strictly_overlap(L, {c.at.x - 4, c.at.y - 8, 8, 16}));
}

// Every marker, bar end and curve point lies in its plot area.
inline void expect_drawn_inside(const PlotModel& m) {
  auto inside = [](const Box& a, Pt p) {
    return p.x >= a.x - 1e-9 && p.x <= a.right() + 1e-9 && p.y >= a.y - 1e-9 && p.y <= a.bottom() + 1e-9;
  };
  for (const Panel* p : {&m.freq, &m.record}) {
    for (const Marker& mk : p->markers) EXPECT_TRUE(inside(p->area, mk.at)) << mk.at.x << "," << mk.at.y;
    for (const Bar& b : p->bars) {
      EXPECT_TRUE(inside(p->area, {b.x, b.y_top})) << b.x;
      EXPECT_TRUE(inside(p->area, {b.x, b.y_bottom})) << b.x;
    }
  }
  for (const Pt& c : m.freq.curve) EXPECT_TRUE(inside(m.freq.area, c)) << c.x << "," << c.y;
  // A bar in the frequency plot has both bounds on the axis: nothing open.
  for (const Bar& b : m.freq.bars) EXPECT_FALSE(b.open_top || b.open_bottom) << b.x;
}

inline void expect_no_censored_in_frequency_plot(const PlotModel& m) {
  for (const Bar& b : m.freq.bars) EXPECT_NE(b.kind, ObsKind::censored) << "censored bar at " << b.x;
  for (const Marker& mk : m.freq.markers) EXPECT_NE(mk.kind, ObsKind::censored);
}

inline void expect_sound_page(const PlotModel& m) {
  expect_legend_clear(m);
  expect_drawn_inside(m);
  expect_no_censored_in_frequency_plot(m);
}

}  // namespace morvelan::plot::testing
