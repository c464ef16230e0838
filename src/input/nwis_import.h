// Import of NWIS annual-peak records (the RDB "peak" download) into the
// inputs of a station analysis: per water year the peak as a point or an
// interval, the perception thresholds of the systematic and historical
// periods, the period itself, and every decision taken on the way. The
// result is a plain value; nothing here reads or writes a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/rdb.h"

namespace morvelan::nwis {

// The upper flow bound of an open interval and of every perception threshold.
inline constexpr double kOpenUpper = 1e20;
// The longest period a station may span (the analysis holds 20,000 years).
inline constexpr int kMaxPeriodYears = 20000;
// THRESHOLD lines a specification file takes.
inline constexpr int kMaxThresholdLines = 100;

struct Warning {
  std::string file;
  int line = 0;  // 0 when the warning concerns no single line
  std::string text;
};

// One water year's annual peak as the analysis sees it.
struct AnnualPeak {
  int year = 0;        // water year (1 October - 30 September, named by its end)
  double lower = 0.0;  // flow bounds; equal for a point value, 0..V for code 4,
  double upper = 0.0;  // V..1e20 for code 8
  std::vector<std::string> codes;  // peak_cd codes as given
  bool historic = false;           // code 7 or O: outside the systematic record
  int line = 0;                    // row of the file
  std::string date;                // peak_dt as given
};

// THRESHOLD first last lower upper.
struct Threshold {
  int first = 0;
  int last = 0;
  double lower = 0.0;
  double upper = kOpenUpper;
  bool operator==(const Threshold&) const = default;
};

struct ImportCounts {
  int systematic_peaks = 0;  // peaks of the systematic record
  int historic_peaks = 0;    // code 7 / O peaks
  int interval_peaks = 0;    // code 4 / 8 peaks (lower != upper)
  int zero_peaks = 0;        // peaks of zero flow
  int censored_years = 0;    // years without a peak below a historical threshold
  int missing_years = 0;     // years of the period that no threshold covers
};

// Settings of the analysis written into the specification file. The
// importer never guesses a regional skew.
struct AnalysisSettings {
  std::optional<double> genskew;
  std::optional<double> skewsd;
  std::optional<double> skewmse;
  std::string skewopt = "STATION";  // STATION, WEIGHTED, GENERALIZED, GENERAL/VAR
  std::string lomethod = "MGBT";    // MGBT, GBT, NONE
  bool csv = false;
};

struct ImportOptions {
  std::vector<std::string> exclude_codes;  // rows with any of these codes are removed
  std::vector<std::string> keep_codes;     // codes removed by default (3) that are kept
  std::optional<double> historic_threshold;  // threshold of the unrecorded historical years
  std::string site;                          // only this site; empty: every site
  AnalysisSettings analysis;
};

struct ImportedStation {
  std::string site_no;
  std::string station_name;
  std::string source_file;
  std::vector<AnnualPeak> peaks;  // ascending water years, one per year
  std::vector<Threshold> thresholds;
  int begyear = 0;
  int endyear = 0;
  ImportCounts counts;
  AnalysisSettings analysis;
  std::vector<std::string> decisions;  // human-readable, one per line
  std::vector<Warning> warnings;
};

// Checks the options; returns an empty text when they are valid, else a
// message naming the option at fault.
std::string check_options(const ImportOptions& options);

// Date of a peak, YYYY-MM-DD; month or day 0 when not known.
struct PeakDate {
  int year = 0;
  int month = 0;
  int day = 0;
};
std::optional<PeakDate> parse_peak_date(std::string_view text);

// The water year of a date: October to December belong to the next year;
// an unknown month (0) keeps the calendar year.
int water_year(const PeakDate& d);

// Turns the rows of one RDB peak file into one station per site (in the
// order in which the sites first appear), or only the site of
// options.site. Throws ImportError for a file that is not a peak file, an
// unreadable value, date or site number, a site without systematic peaks,
// a period too long, or a site that options.site names but the file lacks.
std::vector<ImportedStation> import_nwis(const RdbTable& table, const ImportOptions& options);

// Flow text as written into the data and specification files: the
// shortest text that reads back as the same double; 1e20 as "1e20".
std::string flow_text(double v);

// Years as ranges: "1828-1900, 1903, 1905-1906".
std::string year_ranges(const std::vector<int>& ascending_years);

}  // namespace morvelan::nwis
