/*
 * Turns annual peak rows into one ImportedStation per site: a flow interval for each kept peak,
 * perception thresholds by year, and the warnings and decision texts that explain both. An RDB
 * table first becomes a PeakSource through rdb_source; import_peaks then groups the rows by site
 * and hands each group to a StationBuilder. The builder picks one row per water year, makes the
 * peaks and derives the thresholds from them, in that order, because the steps share st_. Input
 * that cannot be used throws an input stop, while doubtful but usable input adds a warning.
 */
#include "input/nwis_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace morvelan::nwis {

namespace {

using Row = PeakRecord;

// Codes of peak_cd (NWIS peak discharge qualification codes) with their
// meaning as the file header gives it.
struct CodeInfo {
  std::string_view code;
  std::string_view meaning;
};
// The spelling here is also the key under which make_peaks groups years, so "c" and "C" fall
// together. A code missing from this table is warned about as unknown and its peak taken as a
// point value.
constexpr CodeInfo kCodes[] = {
    {"1", "maximum daily average"},
    {"2", "estimate"},
    {"3", "affected by dam failure"},
    {"4", "less than the indicated value"},
    {"5", "affected to an unknown degree by regulation or diversion"},
    {"6", "affected by regulation or diversion"},
    {"7", "historic peak"},
    {"8", "greater than the indicated value"},
    {"9", "snowmelt, hurricane, ice-jam or debris-dam breakup"},
    {"A", "year of occurrence unknown or not exact"},
    {"B", "date of occurrence unknown or not exact"},
    {"Bd", "day of occurrence unknown or not exact"},
    {"Bm", "month of occurrence unknown or not exact"},
    {"C", "affected by urbanization, mining, agricultural changes, channelization or other"},
    {"F", "peak supplied by another agency"},
    {"O", "opportunistic value, not from systematic data collection"},
    {"R", "revised"},
};

// Codes are compared without regard to case (Bd, BD and bd are one code).
bool same_code(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

bool has_code(const std::vector<std::string>& codes, std::string_view c) {
  return std::any_of(codes.begin(), codes.end(), [&](const std::string& x) { return same_code(x, c); });
}

// The pointer leads into the static table and stays valid; null means an unknown code, which
// callers must test before they use the meaning.
const CodeInfo* code_info(std::string_view c) {
  for (const CodeInfo& k : kCodes)
    if (same_code(k.code, c)) return &k;
  return nullptr;
}

// A field of blanks and tabs alone becomes empty, which read_row takes as an absent value and not
// as an unreadable one.
std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Empty parts are dropped: "7, ,Bd" gives 7 and Bd, and an empty field gives no codes.
std::vector<std::string> split_codes(std::string_view s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = s.find(',', b);
    std::string c = trim(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (!c.empty()) out.push_back(std::move(c));
    if (e == std::string_view::npos) return out;
    b = e + 1;
  }
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and does not check for overflow; the callers pass at most four characters
// that all_digits has accepted.
int digits_value(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; parse_peak_date rules out 0 and anything
// above 12 before it calls this.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

std::string code_list(const std::vector<std::string>& codes) {
  std::string s;
  for (const std::string& c : codes) s += (s.empty() ? "" : ",") + c;
  return s;
}

// The codes of a row as messages name them; rows of the Water Data API show
// their qualifier words too.
std::string codes_text(const PeakRecord& r) {
  if (r.qualifiers.empty()) return "code " + code_list(r.codes);
  return "qualifier " + code_list(r.qualifiers) + " = code " + code_list(r.codes);
}

// Positions within the fields of a row. The first three are required; codes and since stay empty
// when the file has no such column, and read_row then leaves the row without codes or statement.
struct Columns {
  std::size_t site, date, value;
  std::optional<std::size_t> codes, since;
};

Columns find_columns(const RdbTable& t) {
  // Must come before the return below, which dereferences these three lookups without a test.
  for (const char* name : {"site_no", "peak_dt", "peak_va"}) {
    if (!t.column(name))
      throw RunStop::input(t.file, t.header_line,
                           std::string("not an RDB annual-peak file: the header line has no column '") + name + "'");
  }
  return {*t.column("site_no"), *t.column("peak_dt"), *t.column("peak_va"), t.column("peak_cd"),
          t.column("year_last_pk")};
}

// Checks and converts one row, and stops at the first field that cannot be read, naming its line.
// Only the discharge, the codes and year_last_pk may be empty.
PeakRecord read_row(const RdbTable& t, const Columns& c, const RdbRow& r) {
  PeakRecord row;
  row.line = r.line;
  row.where = "line " + std::to_string(r.line);
  row.site = trim(r.fields[c.site]);
  if (row.site.empty() || row.site.size() > 15 ||
      !std::all_of(row.site.begin(), row.site.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
      }))
    throw RunStop::input(t.file, r.line, "site number '" + row.site + "' is not 1 to 15 letters or digits");
  row.date_text = trim(r.fields[c.date]);
  const auto d = parse_peak_date(row.date_text);
  if (!d)
    throw RunStop::input(t.file, r.line, "peak date '" + row.date_text + "' cannot be read (YYYY-MM-DD expected)");
  row.date = *d;
  // Taken from the date alone; a date without a month keeps its calendar year, and select_rows
  // warns about it.
  row.wy = water_year(*d);
  const std::string v = trim(r.fields[c.value]);
  // An empty discharge is legal and leaves value unset, so that select_rows can report a missing
  // year; text that is not a flow stops the import.
  if (!v.empty()) {
    row.value = parse_flow(v);
    if (!row.value) throw RunStop::input(t.file, r.line, "peak discharge '" + v + "' cannot be read as a flow");
  }
  if (c.codes) row.codes = split_codes(r.fields[*c.codes]);
  if (c.since) {
    const std::string s = trim(r.fields[*c.since]);
    if (!s.empty()) {
      // Four digits at most keep digits_value in range. A year such as 0000 passes here and is set
      // aside with a warning in make_thresholds.
      if (!all_digits(s) || s.size() > 4)
        throw RunStop::input(t.file, r.line, "year_last_pk '" + s + "' cannot be read as a year");
      row.since = digits_value(s);
    }
  }
  return row;
}

// "Sites in this file include:" followed by lines "  USGS 01594440 NAME".
std::map<std::string, std::string> site_names(const RdbTable& t) {
  // The site number is the second word of an entry, and the name is the whole trimmed line: "USGS
  // 01594440 NAME" is stored under 01594440. A site without an entry gets a name made from its
  // number in import_peaks.
  std::map<std::string, std::string> names;
  bool in_list = false;
  for (const RdbComment& c : t.comments) {
    const std::string text = trim(c.text);
    if (!in_list) {
      in_list = text.rfind("Sites in this file include", 0) == 0;
      continue;
    }
    // The first blank comment after the heading ends the list, so later remarks are not taken for
    // sites.
    if (text.empty()) break;
    const std::size_t a = text.find(' ');
    if (a == std::string::npos) continue;
    const std::string rest = trim(text.substr(a + 1));
    const std::size_t b = rest.find(' ');
    const std::string number = rest.substr(0, b);
    // The first entry for a number wins.
    if (!number.empty() && !names.count(number)) names[number] = text;
  }
  return names;
}

// Builds one station at a time in st_, to which the helpers add warnings, decisions and peaks as
// they go. It holds references to the source and the options, so both must outlive it.
class StationBuilder {
 public:
  StationBuilder(const PeakSource& s, const ImportOptions& o) : src_(s), o_(o) {}

  ImportedStation build(const std::string& site, const std::string& name, const std::vector<Row>& rows);

 private:
  // A row without a line number (a GeoJSON feature) is named in the text.
  void warn(int line, const std::string& where, std::string text) {
    st_.warnings.push_back({src_.file, line, line == 0 && !where.empty() ? where + ": " + text : std::move(text)});
  }
  void warn(const Row& r, std::string text) { warn(r.line, r.where, std::move(text)); }
  void warn(const AnnualPeak& p, std::string text) { warn(p.line, p.where, std::move(text)); }
  [[noreturn]] void fail(const Row& r, const std::string& text) const {
    throw RunStop::input(src_.file, r.line, r.line == 0 && !r.where.empty() ? r.where + ": " + text : text);
  }
  void decide(std::string text) { st_.decisions.push_back(std::move(text)); }
  bool excluded(const std::vector<std::string>& codes, std::string* which) const;
  std::vector<const Row*> select_rows(const std::vector<Row>& rows);
  void make_peaks(const std::vector<const Row*>& rows);
  void make_thresholds(const std::vector<const Row*>& rows);

  const PeakSource& src_;
  const ImportOptions& o_;
  ImportedStation st_;
};

// Code 3 is excluded unless --keep-codes names it; other codes only when --exclude-codes does. The
// first match in the row's own order is reported: a row with codes 2 and 3 and no options gives 3.
bool StationBuilder::excluded(const std::vector<std::string>& codes, std::string* which) const {
  for (const std::string& c : codes) {
    const bool by_default = same_code(c, "3") && !has_code(o_.keep_codes, c);
    if (by_default || has_code(o_.exclude_codes, c)) {
      *which = c;
      return true;
    }
  }
  return false;
}

// Rows that stay: excluded codes removed, rows without a discharge made
// missing years, and of two rows of one water year the larger.
std::vector<const Row*> StationBuilder::select_rows(const std::vector<Row>& rows) {
  std::map<std::string, std::vector<std::string>> removed;  // code -> "WY (line)"
  // The map's key order makes the result ascend by water year with one row per year. make_peaks,
  // year_ranges and the first and last years in make_thresholds rely on that. The pointers lead
  // into `rows`, which must stay unchanged while they are used.
  std::map<int, const Row*> by_year;
  for (const Row& r : rows) {
    for (const std::string& q : r.unknown_qualifiers)
      warn(r, "unknown qualifier '" + q + "' on the peak of " + r.date_text + " (water year " + std::to_string(r.wy) +
                  "): not in this program's qualifier table, not used");
    // Exclusion comes before the two-peaks check, so a removed row cannot displace another. With
    // 5000 under code 3 and 3000 without a code in one water year, 3000 becomes the annual peak.
    std::string code;
    if (excluded(r.codes, &code)) {
      const CodeInfo* info = code_info(code);
      warn(r, "peak of " + r.date_text + " (water year " + std::to_string(r.wy) + ", " + codes_text(r) +
                       ") excluded: code " + code + (info ? " (" + std::string(info->meaning) + ")" : std::string()) +
                       (same_code(code, "3") && !has_code(o_.exclude_codes, code) ? "; --keep-codes 3 keeps it" : ""));
      removed[code].push_back(std::to_string(r.wy) + " (" + r.where + ")");
      continue;
    }
    // The year gets no peak. It stays missing unless a threshold from a statement or a historic
    // peak covers it later.
    if (!r.value) {
      warn(r, "no discharge for the peak of " + r.date_text + ": water year " + std::to_string(r.wy) +
                       " is a missing year" + (r.since ? ", its " + src_.since_name + " is not used" : ""));
      continue;
    }
    // A water year given by the file wins over the one its date implies; a disagreement or an
    // incomplete date only adds a warning.
    if (r.wy_given) {
      if (r.date.month == 0 || r.date.day == 0)
        warn(r, "peak date " + r.date_text + (r.date.month == 0 ? " has no month" : " has no day") +
                    ": the water year " + std::to_string(r.wy) + " is the one the file gives");
      else if (water_year(r.date) != r.wy)
        warn(r, "water year " + std::to_string(r.wy) + " given for the peak of " + r.date_text +
                    ", whose date lies in water year " + std::to_string(water_year(r.date)) + ": " +
                    std::to_string(r.wy) + " is used");
    } else if (r.date.month == 0) {
      warn(r, "peak date " + r.date_text + " has no month: the calendar year " + std::to_string(r.date.year) +
                       " is taken as the water year");
    } else if (r.date.day == 0) {
      warn(r, "peak date " + r.date_text + " has no day: the water year " + std::to_string(r.wy) +
                       " follows from the month");
    }
    // emplace leaves an existing entry alone, so `fresh` is false when the year already has a row
    // and `it` then points at that row.
    auto [it, fresh] = by_year.emplace(r.wy, &r);
    if (!fresh) {
      const Row* a = it->second;
      // Only a strictly larger value replaces the earlier row, so of two equal peaks the first in
      // the file stays. The warning goes to the line of the dropped row.
      const Row* keep = (*r.value > *a->value) ? &r : a;
      const Row* drop = keep == a ? &r : a;
      warn(*drop, "two peaks in water year " + std::to_string(r.wy) + ": " + flow_text(*keep->value) + " of " +
                           keep->date_text + " (" + keep->where + ") is the annual peak; " +
                           flow_text(*drop->value) + " of " + drop->date_text + " is not used" +
                           (drop->since ? " (nor its " + src_.since_name + ")" : ""));
      it->second = keep;
    }
  }
  for (const auto& [code, years] : removed) {
    std::string list;
    for (const std::string& y : years) list += (list.empty() ? "" : ", ") + y;
    decide("code " + code + ": rows removed, water years " + list);
  }
  std::vector<const Row*> out;
  for (const auto& [wy, r] : by_year) out.push_back(r);
  return out;
}

// Every row must have a value, since it is dereferenced without a test; select_rows has already
// left out the rows without one.
void StationBuilder::make_peaks(const std::vector<const Row*>& rows) {
  std::map<std::string, std::vector<int>> flagged;  // regulation codes -> years
  std::map<std::string, std::vector<int>> unknown;
  std::map<std::string, const Row*> first_row;
  std::vector<int> less, greater, historic, zero, moved;
  bool given_wy = false;
  std::vector<int> regulated, urbanized, estimated;  // the record flags, by water year
  for (const Row* r : rows) {
    AnnualPeak p;
    p.year = r->wy;
    // A peak starts as the point [V, V]. With V = 500, code 4 widens it to [0, 500] and code 8 to
    // [500, kOpenUpper].
    p.lower = p.upper = *r->value;
    p.codes = r->codes;
    p.line = r->line;
    p.where = r->where;
    p.qualifiers = r->qualifiers;
    p.date = r->date_text;
    p.historic = has_code(r->codes, "7") || has_code(r->codes, "O");
    const bool lt = has_code(r->codes, "4"), gt = has_code(r->codes, "8");
    // The two codes contradict each other, so neither bound is moved.
    if (lt && gt) {
      warn(*r, "peak of " + r->date_text + " has both code 4 (less than) and code 8 (greater than): "
                    "taken as a point value");
    } else if (lt) {
      p.lower = 0.0;
      less.push_back(p.year);
    } else if (gt) {
      p.upper = kOpenUpper;
      greater.push_back(p.year);
    }
    if (p.historic) historic.push_back(p.year);
    if (*r->value == 0.0) zero.push_back(p.year);
    // Only years computed from the date are listed as moved; a water year given by the file gets a
    // decision text of its own.
    if (r->wy_given) given_wy = true;
    else if (r->date.month >= 10) moved.push_back(p.year);
    if (has_code(r->codes, "5") || has_code(r->codes, "6")) regulated.push_back(p.year);
    if (has_code(r->codes, "C")) urbanized.push_back(p.year);
    if (has_code(r->codes, "2")) estimated.push_back(p.year);
    for (const std::string& c : r->codes) {
      const CodeInfo* info = code_info(c);
      // Stays null for a known code that needs no warning, such as 2 or 7, and the loop then
      // passes on.
      std::map<std::string, std::vector<int>>* into = nullptr;
      if (!info) into = &unknown;
      else if (same_code(c, "5") || same_code(c, "6") || same_code(c, "C") || same_code(c, "3")) into = &flagged;
      if (!into) continue;
      const std::string key = info ? std::string(info->code) : c;
      (*into)[key].push_back(p.year);
      // emplace keeps the first row that carries the code, so the single warning for all its years
      // points at that row. Known and unknown codes can share this map, because an unknown key
      // never matches a table entry.
      first_row.emplace(key, r);
    }
    st_.peaks.push_back(std::move(p));
  }
  for (const auto& [code, years] : flagged) {
    const CodeInfo* info = code_info(code);
    // A row with code 3 gets this far only through --keep-codes, since `excluded` removes it
    // otherwise.
    if (same_code(code, "3")) {
      warn(*first_row[code], "code 3 (" + std::string(info->meaning) + ") kept on " + std::to_string(years.size()) +
                                 " peaks, water years " + year_ranges(years));
      decide("code 3 (dam failure): kept by --keep-codes, water years " + year_ranges(years));
      continue;
    }
    warn(*first_row[code], "code " + code + " (" + std::string(info->meaning) + ") on " + std::to_string(years.size()) +
                               " peaks, water years " + year_ranges(years) +
                               ": kept; to leave these peaks out, use `--exclude-codes " + code +
                               "` or a shorter period");
    decide("code " + code + " (" + std::string(info->meaning) + "): kept as point values, water years " +
           year_ranges(years));
  }
  if (!estimated.empty()) decide("code 2 (estimate): kept as point values, water years " + year_ranges(estimated));
  // A flag is added only when at least one year carries it.
  for (auto [flag, years] : {std::pair{"REGULATION", &regulated}, std::pair{"URBANIZATION", &urbanized},
                             std::pair{"ESTIMATE", &estimated}})
    if (!years->empty()) st_.flags.push_back({flag, *years});
  for (const auto& [code, years] : unknown) {
    warn(*first_row[code], "unknown peak code '" + code + "' on " + std::to_string(years.size()) +
                               " peaks, water years " + year_ranges(years) + ": taken as a point value");
  }
  if (given_wy)
    decide("water year: as the file gives it (water_year), never from the UTC date of the peak (time)");
  if (!moved.empty())
    decide("water year: peaks of October to December belong to the next water year: " + year_ranges(moved));
  if (!less.empty()) decide("code 4 (less than the indicated value V): QINT year 0 V, water years " + year_ranges(less));
  if (!greater.empty())
    decide("code 8 (greater than the indicated value V): QINT year V 1e20, water years " + year_ranges(greater));
  if (!historic.empty())
    decide("codes 7/O (historic or opportunistic peak): outside the systematic record, water years " +
           year_ranges(historic));
  if (!zero.empty()) decide("zero discharge: a zero flow (Q year 0), water years " + year_ranges(zero));
}

// Fills a map from year to lower threshold in three passes: 0 for systematic years, then the years
// covered by statements, then the historic years and the gaps beside the record. Runs of equal
// years are then joined into threshold lines. peak_of points into st_.peaks, so no peak may be
// added while this runs.
void StationBuilder::make_thresholds(const std::vector<const Row*>& rows) {
  std::map<int, const AnnualPeak*> peak_of;
  std::vector<int> sys_years, hist_years;
  double smallest_hist = std::numeric_limits<double>::infinity();
  for (const AnnualPeak& p : st_.peaks) {
    peak_of[p.year] = &p;
    if (p.historic) {
      hist_years.push_back(p.year);
      // A less-than peak has a lower bound of 0, which would make the threshold 0, so its upper
      // bound counts instead.
      smallest_hist = std::min(smallest_hist, p.lower > 0.0 ? p.lower : p.upper);
    } else {
      sys_years.push_back(p.year);
    }
  }
  // front() and back() below need at least one systematic year.
  if (sys_years.empty())
    throw RunStop::input(src_.file, 0, "site " + st_.site_no + " has no systematic peaks (only historic, excluded or "
                                     "empty rows); choose another site with --site");
  const int sys_first = sys_years.front(), sys_last = sys_years.back();

  // Lower perception threshold per year; a year absent from the map has none.
  std::map<int, double> lower;
  for (int y : sys_years) lower[y] = 0.0;
  {
    const std::string text = year_ranges(sys_years);
    std::vector<int> gaps;
    // A gap inside the record is only listed here; it gets a threshold later if a statement covers
    // it, and otherwise counts as missing.
    for (int y = sys_first; y <= sys_last; ++y)
      if (!peak_of.count(y)) gaps.push_back(y);
    decide("systematic record " + std::to_string(sys_first) + "-" + std::to_string(sys_last) +
           ": THRESHOLD 0 1e20 over each run of years with a peak: " + text +
           (gaps.empty() ? "" : "; years without a row: " + year_ranges(gaps)));
  }

  // Historical statements: the peak of year Y is the highest since Y0, so
  // every year Y0..Y-1 without a row had a peak below it. A year Y0 that
  // cannot be meant (before kFirstPlausibleYear, such as 0000, or after
  // the peak's own water year) is ignored with a warning.
  std::vector<const Row*> statements;
  for (const Row* r : rows) {
    if (!r->since) continue;
    const int y0 = *r->since;
    char year[16];
    std::snprintf(year, sizeof year, "%04d", y0);
    const std::string given = src_.since_name + " " + year + " of the peak of " + r->date_text + " (water year " +
                              std::to_string(r->wy) + ")";
    // A statement that names the peak's own water year covers no earlier year; it matches none of
    // these branches and passes without a warning.
    if (y0 < kFirstPlausibleYear) {
      warn(*r, given + " is not a plausible year: ignored, it sets no historical threshold");
    } else if (y0 > r->wy) {
      warn(*r, given + " lies after the peak's own water year: ignored, it sets no historical threshold");
    } else if (y0 < r->wy) {
      statements.push_back(r);
    }
  }
  // Holds only years without a row. Take a peak of 9000 in 1936 given as the highest since 1900,
  // and one of 5000 in 1930 since 1910. The years 1900-1909 and 1931-1935 get 9000, 1910-1929 get
  // the smaller 5000, and 1930 is left out because it has a row.
  std::map<int, double> stated;
  for (const Row* r : statements) {
    const int y0 = *r->since;
    // Tested before the year loop, so a statement reaching too far back stops the import instead
    // of filling the map.
    if (r->wy - y0 > kMaxPeriodYears)
      fail(*r, src_.since_name + " " + std::to_string(y0) + " lies more than " + std::to_string(kMaxPeriodYears) +
                       " years before the peak");
    const double v = *r->value;
    std::vector<int> covered, above;
    for (int y = y0; y < r->wy; ++y) {
      const auto p = peak_of.find(y);
      if (p != peak_of.end()) {
        // Compares the lower bound, so a less-than peak, whose true flow may be smaller, does not
        // contradict the statement.
        if (p->second->lower > v) above.push_back(y);
        continue;
      }
      auto [it, fresh] = stated.emplace(y, v);
      if (!fresh) it->second = std::min(it->second, v);
      covered.push_back(y);
    }
    if (!above.empty())
      warn(*r, "the peak of water year " + std::to_string(r->wy) + " is given as the highest since " +
                        std::to_string(y0) + ", but water years " + year_ranges(above) + " have larger peaks");
    decide("water year " + std::to_string(r->wy) + " (" + r->where + "): " + flow_text(v) +
           " is the highest peak since " + std::to_string(y0) +
           (covered.empty() ? std::string(": every year has a row")
                            : ": years without a row below it, THRESHOLD " + flow_text(v) + " over " +
                                  year_ranges(covered)));
  }
  // Cannot overwrite the 0 of a systematic year, as `stated` has no year with a peak.
  for (const auto& [y, v] : stated) lower[y] = v;
  if (stated.size() > 0) {
    bool overlap = false;
    // Each statement covers its first year up to, but not including, the peak's year. Statements
    // for 1900 to 1920 and 1920 to 1936 only touch: the later start, 1920, is not below the
    // earlier end, 1920.
    for (const Row* a : statements)
      for (const Row* b : statements)
        if (a != b && std::max(*a->since, *b->since) < std::min(a->wy, b->wy)) overlap = true;
    if (overlap) decide("overlapping " + src_.since_name + " statements: each year takes the smallest of their peaks");
  }

  // Historic peaks: their own years, and the unrecorded years between them
  // and the systematic record not covered by a statement, take the
  // historical threshold.
  if (!hist_years.empty()) {
    const double h = o_.has_historic_threshold ? o_.historic_threshold : smallest_hist;
    std::vector<int> filled;
    for (int y : hist_years) lower[y] = h;
    // Skips years that have a peak or a statement, so a statement's threshold takes precedence
    // over the historical one.
    const auto fill = [&](int a, int b) {
      for (int y = a; y <= b; ++y)
        if (!peak_of.count(y) && !stated.count(y)) {
          lower[y] = h;
          filled.push_back(y);
        }
    };
    // With historic peaks from 1889 and a record from 1920, the years 1890-1919 are filled. When
    // the first historic peak lies inside the record the range is empty and nothing happens; the
    // second call does the same for years after the record.
    fill(hist_years.front(), sys_first - 1);
    fill(sys_last + 1, hist_years.back());
    std::sort(filled.begin(), filled.end());
    decide(std::string("historical threshold ") + flow_text(h) +
           (o_.has_historic_threshold ? " (--historic-threshold)" : " (the smallest historic peak)") +
           " for the historic peaks' years " + year_ranges(hist_years) +
           (filled.empty() ? std::string() : " and the unrecorded years " + year_ranges(filled)));
    // Can only happen with --historic-threshold: the smallest historic peak is never above the
    // upper bound of another one.
    for (const AnnualPeak& p : st_.peaks)
      if (p.historic && p.upper < h)
        warn(p, "historic peak " + flow_text(p.upper) + " of water year " + std::to_string(p.year) +
                         " lies below the historical threshold " + flow_text(h) + ": the year becomes censored");
  }

  // The map is not empty here, since it holds at least one systematic year.
  st_.begyear = lower.begin()->first;
  st_.endyear = lower.rbegin()->first;
  if (st_.endyear - st_.begyear + 1 > kMaxPeriodYears)
    throw RunStop::input(src_.file, 0, "site " + st_.site_no + ": the period " + std::to_string(st_.begyear) + "-" +
                                         std::to_string(st_.endyear) + " is longer than " +
                                         std::to_string(kMaxPeriodYears) + " years");
  std::vector<int> missing;
  for (int y = st_.begyear; y <= st_.endyear; ++y) {
    const auto it = lower.find(y);
    if (it == lower.end()) {
      missing.push_back(y);
      continue;
    }
    // A year with a threshold but no peak is known only to have stayed below that threshold, so it
    // counts as censored.
    if (!peak_of.count(y)) ++st_.counts.censored_years;
    // Extends the last line only when the year follows directly and the value is equal, so a
    // missing year ends a run. Thresholds of 0 for 1950-1955 and 1957-1960 with nothing known for
    // 1956 give two lines. Exact comparison works because the values are copied, not computed.
    if (!st_.thresholds.empty() && st_.thresholds.back().last == y - 1 && st_.thresholds.back().lower == it->second)
      st_.thresholds.back().last = y;
    else
      st_.thresholds.push_back({y, y, it->second, kOpenUpper});
  }
  st_.counts.missing_years = static_cast<int>(missing.size());
  if (static_cast<int>(st_.thresholds.size()) > kMaxThresholdLines)
    throw RunStop::input(src_.file, 0, "site " + st_.site_no + " needs " + std::to_string(st_.thresholds.size()) +
                                         " THRESHOLD lines; a specification file takes at most " +
                                         std::to_string(kMaxThresholdLines));
  decide("period BEGYEAR " + std::to_string(st_.begyear) + " ENDYEAR " + std::to_string(st_.endyear) +
         (missing.empty() ? std::string(", no year without information")
                          : ", years without information (missing): " + year_ranges(missing)));
}

ImportedStation StationBuilder::build(const std::string& site, const std::string& name, const std::vector<Row>& rows) {
  // The builder is reused for the next site and the last station was moved out of st_, so each
  // build must start from a fresh one. The site number is set before the steps below, whose
  // messages use it.
  st_ = ImportedStation{};
  st_.site_no = site;
  st_.station_name = name;
  st_.source_file = src_.file;
  st_.analysis = static_cast<const AnalysisSettings&>(o_);
  if (const auto n = src_.site_notes.find(site); n != src_.site_notes.end())
    for (const std::string& d : n->second) decide(d);
  for (const Warning& w : src_.warnings) st_.warnings.push_back(w);
  const std::vector<const Row*> kept = select_rows(rows);
  // Must run before make_thresholds, which reads st_.peaks.
  make_peaks(kept);
  make_thresholds(kept);
  for (const AnnualPeak& p : st_.peaks) {
    if (p.historic) ++st_.counts.historic_peaks;
    else ++st_.counts.systematic_peaks;
    // Counts the peaks widened by code 4 or 8; such a peak is also counted as historic or
    // systematic above.
    if (p.lower != p.upper) ++st_.counts.interval_peaks;
    if (p.upper == 0.0) ++st_.counts.zero_peaks;
  }
  const AnalysisSettings& a = o_;
  std::string skew = "analysis: SKEWOPT " + a.skewopt + ", LOMETHOD " + a.lomethod;
  if (a.genskew) skew += ", GENSKEW " + flow_text(*a.genskew);
  else skew += ", no regional skew (none is guessed)";
  if (a.skewsd) skew += ", SKEWSD " + flow_text(*a.skewsd);
  if (a.skewmse) skew += ", SKEWMSE " + flow_text(*a.skewmse);
  if (a.csv) skew += ", CSV YES";
  decide(skew);
  return std::move(st_);
}

}  // namespace

// The first character must be a digit or a point, which shuts out signs, blanks, "inf" and "nan".
// The whole text must be used up: "1e3" is read as 1000, while "46,500" is refused and not cut at
// the comma.
std::optional<double> parse_flow(std::string_view s) {
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return std::nullopt;
  double v = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Accepts incomplete dates written with zeros: 1936-00-00 has no month and 1936-03-00 no day. A
// day without a month, as in 1936-00-12, is refused, and so is a day the month does not have.
std::optional<PeakDate> parse_peak_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  const std::string_view y = s.substr(0, 4), m = s.substr(5, 2), d = s.substr(8, 2);
  if (!all_digits(y) || !all_digits(m) || !all_digits(d)) return std::nullopt;
  PeakDate out{digits_value(y), digits_value(m), digits_value(d)};
  if (out.year < 1 || out.month > 12) return std::nullopt;
  if (out.month == 0 && out.day != 0) return std::nullopt;
  // The month test comes first because days_in_month has no entry for month 0.
  if (out.month > 0 && out.day > days_in_month(out.year, out.month)) return std::nullopt;
  return out;
}

// October starts the next water year: 1936-10-05 belongs to 1937 and 1936-09-30 to 1936. Month 0
// gives the calendar year.
int water_year(const PeakDate& d) { return d.month >= 10 ? d.year + 1 : d.year; }

// Apart from the open upper bound, which has its fixed spelling, the result is the shortest text
// that reads back as the same double.
std::string flow_text(double v) {
  if (v == kOpenUpper) return "1e20";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Expects ascending years: 1950, 1951, 1952, 1955 gives "1950-1952, 1955". An empty list gives an
// empty text.
std::string year_ranges(const std::vector<int>& years) {
  std::string out;
  for (std::size_t i = 0; i < years.size();) {
    std::size_t j = i;
    while (j + 1 < years.size() && years[j + 1] == years[j] + 1) ++j;
    out += (out.empty() ? "" : ", ") + std::to_string(years[i]);
    if (j > i) {
      out += '-';
      out += std::to_string(years[j]);
    }
    i = j + 1;
  }
  return out;
}

// Returns the first refusal found and throws nothing itself; import_peaks and import_nwis turn it
// into an input stop.
Checked<> check_options(const ImportOptions& o) {
  for (const std::string& c : o.keep_codes)
    if (has_code(o.exclude_codes, c))
      return Refusal{"code " + c + " is given both to --keep-codes and --exclude-codes"};
  for (const auto* list : {&o.keep_codes, &o.exclude_codes})
    for (const std::string& c : *list)
      if (c.empty() || c.find_first_of(" \t,") != std::string::npos)
        return Refusal{"empty or malformed code '" + c + "'"};
  if (o.has_historic_threshold && !(o.historic_threshold > 0.0 && std::isfinite(o.historic_threshold)))
    return Refusal{"--historic-threshold must be a positive flow"};
  const AnalysisSettings& a = o;
  if (a.skewsd && a.skewmse) return Refusal{"give --skewsd or --skewmse, not both"};
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  if (a.skewsd && !(*a.skewsd >= 0.0)) return Refusal{"--skewsd must not be negative"};
  if (a.skewmse && !(*a.skewmse >= 0.0)) return Refusal{"--skewmse must not be negative"};
  if (a.genskew && !std::isfinite(*a.genskew)) return Refusal{"--genskew must be a number"};
  if (a.skewopt != "STATION" && a.skewopt != "WEIGHTED" && a.skewopt != "GENERALIZED" && a.skewopt != "GENERAL/VAR")
    return Refusal{"--skewopt '" + a.skewopt + "' is not one of STATION, WEIGHTED, GENERALIZED, GENERAL/VAR"};
  if (a.lomethod != "MGBT" && a.lomethod != "GBT" && a.lomethod != "NONE")
    return Refusal{"--lomethod '" + a.lomethod + "' is not one of MGBT, GBT, NONE"};
  // Every option but STATION uses a regional skew, and none is filled in by default; WEIGHTED and
  // GENERAL/VAR also need its error, given as either --skewsd or --skewmse.
  if (a.skewopt != "STATION" && !a.genskew) return Refusal{"--skewopt " + a.skewopt + " needs --genskew"};
  if ((a.skewopt == "WEIGHTED" || a.skewopt == "GENERAL/VAR") && !a.skewsd && !a.skewmse)
    return Refusal{"--skewopt " + a.skewopt + " needs --skewsd or --skewmse"};
  if (!o.site.empty() && !std::all_of(o.site.begin(), o.site.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      }))
    return Refusal{"--site '" + o.site + "' is not a site number"};
  return {};
}

// Reads every row before any site is chosen, so an unreadable row stops the import even when
// --site asks for another station.
PeakSource rdb_source(const RdbTable& t) {
  PeakSource src;
  src.file = t.file;
  src.since_name = "year_last_pk";
  const Columns cols = find_columns(t);
  for (const RdbRow& r : t.rows) src.rows.push_back(read_row(t, cols, r));
  src.names = site_names(t);
  return src;
}

// Stations come out in the order in which their sites first appear in the source, which the sorted
// map alone would lose; `order` keeps it. With a site option only that station is built.
std::vector<ImportedStation> import_peaks(const PeakSource& src, const ImportOptions& options) {
  if (const Checked<> ok = check_options(options); !ok) throw RunStop::input(src.file, 0, ok.refusal());
  std::vector<std::string> order;
  std::map<std::string, std::vector<Row>> by_site;
  for (const Row& row : src.rows) {
    auto& list = by_site[row.site];
    // An empty list means that operator[] has just created it, so each site enters `order` once.
    if (list.empty()) order.push_back(row.site);
    list.push_back(row);
  }
  if (order.empty()) throw RunStop::input(src.file, 0, src.empty_text);
  if (!options.site.empty() && !by_site.count(options.site))
    throw RunStop::input(src.file, 0, "site " + options.site + " is not in the file");
  std::vector<ImportedStation> out;
  StationBuilder b(src, options);
  for (const std::string& site : order) {
    if (!options.site.empty() && site != options.site) continue;
    const auto n = src.names.find(site);
    out.push_back(b.build(site, n != src.names.end() ? n->second : "USGS " + site, by_site[site]));
  }
  return out;
}

std::vector<ImportedStation> import_nwis(const RdbTable& t, const ImportOptions& options) {
  // Checked here as well as in import_peaks, so that a wrong option is reported before any
  // complaint about the table's columns or rows.
  if (const Checked<> ok = check_options(options); !ok) throw RunStop::input(t.file, 0, ok.refusal());
  return import_peaks(rdb_source(t), options);
}

}  // namespace morvelan::nwis
