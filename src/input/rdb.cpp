/*
 * Reads a tab-separated stream into a table of comments, column names and rows in one forward
 * pass. What has been filled in so far decides the role of a line: comments and blank lines are
 * taken out first, then the header is awaited while header_line is 0, then the format line while
 * have_format is false, and after that a line is a row. Rows are held to the header's width, so an
 * index from column() fits the fields of every row that read_rdb returns.
 */
#include "input/rdb.h"

#include <algorithm>

namespace morvelan::nwis {

namespace {

// A format field of an RDB file: a width and a type letter, e.g. 15s, 10d, 8n.
bool is_format_field(std::string_view f) {
  std::size_t i = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
  // i is now the count of leading digits. "15s" has i = 2 and size 3 and goes on to the letter
  // test; "15" and "15sd" fail here, as does an empty field.
  if (i == f.size() || i + 1 != f.size()) return false;
  const char t = f[i];
  return t == 's' || t == 'd' || t == 'n' || t == 'S' || t == 'D' || t == 'N';
}

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::optional<std::size_t> RdbTable::column(std::string_view name) const {
  const auto it = std::find(columns.begin(), columns.end(), name);
  if (it == columns.end()) return std::nullopt;
  return static_cast<std::size_t>(it - columns.begin());
}

std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = line.find('\t', b);
    if (e == std::string_view::npos) {
      out.emplace_back(line.substr(b));
      return out;
    }
    out.emplace_back(line.substr(b, e - b));
    // b may now equal the line's length, where substr still gives an empty field, so "a\t" yields
    // "a" and "". The result has one field more than the line has tabs.
    b = e + 1;
  }
}

RdbTable read_rdb(std::istream& in, const std::string& file_name) {
  RdbTable t;
  t.file = file_name;
  bool have_format = false;
  std::string raw;
  GuardedLines lines(in, file_name);
  while (lines.next(raw)) {
    const int line = lines.line_number();
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (!raw.empty() && raw[0] == '#') {
      t.comments.push_back({line, raw.substr(1)});
      continue;
    }
    // This comes after the carriage return is dropped, so that a blank line ending in CR LF is
    // skipped too and not taken as a one-field row.
    if (raw.empty()) continue;
    std::vector<std::string> fields = split_tabs(raw);
    if (t.header_line == 0) {
      if (raw.find('\t') == std::string::npos)
        throw RunStop::input(file_name, line, "not an RDB file: the line is neither a '#' comment nor a tab-separated "
                                              "header of column names");
      t.header_line = line;
      t.columns = std::move(fields);
      continue;
    }
    if (!have_format) {
      if (!std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return is_format_field(f); }))
        throw RunStop::input(file_name, line, "not an RDB file: the line after the header is not a format line "
                                              "(fields such as 5s 15s 10d)");
      if (fields.size() != t.columns.size())
        throw RunStop::input(file_name, line, "format line has " + plural(fields.size(), "field") +
                                                  ", the header line has " + plural(t.columns.size(), "column"));
      have_format = true;
      continue;
    }
    if (fields.size() != t.columns.size())
      throw RunStop::input(file_name, line, "row has " + plural(fields.size(), "field") + ", the header line has " +
                                                plural(t.columns.size(), "column"));
    t.rows.push_back({line, std::move(fields)});
  }
  if (t.header_line == 0) throw RunStop::input(file_name, 0, "not an RDB file: no header line of column names");
  if (!have_format)
    throw RunStop::input(file_name, t.header_line, "not an RDB file: the header line is not followed by a format line");
  return t;
}

RdbTable read_rdb_file(const std::string& path) {
  InFile in;
  open_guarded(in, path);
  return read_rdb(in, path);
}

}  // namespace morvelan::nwis
