// The text report of a station: the input-check notices, the input
// summary, low-outlier screening, fitted moments, frequency table,
// perception thresholds, the data as the fit saw them and the observations
// sorted by size with their plotting positions and fitted flows; and the
// CSV file of the main results. Both only format the analysis result.
#pragma once

#include <ostream>
#include <span>

#include "morvelan/types.h"

namespace morvelan {

// Writes the report of `result` to `report`.
void write_report(const StationResult& result, std::ostream& report);

// Writes the CSV records of `result` to `csv`: station and files, the
// moments of the final fit, the frequency rows and the sorted observations.
void write_csv(const StationResult& result, std::ostream& csv);

// The row flags of the data representation: lprint[i] (row shown) and
// lprnt2[i] (listed among the sorted observations) for the n screened
// observations ql, qu, tl, tu (log10) of the years wy.
void report_row_flags(int n, std::span<const double> ql, std::span<const double> qu,
                      std::span<const double> tl, std::span<const double> tu,
                      std::span<const int> wy, std::span<int> lprint, std::span<int> lprnt2);

}  // namespace morvelan
