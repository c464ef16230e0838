// The peak data file: its Q and QINT lines.
#pragma once

#include <istream>
#include <string_view>
#include <vector>

#include "morvelan/types.h"
#include "support/computation.h"

namespace morvelan {

// Reads the Q and QINT records of a data file. Every line counts in the
// returned line count. A value that cannot be read, a line with too few
// values, more than 20,000 records and a positive flow below 1e-99 (which
// the analysis cannot tell from a zero flow; tiny_flow_text) end the run with
// a message naming the file and line; so does a file without any Q or QINT
// line, with a message of its own when it looks like an NWIS peak file (RDB
// or card image).
//
// `warnings`, when given, receives the likely mistakes, none of which changes
// what is read: a value cut at a comma ("46,500" is read as 46), numbers
// after the values the keyword reads (words and "# ..." after them are
// remarks), QINT with its lower flow above its upper flow, a negative flow
// (read as a zero flow), another peak line for a year (the later one is
// used; the warning names the line it replaces) and a line beginning Q or
// QINT joined to its values by tabs (a comment).
int read_data_file(Computation& ctx, std::istream& in, std::string_view file_name, std::vector<DataRecord>& records,
                   std::vector<Warning>* warnings = nullptr);

// Why a positive flow below 1e-99 is refused, and the fix: the text after
// "the flow X ".
std::string tiny_flow_text();

}  // namespace morvelan
