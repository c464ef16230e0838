// The peak data file: its Q and QINT lines.
#pragma once

#include <istream>
#include <string_view>
#include <vector>

#include "morvelan/types.h"
#include "support/context.h"

namespace morvelan {

// Reads the Q and QINT records of a data file. Every line counts in the
// returned line count. A value that cannot be read, a line with too few
// values or more than 20,000 records end the run with a message naming the
// file and line.
int read_data_file(Context& ctx, std::istream& in, std::string_view file_name, std::vector<DataRecord>& records);

}  // namespace morvelan
