/*
 * Each step fills objects that the next one reads, from the specification through the data records
 * to the report, so the order is fixed. A RunStop at any step ends the chain but keeps the text
 * written so far; other exceptions reach the caller.
 */
#include "station_input.h"

#include <sstream>

#include "analysis/analyse.h"
#include "analysis/observations.h"
#include "input/data_file.h"
#include "input/station_spec.h"
#include "output/report.h"
#include "support/computation.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace morvelan::fuzz {

StationOutcome run_station_text(std::string_view input, int max_fit_observations) {
  const std::size_t sep = input.find(kDataSeparator);
  const std::string_view spec_part = sep == std::string_view::npos ? input : input.substr(0, sep);
  // For "A%%DATA\nB" the separator is at 1 and 7 characters long, so the data starts at 8; later
  // separators stay in the data.
  const std::string_view data_part =
      sep == std::string_view::npos ? std::string_view{} : input.substr(sep + kDataSeparator.size());

  StationOutcome result;
  std::ostringstream console, report, csv;
  Computation ctx(&console);
  const std::string spec_name = pad_text("fuzz.spc", kNameWidth);
  try {
    // CSV YES: the CSV records go to a string stream, no file is created.
    StationSpec spec;
    reset_station_spec(spec);
    std::istringstream spec_in{std::string(spec_part)};
    SpecCodes codes;
    read_spec_file(ctx, spec_in, spec_name, spec, {}, nullptr, &codes);
    finish_spec(ctx, spec_name, codes, spec);

    std::istringstream data_in{std::string(data_part)};
    std::vector<DataRecord> records;
    const int data_lines = read_data_file(ctx, data_in, "fuzz.txt", records);
    // The observations alone first: the fit of a very long record is the
    // benchmarks' business, not the fuzzer's.
    std::ostringstream quiet;
    // Messages of this counting pass go to a stream that is dropped, keeping them out of the
    // returned console text.
    Computation count_ctx(&quiet);
    ObservationSet obs;
    DataCounts counts;
    std::vector<InputNotice> notices;
    build_observations(count_ctx, spec, records, obs, counts, notices);
    // Above the limit, `stopped` stays false and `result` empty.
    if (obs.n() <= max_fit_observations) {
      const StationResult r = analyse_station(ctx, spec_name, spec, records, data_lines);
      write_report(r, report);
      if (spec.csv) write_csv(r, csv);
      // Set last, so a stop while writing leaves it empty.
      result.result = r;
    }
  } catch (const RunStop&) {
    result.stopped = true;
  }
  result.console = console.str();
  result.report = report.str();
  result.csv = csv.str();
  return result;
}

}  // namespace morvelan::fuzz
