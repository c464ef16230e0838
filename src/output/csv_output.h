// Records of the CSV file: the station's main results a second time, as
// comma-separated lines for spreadsheets. The report writer calls these at
// five fixed points; every value is the one the report prints.
#pragma once

#include <string_view>

#include "p3/p3types.h"
#include "support/fortran_format.h"

namespace morvelan {

// Station and file names, the first and last year of the period.
void csv_station(FormattedOutput& csv, std::string_view station, std::string_view spec_name,
                 std::string_view data_file, int first_year, int endyear);

// Mean, standard deviation and skew of the final fit, two empty lines and the
// heading of the frequency rows. The moments are written as G12.5 so that a
// negative value appears as a number.
void csv_moments(FormattedOutput& csv, const P3Moments& final_fit);

// One frequency row: exceedance probability, return period, normal deviate
// of the non-exceedance probability, estimate and confidence limits (flows).
void csv_frequency_row(FormattedOutput& csv, double aep, double return_period, double z, double q,
                       double q_low, double q_high);

// Two empty lines and the heading of the observation rows.
void csv_observation_heading(FormattedOutput& csv);

// One observation row: year, plotting position (exceedance), normal deviate
// of the non-exceedance position, the observation's bounds and fitted flow.
void csv_observation_row(FormattedOutput& csv, int wy, double pp_exceedance, double z, double ql,
                         double qu, double q_fit);

}  // namespace morvelan
