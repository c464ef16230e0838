// Reader of the tab-separated RDB format in which the USGS National Water
// Information System serves annual peak-flow records: '#' comment lines, a
// header line of column names, a format line (5s 15s 10d ...), then one row
// per peak with empty fields as empty strings.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvelan::nwis {

// Bad input: the message names the file and, where there is one, the line.
class ImportError : public std::runtime_error {
 public:
  ImportError(std::string file, int line, const std::string& text)
      : std::runtime_error(compose(file, line, text)), file_(std::move(file)), line_(line), text_(text) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }        // 0 when the fault has no line
  const std::string& text() const { return text_; }

 private:
  static std::string compose(const std::string& file, int line, const std::string& text) {
    std::string s = file;
    if (line > 0) {
      s += ':';
      s += std::to_string(line);
    }
    s += ": ";
    s += text;
    return s;
  }
  std::string file_;
  int line_;
  std::string text_;
};

struct RdbComment {
  int line = 0;
  std::string text;  // without the leading '#'
};

struct RdbRow {
  int line = 0;                     // line number in the file (1-based)
  std::vector<std::string> fields;  // as many as there are columns
};

struct RdbTable {
  std::string file;
  std::vector<RdbComment> comments;
  std::vector<std::string> columns;  // header names in file order
  int header_line = 0;
  std::vector<RdbRow> rows;

  // Index of the named column, if the header has it.
  std::optional<std::size_t> column(std::string_view name) const;
};

// Reads a whole RDB file. A final carriage return of each line is dropped.
// Throws ImportError for a file without a header or format line, a format
// line whose field count differs from the header's, or a row whose field
// count differs from the header's.
RdbTable read_rdb(std::istream& in, const std::string& file_name);

// Splits a line at every tab (an empty line gives one empty field).
std::vector<std::string> split_tabs(std::string_view line);

}  // namespace morvelan::nwis
