// Results of the low-outlier screening, read by the fit and the report.
#pragma once

#include <string>
#include <vector>

namespace morvelan {

struct LowOutlierState {
  static constexpr int kCapacity = 10000;
  double gbcrit = -99.0;    // low-outlier threshold, log10; -99 when none
  double gbthresh = -99.0;  // upper bound given to recoded observations, log10
  std::vector<double> pvaluew = std::vector<double>(kCapacity, -99.0);
  std::vector<double> qs = std::vector<double>(kCapacity, 0.0);  // systematic peaks, ascending, flow units
  int nqs = 0;              // number of systematic point peaks collected in qs
  int nlow = 0;             // observations recoded by the last screening
  std::string gbtype = "MGBT";  // method code, 4 characters
};

}  // namespace morvelan
