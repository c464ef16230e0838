#include "input/data_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "input/line_reader.h"
#include "input/tokens.h"
#include "support/limits.h"
#include "support/stop.h"
#include "support/text.h"
#include "support/warning.h"

namespace morvelan {

namespace {

[[noreturn]] void stop_text(Computation& ctx, const std::string& text) { stop_run(ctx, {ci(text)}); }

// A flow as the warnings print it: shortest form that reads back the same
// to 15 significant digits (46500, 1e+20, 0.5).
std::string flow_text(double q) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", q);
  return buf;
}

std::string peak_text(const DataRecord& r) {
  return r.ql_in == r.qu_in ? flow_text(r.ql_in) : concat({flow_text(r.ql_in), "..", flow_text(r.qu_in)});
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a data file without any Q or QINT line looks like: an NWIS RDB peak
// file (tab-separated, a header line of column names beginning agency_cd,
// rows beginning with the agency code and a tab), or an NWIS peak file in
// card-image (WATSTORE) form, whose records begin with a record-type
// character followed at once by the station number of at least 8 digits.
struct FileShape {
  bool rdb = false;
  int card_records = 0;

  void look_at(std::string_view raw) {
    if (raw.rfind("agency_cd\t", 0) == 0 || raw.rfind("USGS\t", 0) == 0) rdb = true;
    if (raw.size() >= 9 && std::string_view("HNYZI234").find(raw[0]) != std::string_view::npos) {
      bool digits = true;
      for (std::size_t i = 1; i < 9; ++i) digits = digits && is_digit(raw[i]);
      if (digits) ++card_records;
    }
  }
};

// The line and record of a year's latest peak line and the number of its
// lines so far, for the duplicate warning.
struct Seen {
  int line;
  DataRecord record;
  int lines;
};

// Year -> Seen: a list in year order while the years come in increasing
// order (as files list them), a map from the first year out of order on.
class SeenYears {
 public:
  // The year's entry (valid until the next call), and whether it is new
  // (then holding `fresh`).
  std::pair<Seen*, bool> find_or_add(int year, const Seen& fresh) {
    if (by_year_.empty()) {
      if (list_.empty() || year > list_.back().first) {
        list_.emplace_back(year, fresh);
        return {&list_.back().second, true};
      }
      const auto it = std::lower_bound(list_.begin(), list_.end(), year,
                                       [](const std::pair<int, Seen>& e, int y) { return e.first < y; });
      if (it != list_.end() && it->first == year) return {&it->second, false};
      by_year_.insert(list_.begin(), list_.end());
      list_.clear();
    }
    const auto [it, inserted] = by_year_.try_emplace(year, fresh);
    return {&it->second, inserted};
  }

 private:
  std::vector<std::pair<int, Seen>> list_;
  std::map<int, Seen> by_year_;
};

}  // namespace

std::string tiny_flow_text() {
  return "is below 1e-99, the smallest flow the analysis represents (smaller flows would be read as zero"
         " flows); write 0 for a zero flow, or give the flows in larger units";
}

int read_data_file(Computation& ctx, std::istream& in, std::string_view file_name, std::vector<DataRecord>& records,
                   std::vector<Warning>* warnings) {
  records.clear();
  TokenSlots tok;
  std::string upper(kTokenWidth, ' ');
  std::string raw, line;
  int nlines = 0;
  const std::string file(rtrim(file_name));
  FileShape shape;
  SeenYears seen;
  InputLines lines(ctx, in, "data file", file);
  while (lines.next(raw)) {
    ++nlines;
    const int ntok = read_keyword_line(raw, tok, line, upper);
    if (records.empty()) shape.look_at(raw);
    if (ntok == 0) continue;
    const std::string_view key = rtrim(upper);
    const bool qint = key == "QINT";
    if (!qint && key != "Q") {
      // A tab does not separate values: "Q<TAB>1950<TAB>1200" is one token.
      if (warnings != nullptr && (key.rfind("Q\t", 0) == 0 || key.rfind("QINT\t", 0) == 0)) {
        add_warning(warnings, file, nlines,
                    concat({"the line begins with '", key.substr(0, key.find('\t')),
                            "' and a tab; only blanks separate values, so the line is read as a comment"}));
      }
      continue;
    }

    // The start of an error message (made only for an error).
    const auto where = [&] {
      return "Error in data file " + file + ", line " + std::to_string(nlines) + ": " + std::string(key);
    };
    const int need = qint ? 3 : 2;
    if (ntok - 1 < need) stop_text(ctx, where() + " needs " + std::to_string(need) + " values");
    if (static_cast<int>(records.size()) >= kMaxDataRecords) {
      stop_text(ctx, where() + ": more than " + std::to_string(kMaxDataRecords) + " peak records (the limit is " +
                         std::to_string(kMaxDataRecords) + ")");
    }
    DataRecord r;
    if (!ff_int(tok.text(1), r.wy_in))
      stop_text(ctx, where() + " year '" + std::string(tok.text(1)) + "' cannot be read as an integer");
    for (int k = 2; k <= need; ++k) {
      double v = 0.0;
      if (!ff_number(tok.text(k), v))
        stop_text(ctx, where() + " value '" + std::string(tok.text(k)) + "' cannot be read as a number");
      (k == 2 ? r.ql_in : r.qu_in) = v;
    }
    if (!qint) r.qu_in = r.ql_in;
    // A positive flow below the floor would be read as a zero flow; a record
    // of such flows would then look like one without spread.
    for (double q : {r.ql_in, r.qu_in}) {
      if (q > 0.0 && q < kFlowFloor)
        stop_text(ctx, where() + " " + std::to_string(r.wy_in) + ": the flow " + flow_text(q) + " " +
                           tiny_flow_text());
    }
    records.push_back(r);
    if (warnings == nullptr) continue;

    if (r.ql_in < 0.0 || r.qu_in < 0.0) {
      const bool both = qint && r.ql_in < 0.0 && r.qu_in < 0.0;
      const std::string what = !qint ? "the flow " + flow_text(r.ql_in)
                               : both ? "the flows " + flow_text(r.ql_in) + " and " + flow_text(r.qu_in)
                               : r.ql_in < 0.0 ? "the lower flow " + flow_text(r.ql_in)
                                                : "the upper flow " + flow_text(r.qu_in);
      add_warning(warnings, file, nlines,
                  concat({key, " ", std::to_string(r.wy_in), ": ", what, both ? " are negative, read as zero flows"
                                                                              : " is negative, read as a zero flow",
                          " (write 0 for a zero flow, or the peak's value)"}));
    }

    // Values cut at a comma, values the keyword does not read.
    const std::string joined_year = comma_grouped_number(tok.text(1));
    if (!joined_year.empty())
      add_warning(warnings, file, nlines,
                  concat({"year '", tok.text(1), "' is read as ", std::to_string(r.wy_in), ": a comma ends a value"}));
    for (int k = 2; k <= need; ++k) {
      const std::string joined = comma_grouped_number(tok.text(k));
      if (!joined.empty())
        add_warning(warnings, file, nlines,
                    concat({"'", tok.text(k), "' is read as ", flow_text(k == 2 ? r.ql_in : r.qu_in),
                            ": a comma ends a value; write ", joined}));
    }
    // Values beyond those the keyword reads: a number there was meant as a
    // value ("46, 500", or a Q line given two bounds); words and a
    // trailing "# ..." are remarks, as the importer writes them.
    double extra = 0.0;
    if (ntok - 1 > need && ff_number(tok.text(need + 1), extra)) {
      std::string rest;
      for (int k = need + 1; k < ntok; ++k) {
        if (!rest.empty()) rest += ' ';
        rest += tok.text(k);
      }
      add_warning(warnings, file, nlines,
                  concat({key, qint ? " reads 3 values (year, lower and upper flow)" : " reads 2 values (year and flow)",
                          "; the rest of the line, '", rest, "', is ignored"}));
    }
    if (qint && r.ql_in > r.qu_in)
      add_warning(warnings, file, nlines,
                  concat({"QINT ", std::to_string(r.wy_in), ": the lower flow ", flow_text(r.ql_in),
                          " is above the upper flow ", flow_text(r.qu_in), "; write the lower bound first"}));
    const auto [entry, inserted] = seen.find_or_add(r.wy_in, Seen{nlines, r, 1});
    if (!inserted) {
      Seen& before = *entry;
      ++before.lines;
      const std::string ordinal = before.lines == 2   ? "a second"
                                  : before.lines == 3 ? "a third"
                                                      : "peak line " + std::to_string(before.lines);
      add_warning(warnings, file, nlines,
                  concat({ordinal, before.lines <= 3 ? " peak line" : "", " for water year ", std::to_string(r.wy_in),
                          " (line ", std::to_string(before.line), " gives ", peak_text(before.record),
                          "); the later one, ", peak_text(r), ", is used"}));
      before.line = nlines;
      before.record = r;
    }
  }
  if (records.empty()) {
    if (shape.rdb) {
      stop_text(ctx, "Error in data file " + file +
                         ": the file looks like an NWIS peak file (RDB), not Q and QINT lines; convert it"
                         " with morvelan-import (see the README)");
    }
    if (shape.card_records >= 2) {
      stop_text(ctx, "Error in data file " + file +
                         ": the file looks like an NWIS peak file in card-image (WATSTORE) form, not Q and"
                         " QINT lines; download the RDB form and convert it with morvelan-import (see the"
                         " README)");
    }
    stop_text(ctx, "Error in data file " + file +
                       ": no Q or QINT line (peaks are written Q YEAR FLOW or QINT YEAR LOWER UPPER, one"
                       " per line)");
  }
  return nlines;
}

}  // namespace morvelan
