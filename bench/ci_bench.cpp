// In-process timing of the confidence limits of a station (fit_limits: the
// fifteen quantiles, their limits and variances, after the moment fits) on
// deterministic synthetic stations of 60-100 systematic peaks whose log skew
// runs from -0.6 to 0.6, half of them weighted with a regional skew. The
// stations whose fitted skew lies in the band around zero interpolate their
// limits between two sets of moments and cost about twice the others; they
// are timed apart. Prints one line per figure; bench/run builds and runs it.
//
//   ci-bench [--quick]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "support/computation.h"
#include "synthetic_peaks.h"

namespace morvelan {
namespace {

constexpr int kStations = 40;

struct Station {
  ObservationSet obs;
  FitOptions opt;
  FitResults fitted;    // the whole fit, once
  ThresholdGroups groups;  // of the screened record
  bool band = false;
};

Station station(int k) {
  Station s;
  const int n = 60 + (k * 17) % 41;
  const double g = -0.6 + 1.2 * k / (kStations - 1);
  for (double y : bench::synthetic_log_peaks(n, 1000u + static_cast<unsigned>(k), g)) {
    s.obs.ql.push_back(y);
    s.obs.qu.push_back(y);
    s.obs.tl.push_back(0.0);
    s.obs.tu.push_back(20.0);
    s.obs.wy.push_back(s.obs.n());
    s.obs.q_type.push_back(ObservationType::systematic);
  }
  if (k % 2 == 0) {
    s.opt.genskew = -0.1;
    s.opt.skewmse = 0.3025;
  } else {
    s.opt.skew_use = RegionalSkewUse::none;
  }
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace
}  // namespace morvelan

int main(int argc, char** argv) {
  using namespace morvelan;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int loops = quick ? 5 : 40;
  std::vector<Station> stations;
  double whole = 0.0;
  for (int k = 0; k < kStations; ++k) {
    Station s = station(k);
    std::ostringstream out;
    Computation ctx{&out};
    double best = 1e30;
    for (int rep = 0; rep < 3; ++rep) {
      const auto t0 = std::chrono::steady_clock::now();
      s.fitted = emafit(ctx, s.obs, s.opt);
      best = std::min(best, seconds_since(t0));
    }
    whole += best;
    group_thresholds(ctx, static_cast<int>(s.fitted.tl.size()), s.fitted.tl, s.fitted.tu, s.groups);
    s.band = !(std::fabs(s.fitted.final_fit.skew) > kCiSkewBand);
    stations.push_back(std::move(s));
  }
  // Best of `loops` per station, so that the figure is the station's cost
  // and not the machine's noise.
  double all = 0.0, band = 0.0, other = 0.0;
  int nband = 0;
  for (Station& s : stations) {
    double best = 1e30;
    for (int rep = 0; rep < loops; ++rep) {
      std::ostringstream out;
      Computation ctx{&out};
      FitResults r = s.fitted;
      ThresholdGroups groups = s.groups;
      const auto t0 = std::chrono::steady_clock::now();
      fit_limits(ctx, s.opt, groups, r);
      best = std::min(best, seconds_since(t0));
      // A broken build shows here: the limits are those of the whole fit.
      if (r.ci_low != s.fitted.ci_low || r.ci_high != s.fitted.ci_high || r.yp != s.fitted.yp) {
        std::printf("confidence limits: fit_limits differs from the whole fit\n");
        return 1;
      }
    }
    all += best;
    (s.band ? band : other) += best;
    nband += s.band;
  }
  const int nother = kStations - nband;
  std::printf("confidence limits per station (%d stations of 60-100 peaks, best of %d): %.0f us on average, "
              "%.0f us in the zero-skew band (%d stations), %.0f us outside it (%d); %.0f %% of the whole fit\n",
              kStations, loops, all / kStations * 1e6, nband ? band / nband * 1e6 : 0.0, nband,
              nother ? other / nother * 1e6 : 0.0, nother, 100.0 * all / whole);
  return 0;
}
