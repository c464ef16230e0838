// Named sentinel values and capacities, each defined once.
#pragma once

#include <cstddef>

namespace morvelan {

// Sentinels.
inline constexpr double kFlowFloor = 1e-99;        // floor under every flow before its logarithm
inline constexpr double kLogFloor = -99.0;         // log10 of the floor: a zero flow, or unset
inline constexpr double kLogUncovered = 99.0;      // log10 threshold of a year without information
inline constexpr int kUnsetYear = -99;             // BEGYEAR, ENDYEAR, HISTPERIOD not given
inline constexpr double kUnsetSkewSd = 3.1622776601683794e-50;  // sqrt(1e-99): SKEWSD not given
inline constexpr double kNotComputed = -99.0;      // p-value not computed
inline constexpr double kNoRegionalWeight = 1e10;  // effective skew MSE of SKEWOPT STATION
inline constexpr double kNoRegionalSkew = -99.0;   // signed regional MSE printed for a fit without one
inline constexpr double kMaxPlausibleSkewSd = 3.0; // larger standard errors of the regional skew draw a warning

// Capacities.
inline constexpr int kMaxCommandFiles = 999;       // names read from a command file
inline constexpr int kMaxSpecLines = 1000;         // lines read from a specification file
inline constexpr int kMaxThresholds = 100;         // THRESHOLD lines of a station
inline constexpr int kMaxDataRecords = 20000;      // Q and QINT lines of a data file
inline constexpr int kMaxYears = 20000;            // years of a station's period
inline constexpr int kMaxFitObservations = 25000;  // observations of the EMA iteration and the fit
inline constexpr int kMaxLowOutlierPeaks = 10000;  // systematic peaks of the low-outlier tests
inline constexpr int kMaxPlottingObservations = 10000;  // observations of the plotting positions
inline constexpr int kMaxThresholdGroups = 99;     // distinct perception-threshold pairs of the fit
inline constexpr int kMaxScreeningPasses = 10;     // entries of the screening pass record
inline constexpr int kMaxRequestedProbabilities = 1000;  // requested rows of a station
inline constexpr std::size_t kLookAheadPerWorker = 4;  // stations of a batch read ahead per worker

}  // namespace morvelan
