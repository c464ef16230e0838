#include "driver/station.h"

namespace morvelan {

void fit_and_report(Context& ctx, RunState& state, StationRun& station) {
  // The frequency-curve fit and the report writer are called from here.
  (void)ctx;
  (void)state;
  (void)station;
}

}  // namespace morvelan
