/*
 * Writes the CSV records through Fortran formats, whose quoted commas separate fixed-width fields.
 * Nothing is remembered between calls, so the caller must keep the order: station, moments,
 * frequency rows, observation heading, observation rows.
 */
#include "output/csv_output.h"

#include <cmath>

#include "support/fortran_format.h"

namespace morvelan {

void csv_station(FormattedOutput& csv, std::string_view station, std::string_view spec_name,
                 std::string_view data_file, int first_year, int endyear) {
  csv.put<"(a80)">({station});
  csv.put<"('Spec. file',',',a80)">({spec_name});
  csv.put<"('Data file ',',',a80)">({data_file});
  csv.put<"('Historical Period Begins',',',i9)">({first_year});
  csv.put<"('Historical Period Ends',',',i9)">({endyear});
}

// A skew of -0.12345 takes eight columns, just what G12.5 leaves after setting four aside for the
// exponent.
void csv_moments(FormattedOutput& csv, const P3Moments& m) {
  // G10.5 would leave six columns for a negative value and print asterisks.
  csv.put<"(a12,3(',',g12.5),//)">({"Moments", m.mean, std::sqrt(m.variance), m.skew});
  // Heads the six values of csv_frequency_row, so both must keep the same column order.
  csv.put<"(a12,5(',',a12))">({"PP", "RetPeriod", "Z-Score", "Q_Est", "CI_L", "CI_U"});
}

void csv_frequency_row(FormattedOutput& csv, double aep, double return_period, double z, double q,
                       double q_low, double q_high) {
  csv.put<"(g12.5,5(','g12.5))">({aep, return_period, z, q, q_low, q_high});
}

void csv_observation_heading(FormattedOutput& csv) {
  csv.put<"(//,a12,5(',',a12))">({"WY", "PP", "Z-Score", "Ql", "Qu", "Q-fit"});
}

void csv_observation_row(FormattedOutput& csv, int wy, double pp_exceedance, double z, double ql,
                         double qu, double q_fit) {
  // I12 gives the year the same width as its A12 heading.
  csv.put<"(i12,5(',',g12.5))">({wy, pp_exceedance, z, ql, qu, q_fit});
}

}  // namespace morvelan
