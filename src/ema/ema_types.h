// Records shared between the estimation subsystem, the screening, the run
// driver and the report.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "p3/p3types.h"

namespace morvelan {

// Four-character method codes that select the MSE of the at-site skew.
struct SkewMseMethods {
  std::string active = "ADJE";       // the code mseg_all reads
  std::string standard = "ADJE";     // stays "ADJE"
  std::string site_method = "ADJE";  // the station's at-site skew method
};

// Distinct (lower, upper) perception-threshold pairs, log10, in order of
// first occurrence; n2[g] counts the observations of group g and n2[nt]
// holds the total. At most 99 groups.
struct ThresholdGroups {
  static constexpr int kCapacity = 100;
  int nt = 0;
  std::array<double, kCapacity> n2{};
  std::array<double, kCapacity> tl2{};
  std::array<double, kCapacity> tu2{};
};

// The observation set handed to the fit: parallel arrays, log10 flows,
// index 0..n-1. q_type holds "Syst", "Hist" or "Cens".
struct ObservationSet {
  std::vector<double> ql, qu, tl, tu;
  std::vector<int> wy;
  std::vector<std::string> q_type;
  int n() const { return static_cast<int>(ql.size()); }
};

inline constexpr int kNumProbabilities = 15;

// Everything the fit hands back for one station.
struct FitResults {
  // 0: final fit (station's MSE method), 1: at-site, 2: Bulletin 17B weighted.
  std::array<P3Moments, 3> moments{};
  std::array<double, kNumProbabilities> pq{}, yp{}, ci_low{}, ci_high{};
  double site_skew_mse = 0.0;
  // Low-outlier screening pass record (one pass is made).
  std::array<double, 10> gbcrit_v{}, gbthresh_v{};
  std::array<int, 10> nlow_v{};
  int npass = 0;
  // The observation set as the fit used it after screening (lql2 ... ltu2).
  std::vector<double> ql, qu, tl, tu;
};

}  // namespace morvelan
