// Fields of the report: the date line of the header and the significance
// flag of a p-value.
#pragma once

#include <ctime>
#include <ostream>
#include <string>

namespace morvelan {

// The report's date line for a given local time, and for the current time
// (as a text, and written with its line end).
std::string format_date_time(const std::tm& t);
std::string date_time_line();
void get_date_time(std::ostream& out);

// Significance flag of a p-value: " ***" (< single-precision 0.01),
// " ** " (< 0.05), " *  " (< 0.1), otherwise four blanks (also for NaN).
std::string signif(double p);

}  // namespace morvelan
