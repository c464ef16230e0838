/*
 * Turns peak-flow responses of the USGS Water Data API, in GeoJSON or CSV, into a PeakSource, and
 * passes RDB text on to the RDB reader. Both response readers reduce a row to a RawPeak of
 * optional texts and hand it to one SourceBuilder, so the two formats share the same checks of
 * site, parameter, unit, date and value. The builder keeps discharge rows in file order and
 * remembers rows of other parameters and repeated ids, which finish turns into notes. Call finish
 * once, after the last row, since it moves the source out. Input that breaks a rule stops the
 * reading with RunStop::input.
 */
#include "input/waterdata.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "input/rdb.h"

namespace morvelan::nwis {

namespace {

using json = nlohmann::json;

// Every word the service has been seen to use, and the two that the NWIS
// codes 3 and 4 would take if the service names them as it names code 8.
constexpr QualifierRule kQualifiers[] = {
    {"HISTORIC", "7", "historic peak: outside the systematic record", "seen in responses; NWIS code 7"},
    {"GREATERTHAN", "8", "greater than the value V: QINT year V 1e20", "seen in responses; NWIS code 8"},
    {"ESTIMATED", "2", "estimate: a point value", "seen in responses; NWIS code 2"},
    {"UNKNOWNREGULATION", "5", "regulation or diversion of unknown degree: kept, with the regulation warning",
     "seen in responses; NWIS code 5"},
    {"REGULATED", "6", "regulation or diversion: kept, with the regulation warning", "seen in responses; NWIS code 6"},
    {"MAXDAILYMEAN", "1", "maximum daily average: a point value", "seen in responses; NWIS code 1"},
    {"DAYUNKNOWN", "Bd", "day unknown: the date's day is read as unknown", "seen in responses; NWIS code Bd"},
    {"MONTHUNKNOWN", "Bm", "month unknown: the date's month and day are read as unknown",
     "seen in responses; NWIS code Bm"},
    {"GHNOTASSCPKQ", "", "gage height not associated with the peak discharge: no effect on the discharge",
     "seen on gage-height rows"},
    {"DAMFAILURE", "3", "dam failure: the row is removed (--keep-codes 3 keeps it)",
     "not yet seen: the word is this program's guess for NWIS code 3"},
    {"LESSTHAN", "4", "less than the value V: QINT year 0 V", "not yet seen: the word is this program's guess for NWIS code 4"},
};

// Changes ASCII letters only, so the result does not depend on the locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_word(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

bool word_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool all_digits(std::string_view s) {
  // False for an empty text, on which all_of alone would be true.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// The words of a qualifier field: an array's strings, or in a text every
// run of letters, digits and underscores ("HISTORIC,GREATERTHAN",
// "{HISTORIC,GREATERTHAN}", "['HISTORIC']").
std::vector<std::string> qualifier_words(std::string_view text) {
  // A text of punctuation only, such as "[]", gives no words, which means a row without
  // qualifiers.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && word_char(text[j])) ++j;
    out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// One row of a response with its fields as texts; nullopt for a null or
// absent field.
struct RawPeak {
  // Stays 0 for GeoJSON rows, which are known by their ordinal in `where`; CSV rows carry the line
  // on which they start.
  int line = 0;
  std::string where;
  std::optional<std::string> location, parameter, unit, value, water_year, year, month, day, since, id;
  std::vector<std::string> qualifiers;
};

// Turns the rows of a response into the source, counting the rows of other
// parameters per site.
class SourceBuilder {
 public:
  explicit SourceBuilder(const std::string& file) {
    src_.file = file;
    src_.since_name = "peak_since";
    src_.empty_text = "no discharge (parameter_code 00060) peaks in the file";
  }

  void add(const RawPeak& raw);
  PeakSource finish();
  void warn(Warning w) { src_.warnings.push_back(std::move(w)); }

 private:
  [[noreturn]] void fail(const RawPeak& r, const std::string& text) const {
    // Without a line number the message needs `where` ("feature 12") to point at the row; for a
    // CSV row `where` would merely repeat the line.
    throw RunStop::input(src_.file, r.line, r.line == 0 ? r.where + ": " + text : text);
  }
  std::optional<int> integer(const RawPeak& r, const char* name, const std::optional<std::string>& v, int lo,
                             int hi) const;

  PeakSource src_;
  // Sites in order of first appearance, including those that have no discharge row; the maps below
  // sort by key and would lose that order.
  std::vector<std::string> site_order_;
  std::map<std::string, std::map<std::string, int>> other_;  // site -> parameter -> rows
  std::map<std::string, std::string> first_id_;               // feature id -> where
  std::map<std::string, std::vector<std::string>> repeated_;  // site -> rows left out
};

// Reads an optional whole number within lo..hi. A null, absent or blank text gives nullopt and
// leaves the caller to decide whether that is allowed; a text that is present but unreadable or
// out of range stops the run.
std::optional<int> SourceBuilder::integer(const RawPeak& r, const char* name, const std::optional<std::string>& v,
                                          int lo, int hi) const {
  if (!v) return std::nullopt;
  const std::string s = trim(*v);
  if (s.empty()) return std::nullopt;
  // Digits alone are accepted, so "-3" and "1936.0" are refused. The limit of five characters
  // keeps stoi from overflowing.
  if (!all_digits(s) || s.size() > 5) fail(r, std::string(name) + " '" + s + "' cannot be read as a whole number");
  const int n = std::stoi(s);
  if (n < lo || n > hi)
    fail(r, std::string(name) + " " + s + " lies outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return n;
}

// Checks one row and files it as a peak, a count of another parameter or a repeat. The order
// matters: the site is registered before the parameter is looked at, so that finish can report a
// site without discharge, and the unit is tested after it, so that gage heights in another unit do
// not stop the run.
void SourceBuilder::add(const RawPeak& r) {
  if (!r.location || trim(*r.location).empty()) fail(r, "no monitoring_location_id");
  const std::string location = trim(*r.location);
  const std::size_t dash = location.find('-');
  // "USGS-01234567" splits at its first dash into agency USGS and site 01234567; a location
  // without a dash is taken as a USGS site. A further dash would stay in the site number and fail
  // the test below.
  const std::string agency = dash == std::string::npos ? "USGS" : location.substr(0, dash);
  const std::string site = dash == std::string::npos ? location : location.substr(dash + 1);
  if (site.empty() || site.size() > 15 || !std::all_of(site.begin(), site.end(), [](char c) {
        return word_char(c) && c != '_';
      }))
    fail(r, "monitoring_location_id '" + location + "' does not end in a site number of 1 to 15 letters or digits");
  // Sites are keyed by number alone, so the agency of the first row seen names the site for later
  // rows with the same number.
  if (!src_.names.count(site)) {
    src_.names[site] = agency + " " + site;
    site_order_.push_back(site);
  }
  const std::string parameter = r.parameter ? trim(*r.parameter) : std::string();
  if (parameter.empty()) fail(r, "no parameter_code");
  if (parameter != kDischargeParameter) {
    ++other_[site][parameter];
    return;
  }
  if (r.id && !trim(*r.id).empty()) {
    // emplace leaves an existing entry alone, so the first row with an id is the one kept, and a
    // repeat is noted against it, as in "feature 9 (as feature 3)". A row without an id, or with a
    // blank one, is never treated as a repeat.
    const auto [it, fresh] = first_id_.emplace(trim(*r.id), r.where);
    if (!fresh) {
      repeated_[site].push_back(r.where + " (as " + it->second + ")");
      return;
    }
  }
  // An absent unit is refused like a wrong one; the flow is not converted.
  const std::string unit = r.unit ? trim(*r.unit) : std::string();
  if (unit != kDischargeUnit)
    fail(r, "discharge in '" + (unit.empty() ? std::string("no unit") : unit) + "': only " +
                std::string(kDischargeUnit) + " (cubic feet per second) is imported");

  PeakRecord p;
  p.line = r.line;
  p.where = r.where;
  p.site = site;
  const std::optional<int> year = integer(r, "year", r.year, 1, 9999);
  if (!year) fail(r, "no year");
  const std::optional<int> wy = integer(r, "water_year", r.water_year, 1, 9999);
  if (!wy) fail(r, "no water_year");
  // Zero stands for an unknown month or day from here on. It comes from an absent field: a written
  // "0" lies outside 1..12 and is refused.
  int month = integer(r, "month", r.month, 1, 12).value_or(0);
  // Without a month the day means nothing, so it is neither read nor range-checked.
  int day = month == 0 ? 0 : integer(r, "day", r.day, 1, 31).value_or(0);
  for (const std::string& w : r.qualifiers) {
    const QualifierRule* rule = qualifier_rule(w);
    if (!rule) {
      // An unfamiliar word does not stop the run; it is kept on the record for the caller to deal
      // with.
      p.unknown_qualifiers.push_back(w);
      continue;
    }
    // The qualifier outranks the date fields: a row given as March 1 with MONTHUNKNOWN becomes
    // month 0, day 0. Values are only ever cleared here, so the order of the words makes no
    // difference.
    if (same_word(rule->word, "MONTHUNKNOWN")) month = day = 0;
    if (same_word(rule->word, "DAYUNKNOWN")) day = 0;
    // A rule with an empty code, such as GHNOTASSCPKQ, adds none, and a word given twice adds its
    // code once.
    if (!rule->code.empty() &&
        std::find(p.codes.begin(), p.codes.end(), rule->code) == p.codes.end())
      p.codes.emplace_back(rule->code);
  }
  p.qualifiers = r.qualifiers;
  char date[16];
  // Unknown parts are written as zeros, for example 1936-03-00 or 1936-00-00. The ranges checked
  // above hold the text to ten characters, which fits the buffer with its terminator.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", *year, month, day);
  p.date_text = date;
  const std::optional<PeakDate> d = parse_peak_date(p.date_text);
  if (!d) fail(r, "the date " + p.date_text + " (year, month, day) does not exist");
  p.date = *d;
  // The water year is the response's own and is not worked out from the date; wy_given records
  // that.
  p.wy = *wy;
  p.wy_given = true;
  // A null or blank value is not an error and the row is still stored; a text that is there but
  // cannot be read as a flow stops the run.
  if (r.value && !trim(*r.value).empty()) {
    p.value = parse_flow(trim(*r.value));
    if (!p.value) fail(r, "value '" + trim(*r.value) + "' cannot be read as a flow");
  }
  p.since = integer(r, "peak_since", r.since, 0, 9999);
  src_.rows.push_back(std::move(p));
}

std::string parameter_name(const std::string& code) {
  if (code == "00065") return "00065 (gage height)";
  return code;
}

PeakSource SourceBuilder::finish() {
  // Repeated rows never reach src_.rows, but the first row with that id does, so a site with
  // repeats is always in this set.
  std::set<std::string> with_discharge;
  for (const PeakRecord& p : src_.rows) with_discharge.insert(p.site);
  for (const std::string& site : site_order_) {
    // The index creates an entry for the site even when no note follows.
    std::vector<std::string>& notes = src_.site_notes[site];
    const auto o = other_.find(site);
    if (o != other_.end()) {
      // Builds a list in order of parameter code, such as "3 of parameter 00010, 12 of parameter
      // 00065 (gage height)".
      std::string list;
      for (const auto& [code, n] : o->second)
        list += (list.empty() ? "" : ", ") + std::to_string(n) + " of parameter " + parameter_name(code);
      const std::string text = "rows of other parameters than discharge (00060) not used: " + list;
      // A site without discharge rows has no peaks for a site note to accompany, so its text goes
      // to the notes of the whole source and names the site.
      if (with_discharge.count(site)) notes.push_back(text);
      else src_.notes.push_back("site " + site + ": no discharge rows; " + text);
    }
    const auto rep = repeated_.find(site);
    if (rep != repeated_.end()) {
      std::string list;
      for (const std::string& s : rep->second) list += (list.empty() ? "" : ", ") + s;
      notes.push_back("features repeated in the file (same id) read once; left out: " + list);
    }
  }
  // src_ is a member, so without std::move the return would copy every row.
  return std::move(src_);
}

// A member's text when the object has it as a string, else empty.
std::string string_member(const json& obj, const char* key) {
  // Testing the type before get means that a member of another type reads as empty instead of
  // throwing.
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> text_of(const json& props, const char* key) {
  const auto it = props.find(key);
  if (it == props.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // A number becomes its JSON text, so 1936 and "1936" are read alike by the builder. A year sent
  // as 1936.0 becomes "1936.0" and is refused there as not whole.
  if (it->is_number() || it->is_boolean()) return it->dump();
  // An array or object also becomes text, and it is left to the builder's checks to judge it.
  return it->dump();
}

// Copies the members of one feature into a RawPeak. Shape errors are thrown from here directly,
// because the builder's own failure report works on a finished row.
void add_feature(SourceBuilder& b, const json& feature, int ordinal, const std::string& file) {
  RawPeak r;
  r.where = "feature " + std::to_string(ordinal);
  if (!feature.is_object() || string_member(feature, "type") != "Feature")
    throw RunStop::input(file, 0, r.where + ": not a GeoJSON Feature");
  const auto props = feature.find("properties");
  if (props == feature.end() || !props->is_object())
    throw RunStop::input(file, 0, r.where + ": the feature has no properties");
  const json& p = *props;
  r.location = text_of(p, "monitoring_location_id");
  r.parameter = text_of(p, "parameter_code");
  r.unit = text_of(p, "unit_of_measure");
  r.value = text_of(p, "value");
  r.water_year = text_of(p, "water_year");
  r.year = text_of(p, "year");
  r.month = text_of(p, "month");
  r.day = text_of(p, "day");
  r.since = text_of(p, "peak_since");
  // The id is a member of the feature itself, not of its properties; a numeric one is turned into
  // text so that ids compare alike.
  if (const auto id = feature.find("id"); id != feature.end() && !id->is_null())
    r.id = id->is_string() ? id->get<std::string>() : id->dump();
  if (const auto q = p.find("qualifier"); q != p.end() && !q->is_null()) {
    if (q->is_array()) {
      for (const json& w : *q) {
        if (!w.is_string()) throw RunStop::input(file, 0, r.where + ": a qualifier that is not a word: " + w.dump());
        // One string of the list may itself hold several words, so it is split as a plain text
        // would be.
        for (std::string& x : qualifier_words(w.get<std::string>())) r.qualifiers.push_back(std::move(x));
      }
    } else if (q->is_string()) {
      r.qualifiers = qualifier_words(q->get<std::string>());
    } else {
      throw RunStop::input(file, 0, r.where + ": qualifier is neither a list of words nor a word");
    }
  }
  b.add(r);
}

// Splits a CSV line into fields (double quotes around a field, "" inside
// them for a quote). Returns false when a quoted field is not closed.
bool split_csv(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  std::string f;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          f += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        f += c;
      }
    } else if (c == '"') {
      // A quotation mark opens quoting wherever it stands in a field and is itself dropped; commas
      // up to the closing mark belong to the field.
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(f));
      // A moved-from string has an unspecified value, so it is cleared before the next field is
      // gathered.
      f.clear();
    } else {
      f += c;
    }
  }
  // The last field has no comma after it. A line with n separating commas thus gives n + 1 fields,
  // and an empty line gives one empty field.
  fields.push_back(std::move(f));
  return !quoted;
}

}  // namespace

// The span covers a constant table that lasts as long as the program.
std::span<const QualifierRule> qualifier_rules() { return kQualifiers; }

// Ignores case. The pointer leads into the constant table and needs no release; it is null for a
// word the table does not hold.
const QualifierRule* qualifier_rule(std::string_view word) {
  for (const QualifierRule& q : kQualifiers)
    if (same_word(q.word, word)) return &q;
  return nullptr;
}

// Judges by the start of the text alone, so the first block of a file is enough. A brace or
// bracket after blanks means GeoJSON; a first line with a comma, no tab and no leading # means
// CSV; the rest, an empty text included, counts as RDB.
PeakFileFormat peak_file_format(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[')) return PeakFileFormat::geojson;
  const std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line[0] != '#' && line.find('\t') == std::string_view::npos &&
      line.find(',') != std::string_view::npos)
    return PeakFileFormat::csv;
  return PeakFileFormat::rdb;
}

// Accepts several JSON texts one after another, such as pages joined in one file, each being a
// FeatureCollection, a single Feature or an array of these. Features are numbered from 1 across
// the whole file, so a number in a message does not restart at each page.
PeakSource read_waterdata_geojson(std::string_view text, const std::string& file) {
  SourceBuilder b(file);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::istringstream in{std::string(text)};
  int ordinal = 0, documents = 0;
  const auto collection = [&](const json& c) {
    if (!c.is_object())
      throw RunStop::input(file, 0, "not a Water Data API response: a JSON value that is not an object");
    const std::string type = string_member(c, "type");
    if (type == "Feature") {
      add_feature(b, c, ++ordinal, file);
      return;
    }
    // contains has to be tested before the index, since operator[] on a const object requires the
    // key to exist.
    if (type != "FeatureCollection" || !c.contains("features") || !c["features"].is_array())
      throw RunStop::input(file, 0, "not a Water Data API response: an object that is neither a GeoJSON "
                                    "FeatureCollection nor a Feature");
    for (const json& f : c["features"]) add_feature(b, f, ++ordinal, file);
  };
  for (;;) {
    in >> std::ws;
    // Blanks have just been skipped, so an end here means that no further JSON text follows;
    // anything else must parse as one.
    if (in.peek() == std::char_traits<char>::eof()) break;
    json doc;
    try {
      in >> doc;
    } catch (const json::exception& e) {
      throw RunStop::input(file, 0, "not a Water Data API response: the JSON text " + std::to_string(documents + 1) +
                                        " cannot be read (" + e.what() + ")");
    }
    // Counted once the text has parsed, which is why the message above adds one and the message
    // below does not.
    ++documents;
    try {
      if (doc.is_array()) {
        for (const json& c : doc) collection(c);
      } else {
        collection(doc);
      }
    } catch (const json::exception& e) {
      // A member of another JSON type than the response's (a null "type").
      throw RunStop::input(file, 0, "not a Water Data API response: the JSON text " + std::to_string(documents) +
                                        " has a value of the wrong type (" + e.what() + ")");
    }
  }
  if (documents == 0) throw RunStop::input(file, 0, "not a Water Data API response: the file is empty");
  return b.finish();
}

// Reads one or more CSV pages joined in one file. A line equal to the first header starts a new
// page; other lines that are not blank are rows. Each page is closed by end_page, which checks its
// size.
PeakSource read_waterdata_csv(std::string_view text, const std::string& file) {
  SourceBuilder b(file);
  // Left in place, the byte order mark would become part of the first column's name, and the
  // lookup of that column would fail.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> header, fields;
  std::string header_line;
  std::map<std::string, std::size_t> col;
  std::size_t page_rows = 0;
  int page_line = 0;
  const auto end_page = [&] {
    // A page exactly as long as the limit cannot be told from one that was cut there, so this is a
    // warning and not an error.
    if (page_rows == kCsvRowLimit)
      b.warn({file, page_line,
              "the page holds " + std::to_string(kCsvRowLimit) + " rows, the most the service sends as CSV: the "
              "record may be cut; download it as GeoJSON (morvelan-import --fetch follows every page)"});
    page_rows = 0;
  };
  std::istringstream in{std::string(text)};
  GuardedLines lines(in, file);
  std::string raw, more;
  while (lines.next(raw)) {
    // A row with a line end inside quotes spans several lines; messages about it name the line
    // where it begins.
    const int first_line = lines.line_number();
    // A quoted field may hold a line end.
    while (!split_csv(raw, fields)) {
      if (!lines.next(more)) throw RunStop::input(file, first_line, "a quoted field is not closed");
      raw += '\n';
      raw += more;
    }
    const int line = lines.line_number();
    // The carriage return goes before the row is compared with the header and split again below;
    // otherwise the last field, or the last column name, would keep it.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (trim(raw).empty()) continue;
    split_csv(raw, fields);
    if (header.empty() || raw == header_line) {
      // A repeated header closes the page before it, so the rows are counted page by page.
      if (!header.empty()) end_page();
      if (header.empty()) {
        header_line = raw;
        header = fields;
        // emplace keeps the first position when two columns share a name.
        for (std::size_t i = 0; i < header.size(); ++i) col.emplace(trim(header[i]), i);
        // These columns must be there; month, day, peak_since, qualifier and id may be absent and
        // then read as not given.
        for (const char* name : {"monitoring_location_id", "parameter_code", "unit_of_measure", "value",
                                 "water_year", "year"})
          if (!col.count(name))
            throw RunStop::input(file, line, std::string("not a Water Data API CSV response: the header has no "
                                                         "column '") + name + "'");
      }
      page_line = line;
      continue;
    }
    // With the counts equal, each position held in col is a valid index into fields.
    if (fields.size() != header.size())
      throw RunStop::input(file, first_line, "row has " + std::to_string(fields.size()) + " fields, the header " +
                                                 std::to_string(header.size()));
    RawPeak r;
    r.line = first_line;
    r.where = "line " + std::to_string(first_line);
    const auto field = [&](const char* name) -> std::optional<std::string> {
      const auto it = col.find(name);
      // An empty field is treated like an absent column, matching a null member in GeoJSON.
      if (it == col.end() || fields[it->second].empty()) return std::nullopt;
      return fields[it->second];
    };
    r.location = field("monitoring_location_id");
    r.parameter = field("parameter_code");
    r.unit = field("unit_of_measure");
    r.value = field("value");
    r.water_year = field("water_year");
    r.year = field("year");
    r.month = field("month");
    r.day = field("day");
    r.since = field("peak_since");
    r.id = field("id");
    if (const auto q = field("qualifier")) r.qualifiers = qualifier_words(*q);
    b.add(r);
    // Rows of other parameters and repeats count too, as the limit applies to what the service
    // sent and not to what is kept.
    ++page_rows;
  }
  if (header.empty()) throw RunStop::input(file, 0, "not a Water Data API CSV response: no header line");
  // The last page has no header after it to close it.
  end_page();
  return b.finish();
}

PeakSource read_peak_text(std::string_view text, const std::string& file) {
  switch (peak_file_format(text)) {
    case PeakFileFormat::geojson: return read_waterdata_geojson(text, file);
    case PeakFileFormat::csv: return read_waterdata_csv(text, file);
    case PeakFileFormat::rdb: break;
  }
  std::istringstream rdb{std::string(text)};
  return rdb_source(read_rdb(rdb, file));
}

// Looks at the first 4096 bytes to choose the reader, then opens the file afresh. The inner block
// closes the first stream before that happens.
PeakSource read_peak_file(const std::string& path) {
  // The format from the first bytes; an RDB file (or one whose start
  // cannot be read) goes through the RDB reader's own line-by-line reading.
  std::string head;
  {
    InFile in;
    open_guarded(in, path);
    try {
      char buf[4096];
      in.read(buf, sizeof buf);
      // A file shorter than the buffer ends the read with eof and fail set but not bad, so its
      // bytes are still used.
      if (!in.bad()) head.assign(buf, static_cast<std::size_t>(in.gcount()));
    } catch (const std::exception&) {
      // A failed read leaves the head empty, which sends the file to the RDB reader.
      head.clear();
    }
  }
  if (head.empty() || peak_file_format(head) == PeakFileFormat::rdb) return rdb_source(read_rdb_file(path));
  // The format is judged again on the full text, which has been read under the size limit.
  return read_peak_text(read_guarded_file(path, kMaxPeakFileBytes), path);
}

// Reports how many features a page holds and where the next page is, for a caller that fetches
// page after page. It does not check the features themselves.
PageInfo geojson_page_info(std::string_view text, const std::string& file) {
  json doc;
  try {
    // The text has to be one JSON document: unlike the file reader above, parse refuses anything
    // but blanks after it.
    doc = json::parse(text);
  } catch (const json::exception& e) {
    throw RunStop::input(file, 0,
                         std::string("not a Water Data API response: the JSON cannot be read (") + e.what() + ")");
  }
  if (!doc.is_object() || string_member(doc, "type") != "FeatureCollection")
    throw RunStop::input(file, 0, "not a Water Data API response: no GeoJSON FeatureCollection");
  PageInfo info;
  if (const auto f = doc.find("features"); f != doc.end() && f->is_array()) info.features = f->size();
  // Without a link whose rel is "next" and whose href is a non-empty string, info.next keeps its
  // initial value. If several qualify, the last one wins.
  if (const auto links = doc.find("links"); links != doc.end() && links->is_array())
    for (const json& l : *links)
      if (string_member(l, "rel") == "next" && !string_member(l, "href").empty())
        info.next = l["href"].get<std::string>();
  return info;
}

}  // namespace morvelan::nwis
