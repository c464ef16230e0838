// Readers of saved responses of the USGS Water Data API, collection "peaks"
// (GeoJSON, the default, and CSV), into the record model of the NWIS import
// (PeakSource), so that the same import rules and outputs apply to them.
//
// A feature's properties: monitoring_location_id ("USGS-01594440"),
// parameter_code ("00060" discharge; other parameters, such as 00065 gage
// height, are counted and left out), unit_of_measure ("ft^3/s"), value (a
// string), water_year, year, month, day (month and day null when unknown),
// time (the UTC date of the peak, not used), peak_since (the peak is the
// highest since that year) and qualifier (an array of words).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "input/nwis_import.h"

namespace morvelan::nwis {

inline constexpr std::string_view kDischargeParameter = "00060";
inline constexpr std::string_view kDischargeUnit = "ft^3/s";
// The service cuts a CSV answer at this many rows without notice.
inline constexpr std::size_t kCsvRowLimit = 50000;
// The largest peak file read (a response of 50,000 features is about 40 MB).
inline constexpr std::size_t kMaxPeakFileBytes = std::size_t{1} << 30;

// How this program reads a qualifier word: the NWIS peak code it stands
// for (empty: none), what that does, and where the correspondence comes
// from. No official correspondence is published; the table is this
// program's reading.
struct QualifierRule {
  std::string_view word;
  std::string_view code;
  std::string_view effect;
  std::string_view source;
};
std::span<const QualifierRule> qualifier_rules();
const QualifierRule* qualifier_rule(std::string_view word);

enum class PeakFileFormat { rdb, geojson, csv };

// The format of a peak file from its first bytes: '{' or '[' GeoJSON; a
// first line with commas and no tab CSV; anything else RDB.
PeakFileFormat peak_file_format(std::string_view text);

// The rows of a GeoJSON response: one or more JSON texts in sequence, each
// a FeatureCollection, a Feature or an array of them (several pages or
// sites in one file). Throws an input stop (RunStop::input) naming the feature for a value,
// date, site or unit that cannot be read.
PeakSource read_waterdata_geojson(std::string_view text, const std::string& file_name);

// The rows of a CSV response (the columns named as the properties); a
// repeated header line starts another page.
PeakSource read_waterdata_csv(std::string_view text, const std::string& file_name);

// Any peak file: RDB, GeoJSON or CSV, by its first bytes; `text` is the
// whole file (its byte-order mark may be there).
PeakSource read_peak_text(std::string_view text, const std::string& file_name);
// The same from the file `path`, read by the guarded reader (regular files
// only, at most kMaxPeakFileBytes, read errors with their cause).
PeakSource read_peak_file(const std::string& path);

// The "next" link of a GeoJSON page, and the number of its features.
struct PageInfo {
  std::optional<std::string> next;
  std::size_t features = 0;
};
// Throws an input stop (RunStop::input) when the text is not a GeoJSON FeatureCollection.
PageInfo geojson_page_info(std::string_view text, const std::string& file_name);

}  // namespace morvelan::nwis
