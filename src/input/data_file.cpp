#include "input/data_file.h"

#include <string>

#include "input/line_reader.h"
#include "input/tokens.h"
#include "support/limits.h"
#include "support/stop.h"
#include "support/text.h"

namespace morvelan {

namespace {

[[noreturn]] void stop_text(Context& ctx, const std::string& text) { stop_run(ctx, {ci(text)}); }

}  // namespace

int read_data_file(Context& ctx, std::istream& in, std::string_view file_name, std::vector<DataRecord>& records) {
  records.clear();
  TokenSlots tok;
  std::string upper(kTokenWidth, ' ');
  std::string raw, line;
  int nlines = 0;
  const std::string file(rtrim(file_name));
  InputLines lines(ctx, in, "data file", file);
  while (lines.next(raw)) {
    ++nlines;
    const int ntok = read_keyword_line(raw, tok, line, upper);
    if (ntok == 0) continue;
    const std::string_view key = rtrim(upper);
    const bool qint = key == "QINT";
    if (!qint && key != "Q") continue;

    const std::string where =
        "Error in data file " + file + ", line " + std::to_string(nlines) + ": " + std::string(key);
    const int need = qint ? 3 : 2;
    if (ntok - 1 < need) stop_text(ctx, where + " needs " + std::to_string(need) + " values");
    if (static_cast<int>(records.size()) >= kMaxDataRecords) {
      stop_text(ctx, where + ": more than " + std::to_string(kMaxDataRecords) + " peak records (the limit is " +
                         std::to_string(kMaxDataRecords) + ")");
    }
    DataRecord r;
    if (!ff_int(tok.text(1), r.wy_in))
      stop_text(ctx, where + " year '" + std::string(tok.text(1)) + "' cannot be read as an integer");
    for (int k = 2; k <= need; ++k) {
      double v = 0.0;
      if (!ff_number(tok.text(k), v))
        stop_text(ctx, where + " value '" + std::string(tok.text(k)) + "' cannot be read as a number");
      (k == 2 ? r.ql_in : r.qu_in) = v;
    }
    if (!qint) r.qu_in = r.ql_in;
    records.push_back(r);
  }
  return nlines;
}

}  // namespace morvelan
