// The list of output writers: each name gives the bytes of its own
// formatter, names are distinct, and an unknown name is an Error that lists
// the known ones.
#include "output/writers.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "morvelan/morvelan.h"

namespace morvelan {
namespace {

TEST(OutputWriters, EachNameGivesItsFormattersBytes) {
  std::vector<DataRecord> records;
  for (int i = 0; i < 30; ++i) {
    const double q = 1000.0 + 137.0 * ((i * 7) % 30);
    records.push_back({1971 + i, q, q});
  }
  const Station st = station_from_text("BEGYEAR 1971\nENDYEAR 2000\nTHRESHOLD 1971 2000 0 1e20\nCSV YES\n", records, "w.spc");
  const StationResult r = analyse_station(st);
  std::ostringstream report, csv;
  write_report(r, report);
  write_csv(r, csv);
  const auto without_date = [](const std::string& s) {
    // The report's date line, the only line that changes between runs.
    static const std::regex date("\n *[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} *\n");
    return std::regex_replace(s, date, "\n");
  };
  EXPECT_EQ(without_date(output_bytes(r, "report")), without_date(report.str()));
  EXPECT_EQ(output_bytes(r, "csv"), csv.str());
  EXPECT_EQ(output_bytes(r, "json"), json_text(r));
  EXPECT_EQ(output_bytes(r, "svg"), plot_bytes(r, "svg"));
  std::set<std::string> names, extensions;
  for (const OutputWriter& w : output_writers()) {
    EXPECT_TRUE(names.insert(std::string(w.name)).second) << w.name;
    EXPECT_TRUE(extensions.insert(std::string(w.extension)).second) << w.extension;
    EXPECT_EQ(output_writer(w.name), &w);
  }
  EXPECT_EQ(output_formats().size(), names.size());
  try {
    output_bytes(r, "xls");
    ADD_FAILURE() << "xls was accepted";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Unknown output format 'xls' (report, csv, json, svg, png, pdf)");
  }
}

}  // namespace
}  // namespace morvelan
