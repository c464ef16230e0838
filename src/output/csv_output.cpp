/*
 * Formats the CSV records through Fortran layouts, each function appending to the caller's stream;
 * the frequency heading comes with the moments, so csv_moments must run before csv_frequency_row,
 * and csv_observation_heading before the observation rows.
 */
#include "output/csv_output.h"

#include <cmath>

#include "support/fortran_format.h"

namespace morvelan {

void csv_station(std::ostream& csv, std::string_view station, std::string_view spec_name,
                 std::string_view data_file, int first_year, int endyear) {
  write_fmt(csv, "(a80)", {station});
  write_fmt(csv, "('Spec. file',',',a80)", {spec_name});
  write_fmt(csv, "('Data file ',',',a80)", {data_file});
  write_fmt(csv, "('Historical Period Begins',',',i9)", {first_year});
  write_fmt(csv, "('Historical Period Ends',',',i9)", {endyear});
}

// The spread is stored as a variance, so its square root is written. G12.5 keeps its last four
// columns free for an exponent, which leaves eight, just what -0.12345 needs.
void csv_moments(std::ostream& csv, const P3Moments& m) {
  // G10.5 would leave six columns for a negative value and print asterisks.
  write_fmt(csv, "(a12,3(',',g12.5),//)", {"Moments", m.mean, std::sqrt(m.variance), m.skew});
  write_fmt(csv, "(a12,5(',',a12))", {"PP", "RetPeriod", "Z-Score", "Q_Est", "CI_L", "CI_U"});
}

void csv_frequency_row(std::ostream& csv, double aep, double return_period, double z, double q,
                       double q_low, double q_high) {
  // Static, so the layout is built on the first call and reused for later rows.
  static const CompiledLayout layout("(g12.5,5(','g12.5))");
  layout.write(csv, {aep, return_period, z, q, q_low, q_high});
}

void csv_observation_heading(std::ostream& csv) {
  write_fmt(csv, "(//,a12,5(',',a12))", {"WY", "PP", "Z-Score", "Ql", "Qu", "Q-fit"});
}

void csv_observation_row(std::ostream& csv, int wy, double pp_exceedance, double z, double ql,
                         double qu, double q_fit) {
  static const CompiledLayout layout("(i12,5(',',g12.5))");
  layout.write(csv, {wy, pp_exceedance, z, ql, qu, q_fit});
}

}  // namespace morvelan
