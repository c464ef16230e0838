// Import of NWIS annual-peak records (the RDB "peak" download) into the
// inputs of a station analysis: per water year the peak as a point or an
// interval, the perception thresholds of the systematic and historical
// periods, the period itself, and every decision taken on the way. The
// result is a plain value; nothing here reads or writes a file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/rdb.h"
#include "morvelan/import_options.h"
#include "morvelan/types.h"
#include "support/checked.h"

namespace morvelan::nwis {

// The upper flow bound of an open interval and of every perception threshold.
inline constexpr double kOpenUpper = 1e20;
// The longest period a station may span (the analysis holds 20,000 years).
inline constexpr int kMaxPeriodYears = 20000;
// THRESHOLD lines a specification file takes.
inline constexpr int kMaxThresholdLines = 100;
// A "highest since" year (year_last_pk) before this one is not taken for a
// year: 0000 and the like, which would claim a thousand years of record.
inline constexpr int kFirstPlausibleYear = 1000;

// Water years of the peaks that carry a record flag: REGULATION (codes 5
// and 6), URBANIZATION (code C), ESTIMATE (code 2); ascending.
struct FlaggedYears {
  std::string flag;
  std::vector<int> years;
};

// A warning of the import: the program's one Warning type (file, line or 0,
// text).
using Warning = morvelan::Warning;

// One water year's annual peak as the analysis sees it.
struct AnnualPeak {
  int year = 0;        // water year (1 October - 30 September, named by its end)
  double lower = 0.0;  // flow bounds; equal for a point value, 0..V for code 4,
  double upper = 0.0;  // V..1e20 for code 8
  std::vector<std::string> codes;  // peak_cd codes as given
  bool historic = false;           // code 7 or O: outside the systematic record
  int line = 0;                    // row of the file (0 for a GeoJSON feature)
  std::string where;               // the row as messages name it ("line 12", "feature 3")
  std::string date;                // peak_dt as given
  std::vector<std::string> qualifiers;  // Water Data API qualifier words as given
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

// The options of the import and the analysis settings it writes into the
// specification file (morvelan/import_options.h: one definition for the
// importer, its program, the API and Python). The importer never guesses a
// regional skew; it does not use `strict` (its callers do).
using AnalysisSettings = NwisAnalysisSettings;
using ImportOptions = NwisImportOptions;

struct ImportedStation {
  std::string site_no;
  std::string station_name;
  std::string source_file;
  std::vector<AnnualPeak> peaks;  // ascending water years, one per year
  std::vector<Threshold> thresholds;
  std::vector<FlaggedYears> flags;
  int begyear = 0;
  int endyear = 0;
  ImportCounts counts;
  AnalysisSettings analysis;
  std::vector<std::string> decisions;  // human-readable, one per line
  std::vector<Warning> warnings;
};

// Checks the options; refused with a message naming the option at fault.
Checked<> check_options(const ImportOptions& options);

// Date of a peak, YYYY-MM-DD; month or day 0 when not known.
struct PeakDate {
  int year = 0;
  int month = 0;
  int day = 0;
};
std::optional<PeakDate> parse_peak_date(std::string_view text);

// A discharge: decimal digits with an optional fraction and exponent; no
// sign, finite.
std::optional<double> parse_flow(std::string_view text);

// The water year of a date: October to December belong to the next year;
// an unknown month (0) keeps the calendar year.
int water_year(const PeakDate& d);

// One peak row of a source file (an RDB file or a Water Data API
// response) as read, before the decisions of the import: the record model
// that every reader feeds and the import rules take.
struct PeakRecord {
  int line = 0;        // line of the file; 0 where rows have none (GeoJSON features)
  std::string where;   // the row as messages name it: "line 12", "feature 3"
  std::string site;
  std::string date_text;  // YYYY-MM-DD as written into the data file (00: unknown)
  PeakDate date;
  int wy = 0;
  bool wy_given = false;  // the water year is the file's (else it follows from the date)
  std::optional<double> value;
  std::vector<std::string> codes;               // NWIS peak codes (those of qualifiers, for the API)
  std::vector<std::string> qualifiers;          // qualifier words as given (API)
  std::vector<std::string> unknown_qualifiers;  // words not in the qualifier table
  std::optional<int> since;                     // highest peak since this year
};

// The rows of one file with what the file says about its sites.
struct PeakSource {
  std::string file;
  std::string since_name = "year_last_pk";  // the field of the "highest since" year
  std::string empty_text = "no annual-peak rows in the file";  // the stop when no row is left
  std::vector<PeakRecord> rows;             // discharge rows, in file order
  std::map<std::string, std::string> names;                     // site -> station name
  std::map<std::string, std::vector<std::string>> site_notes;   // site -> decisions of the reader
  std::vector<std::string> notes;    // of the file: sites of which no row is used
  std::vector<Warning> warnings;     // of the file, given to each of its stations
};

// The rows of an RDB peak file. Throws an input stop (RunStop::input) for a file that is not a
// peak file and for an unreadable value, date, year or site number.
PeakSource rdb_source(const RdbTable& table);

// One station per site of the source, in the order in which the sites
// first appear, or only the site of options.site. Throws an input stop (RunStop::input) for a
// source without rows, a site without systematic peaks, a period too long,
// or a site that options.site names but the source lacks.
std::vector<ImportedStation> import_peaks(const PeakSource& source, const ImportOptions& options);

// Turns the rows of one RDB peak file into one station per site (in the
// order in which the sites first appear), or only the site of
// options.site. Throws an input stop (RunStop::input) for a file that is not a peak file, an
// unreadable value, date or site number, a site without systematic peaks,
// a period too long, or a site that options.site names but the file lacks.
std::vector<ImportedStation> import_nwis(const RdbTable& table, const ImportOptions& options);

// Flow text as written into the data and specification files: the
// shortest text that reads back as the same double; 1e20 as "1e20".
std::string flow_text(double v);

// Years as ranges: "1828-1900, 1903, 1905-1906".
std::string year_ranges(const std::vector<int>& ascending_years);

}  // namespace morvelan::nwis
