// Developer program: draws the frequency plot of a station with the current
// driver routines (readers, observations, fit, plotting positions), for the
// pictures in docs/plots/. Not part of the test suite.
//
//   plot-examples SPEC OUTPUT.{png,svg,pdf}
//
// Run it in the directory of the specification file (its data-file name is
// relative to the working directory); a CSV YES line creates the CSV file
// there, as the program does.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/peak_data.h"
#include "driver/station.h"
#include "driver/station_spec.h"
#include "driver/utilityfuncs.h"
#include "ema/fit/fit.h"
#include "plot/plot.h"
#include "plotpos/plotpos.h"

namespace {

using morvelan::plot::ObsKind;

// The plot input of a fitted station. All that the plot needs is taken from
// the observations as read (kinds, recorded peaks, perception thresholds),
// the screened observations and moments of the fit, the screening results
// and the Hirsch/Stedinger plotting positions of the screened observations.
//  - Low outliers: observations whose screened upper bound differs from the
//    recorded one (the screening recoded them to [0, threshold]); drawn at
//    their recorded peak. Their plotting positions are the censored
//    positions the screening gave them, handed out in order of the recorded
//    peaks, so that the markers rise with the flows.
//  - Other ranges (censored years, intervals) are bars over the screened
//    range at their plotting positions.
//  - Perception thresholds are the recorded ones; the low-outlier threshold
//    is the screening's critical value.
morvelan::plot::PlotData plot_data_of(morvelan::Context& ctx, const morvelan::StationRun& st,
                                      const morvelan::LowOutlierState& lo) {
  using morvelan::plot::PlotData;
  using morvelan::plot::PlotObs;
  using morvelan::plot::PlotPoint;
  const auto& obs = st.obs;
  const auto& fit = st.fit;
  const int n = obs.n();
  const std::size_t nu = static_cast<std::size_t>(n);
  auto p10 = [](double l) { return std::pow(10.0, l); };

  PlotData d;
  d.station = std::string(morvelan::rtrim(st.spec.station));
  d.mean = fit.moments[0].mean;
  d.sd = std::sqrt(fit.moments[0].variance);
  d.skew = fit.moments[0].skew;
  for (std::size_t i = 0; i < morvelan::plot::kPlotRows; ++i)
    d.rows[i] = {1.0 - fit.pq[i], p10(fit.yp[i]), p10(fit.ci_low[i]), p10(fit.ci_high[i])};
  if (lo.gbcrit > -90.0) d.low_outlier_threshold = p10(lo.gbcrit);

  std::vector<double> ppall(nu, 0.0);
  morvelan::ppfit(ctx, n, fit.ql, fit.tl, ppall);

  std::vector<std::size_t> low;  // indices of the low outliers
  for (std::size_t i = 0; i < nu; ++i) {
    const bool point_in = obs.ql[i] == obs.qu[i];
    const bool recoded = fit.qu[i] != obs.qu[i];
    const std::string type(morvelan::rtrim(obs.q_type[i]));
    PlotObs o;
    o.year = obs.wy[i];
    o.threshold_lower = p10(obs.tl[i]);
    o.threshold_upper = p10(obs.tu[i]);
    PlotPoint p;
    p.year = obs.wy[i];
    p.aep = 1.0 - ppall[i];
    if (recoded && point_in) {
      o.kind = p.kind = ObsKind::low_outlier;
      o.lower = o.upper = p.flow = p.upper = p10(obs.ql[i]);
      low.push_back(i);
    } else if (fit.ql[i] == fit.qu[i]) {
      o.kind = p.kind = type == "Hist" ? ObsKind::historic : ObsKind::systematic;
      o.lower = o.upper = p.flow = p.upper = p10(fit.ql[i]);
    } else {
      o.kind = p.kind = (type == "Cens" || fit.ql[i] < obs.tl[i]) ? ObsKind::censored : ObsKind::interval;
      o.lower = p.flow = p10(fit.ql[i]);
      o.upper = p.upper = p10(fit.qu[i]);
    }
    d.years.push_back(o);
    d.sorted.push_back(p);
  }
  // Low outliers: their positions in order of the recorded peaks.
  std::vector<double> pos;
  for (const std::size_t i : low) pos.push_back(d.sorted[i].aep);
  std::sort(pos.begin(), pos.end(), [](double a, double b) { return a > b; });
  std::vector<std::size_t> by_flow = low;
  std::stable_sort(by_flow.begin(), by_flow.end(),
                   [&](std::size_t a, std::size_t b) { return d.sorted[a].flow < d.sorted[b].flow; });
  for (std::size_t k = 0; k < by_flow.size(); ++k) d.sorted[by_flow[k]].aep = pos[k];
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvelan;
  if (argc != 3) {
    std::cerr << "usage: plot-examples SPEC OUTPUT.{png,svg,pdf}\n";
    return 2;
  }
  const std::string spec_path = argv[1], out_path = argv[2];
  std::vector<plot::Format> formats;
  const std::string ext = out_path.substr(out_path.find_last_of('.') + 1);
  if (const std::string err = plot::parse_formats(ext, formats); !err.empty()) {
    std::cerr << err << '\n';
    return 2;
  }
  std::ostringstream console;
  std::istringstream no_input;
  Context ctx(console, no_input);
  try {
    RunState state;
    StationRun st;
    st.spec_name = pad_text(spec_path, kNameWidth);
    std::ifstream spec_in(spec_path);
    if (!spec_in) {
      std::cerr << "cannot open " << spec_path << '\n';
      return 1;
    }
    st.spec.data_file = pad_text("", kNameWidth);
    reset_station_spec(st.spec, state.lowout, state.skew_methods);
    read_spec_file(ctx, spec_in, st.spec_name, st.spec, state.lowout, state.skew_methods, state.csv);
    derive_spec_values(ctx, st.spec_name, st.spec, state.lowout, state.skew_methods);
    const std::string data_path(rtrim(st.spec.data_file));
    std::ifstream data_in(data_path);
    if (!data_in) {
      std::cerr << "cannot open " << data_path << '\n';
      return 1;
    }
    read_data_file(ctx, data_in, data_path, st.records);
    std::ostringstream notices;
    build_observations(ctx, st.spec, st.records, notices, st.obs, st.counts);
    const ObservationSet& o = st.obs;
    const StationSpec& s = st.spec;
    emafit(ctx, state.lowout, state.skew_methods, o.n(), o.ql, o.qu, o.tl, o.tu, o.q_type, s.gensd, s.sdmse,
           s.genskew, s.skewmse, state.lowout.gbtype, s.lothresh_log, st.fit);
    const plot::PlotData data = plot_data_of(ctx, st, state.lowout);
    if (const std::string err = plot::write_plot(data, formats.front(), out_path); !err.empty()) {
      std::cerr << err << '\n';
      return 1;
    }
  } catch (const RunStop& stop) {
    std::cerr << console.str() << "stopped: " << stop.what() << '\n';
    return 1;
  }
  return 0;
}
