#include "output/plot_output.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "output/notes.h"
#include "support/text.h"

namespace morvelan {

plot::PlotData plot_data(const StationResult& r) {
  using plot::ObsKind;
  const ObservationSet& obs = r.observations;
  const FitResults& fit = r.fit;
  const std::size_t nu = static_cast<std::size_t>(obs.n());
  auto p10 = [](double l) { return std::pow(10.0, l); };

  plot::PlotData d;
  d.station = std::string(rtrim(r.spec.station));
  d.mean = fit.final_fit.mean;
  d.sd = std::sqrt(fit.final_fit.variance);
  d.skew = fit.final_fit.skew;
  for (std::size_t i = 0; i < plot::kPlotRows; ++i) {
    const FrequencyRow& row = r.frequency[i];
    d.rows[i] = {row.aep, row.estimate, row.ci_low, row.ci_high};
  }
  // A threshold below 1e-90 (a FIXE bound near zero) is not drawn.
  const std::optional<double>& gbcrit = fit.low_outliers.gbcrit;
  if (gbcrit && *gbcrit > -90.0) d.low_outlier_threshold = p10(*gbcrit);
  d.low_outlier_test = fit.low_outliers.method;
  d.low_outliers = fit.low_outliers.nlow;
  if (r.requested) {
    d.requested_confidence = r.requested->confidence;
    for (const RequestedRow& q : r.requested->rows) d.requested.push_back({q.aep, q.estimate, q.ci_low, q.ci_high});
  }
  // Sen's line and the change year where their tests find them at the level
  // of the note on standard error.
  if (r.trend) {
    const TrendResult& t = *r.trend;
    if (t.mann_kendall.p_value < kTrendNoteLevel)
      d.trend = plot::PlotData::TrendLine{t.sen_slope, t.sen_intercept, t.first_year, t.last_year,
                                          t.mann_kendall.p_value};
    if (t.pettitt.p_value < kTrendNoteLevel) d.change = plot::PlotData::ChangePoint{t.pettitt.year, t.pettitt.p_value};
  }
  // The skew of the final fit: the station's (the regional value carries
  // no weight), weighted with the regional skew by their MSEs, or the
  // regional skew (imposed, with or without its MSE).
  d.station_skew = fit.at_site.skew;
  switch (r.spec.skew_option) {
    case WeightOption::station: d.skew_used = plot::SkewUsed::station; break;
    case WeightOption::weighted:
    case WeightOption::other: d.skew_used = plot::SkewUsed::weighted; break;
    case WeightOption::generalized:
    case WeightOption::general_var: d.skew_used = plot::SkewUsed::regional; break;
  }
  if (d.skew_used != plot::SkewUsed::station) {
    d.regional_skew = r.spec.genskew;
    d.regional_skew_mse = std::abs(r.skew_mse_employed);
  }

  std::vector<std::size_t> low;  // indices of the low outliers
  for (std::size_t i = 0; i < nu && i < r.plotting_positions.size(); ++i) {
    const bool point_in = obs.ql[i] == obs.qu[i];
    const bool recoded = fit.qu[i] != obs.qu[i];
    plot::PlotObs o;
    o.year = obs.wy[i];
    o.threshold_lower = p10(obs.tl[i]);
    o.threshold_upper = p10(obs.tu[i]);
    plot::PlotPoint p;
    p.year = obs.wy[i];
    p.aep = 1.0 - r.plotting_positions[i];
    if (recoded && point_in) {
      o.kind = p.kind = ObsKind::low_outlier;
      o.lower = o.upper = p.flow = p.upper = p10(obs.ql[i]);
      low.push_back(i);
    } else if (recoded) {
      // A range the screening recoded (below the low-outlier threshold):
      // censored, drawn over its recorded bounds.
      o.kind = p.kind = ObsKind::censored;
      o.lower = p.flow = p10(obs.ql[i]);
      o.upper = p.upper = p10(obs.qu[i]);
    } else if (fit.ql[i] == fit.qu[i]) {
      o.kind = p.kind = obs.q_type[i] == ObservationType::historic ? ObsKind::historic : ObsKind::systematic;
      o.lower = o.upper = p.flow = p.upper = p10(fit.ql[i]);
    } else {
      o.kind = p.kind = (obs.q_type[i] == ObservationType::censored || fit.ql[i] < obs.tl[i])
                            ? ObsKind::censored
                            : ObsKind::interval;
      o.lower = p.flow = p10(fit.ql[i]);
      o.upper = p.upper = p10(fit.qu[i]);
    }
    d.years.push_back(o);
    d.sorted.push_back(p);
  }
  std::vector<double> pos;
  for (const std::size_t i : low) pos.push_back(d.sorted[i].aep);
  std::sort(pos.begin(), pos.end(), [](double a, double b) { return a > b; });
  std::vector<std::size_t> by_flow = low;
  std::stable_sort(by_flow.begin(), by_flow.end(),
                   [&](std::size_t a, std::size_t b) { return d.sorted[a].flow < d.sorted[b].flow; });
  for (std::size_t k = 0; k < by_flow.size(); ++k) d.sorted[by_flow[k]].aep = pos[k];
  return d;
}

}  // namespace morvelan
