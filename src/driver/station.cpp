/*
 * Fits one station whose observations are already built, then writes its report; the fit must come
 * first because the report reads the results in station.fit.
 */
#include "driver/station.h"

#include "driver/report.h"
#include "ema/fit/fit.h"

namespace morvelan {

void fit_and_report(Context& ctx, RunState& state, StationRun& station) {
  const ObservationSet& o = station.obs;
  const StationSpec& s = station.spec;
  emafit(ctx, state.lowout, state.skew_methods, o.n(), o.ql, o.qu, o.tl, o.tu, o.q_type, s.gensd, s.sdmse,
         s.genskew, s.skewmse, state.lowout.gbtype, s.lothresh_log, station.fit);
  write_report(ctx, state, station, station.fit);
}

}  // namespace morvelan
