// Reader of the tab-separated RDB format in which the USGS National Water
// Information System serves annual peak-flow records: '#' comment lines, a
// header line of column names, a format line (5s 15s 10d ...), then one row
// per peak with empty fields as empty strings.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/guarded_input.h"

namespace morvelan::nwis {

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

// Reads a whole RDB file through the guarded line reader (a byte-order mark
// skipped, lines bounded, a read error with its cause). A final carriage
// return of each line is dropped. Throws an input stop (RunStop::input) for a file without a
// header or format line, a format line whose field count differs from the
// header's, a row whose field count differs from the header's, or a read
// fault.
RdbTable read_rdb(std::istream& in, const std::string& file_name);

// The same from the file `path`, opened by open_guarded (a FIFO, a device
// or a directory is refused without blocking).
RdbTable read_rdb_file(const std::string& path);

// Splits a line at every tab (an empty line gives one empty field).
std::vector<std::string> split_tabs(std::string_view line);

}  // namespace morvelan::nwis
