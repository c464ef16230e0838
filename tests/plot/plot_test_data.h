// Plot inputs shared by the plot tests.
#pragma once

#include <cmath>
#include <string>

#include "plot/model.h"
#include "plot/plot.h"

namespace morvelan::plot::testing {

// The fifteen exceedance probabilities of the frequency table.
inline constexpr double kAeps[kPlotRows] = {0.995, 0.99, 0.95, 0.9,  0.8,  0.6667, 0.5,  0.4292,
                                            0.2,   0.1,  0.04, 0.02, 0.01, 0.005,  0.002};

// A lognormal station (log10 mean m, standard deviation s, skew 0): the
// quantiles lie on a straight line in (normal deviate, log10 Q); the limits
// widen quadratically away from the median. n systematic peaks at their
// Weibull positions k / (n + 1), scattered about the line.
inline PlotData lognormal_station(int n, double m = 3.0, double s = 0.25) {
  PlotData d;
  d.station = "  Lognormal Test Creek  ";
  d.mean = m;
  d.sd = s;
  d.skew = 0.0;
  for (std::size_t i = 0; i < kPlotRows; ++i) {
    const double z = axis_normal_quantile(1.0 - kAeps[i]);
    const double w = 0.05 + 0.03 * z * z;
    d.rows[i] = {kAeps[i], std::pow(10.0, m + s * z), std::pow(10.0, m + s * z - w), std::pow(10.0, m + s * z + w)};
  }
  for (int k = 1; k <= n; ++k) {
    const double pp = static_cast<double>(k) / (n + 1);
    const double q = std::pow(10.0, m + s * axis_normal_quantile(pp) + 0.04 * std::sin(7.0 * k));
    d.sorted.push_back({1900 + k, 1.0 - pp, q, q, ObsKind::systematic});
    d.years.push_back({1900 + k, q, q, 1e-99, 1e99, ObsKind::systematic});
  }
  return d;
}

// The frequency table of the historical example station as its reviewed
// report prints it (tests/e2e/reference/historical/historical.out): a
// skewed curve with an asymmetric band, flat upper limits at the left end.
inline PlotData historical_table() {
  PlotData d;
  d.station = "Example Creek with historical floods (synthetic)";
  d.mean = 3.528584;
  d.sd = 0.322221;
  d.skew = 0.803373;
  const double t[kPlotRows][3] = {
      {866.47, 540.83, 1595.42},     {935.55, 627.69, 1595.42},     {1206.55, 919.69, 1595.42},
      {1422.83, 1118.90, 1708.02},   {1789.60, 1475.13, 2211.36},   {2287.18, 1861.05, 2845.48},
      {3061.10, 2338.48, 3820.36},   {3490.76, 2607.72, 4372.09},   {6022.22, 4463.17, 7735.65},
      {9104.01, 6818.60, 12207.55},  {14828.19, 10657.31, 23169.72}, {20868.06, 14292.20, 41284.12},
      {28897.08, 18685.98, 81128.91}, {39526.45, 23933.41, 175651.95}, {58935.55, 32449.56, 387359.60}};
  for (std::size_t i = 0; i < kPlotRows; ++i) d.rows[i] = {kAeps[i], t[i][0], t[i][1], t[i][2]};
  return d;
}

}  // namespace morvelan::plot::testing
