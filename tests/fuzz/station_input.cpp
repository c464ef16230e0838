#include "station_input.h"

#include <sstream>

#include "driver/report.h"
#include "driver/station.h"
#include "driver/station_spec.h"
#include "driver/utilityfuncs.h"
#include "ema/fit/fit.h"

namespace morvelan::fuzz {

namespace {

// CSV lines would create a CSV file next to the specification file; the
// harness drops them and, for CSV YES, collects the CSV records in a string
// stream instead, as the report writer would write them to the file.
std::string without_csv_lines(std::string_view spec, bool& csv) {
  std::string out;
  std::size_t pos = 0;
  while (pos < spec.size()) {
    std::size_t end = spec.find('\n', pos);
    if (end == std::string_view::npos) end = spec.size();
    const std::string_view line = spec.substr(pos, end - pos);
    TokenSlots tok;
    const int n = readio1(input_line(line), tok);
    if (n > 0 && upcase(tok.text(0)) == "CSV") {
      if (n > 1 && tok.text(1) == "YES") csv = true;
    } else {
      out.append(line);
      out.push_back('\n');
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace

StationOutcome run_station_text(std::string_view input, int max_fit_observations) {
  const std::size_t sep = input.find(kDataSeparator);
  const std::string_view spec_part = sep == std::string_view::npos ? input : input.substr(0, sep);
  const std::string_view data_part =
      sep == std::string_view::npos ? std::string_view{} : input.substr(sep + kDataSeparator.size());

  StationOutcome result;
  std::ostringstream console, report, csv;
  std::istringstream console_in;
  Context ctx(console, console_in);
  RunState state;
  StationRun st;
  st.spec_name = pad_text("fuzz.spc", kNameWidth);
  try {
    bool want_csv = false;
    std::istringstream spec_in(without_csv_lines(spec_part, want_csv));
    reset_station_spec(st.spec, state.lowout, state.skew_methods);
    read_spec_file(ctx, spec_in, st.spec_name, st.spec, state.lowout, state.skew_methods, state.csv);
    derive_spec_values(ctx, st.spec_name, st.spec, state.lowout, state.skew_methods);

    std::istringstream data_in{std::string(data_part)};
    st.counts.data_lines = read_data_file(ctx, data_in, "fuzz.txt", st.records);
    build_observations(ctx, st.spec, st.records, report, st.obs, st.counts);

    if (st.obs.n() <= max_fit_observations) {
      const ObservationSet& o = st.obs;
      const StationSpec& s = st.spec;
      emafit(ctx, state.lowout, state.skew_methods, o.n(), o.ql, o.qu, o.tl, o.tu, o.q_type, s.gensd, s.sdmse,
             s.genskew, s.skewmse, state.lowout.gbtype, s.lothresh_log, st.fit);
      const ReportInput in{st.spec_name, st.spec, st.counts, st.obs, st.fit, state.lowout, state.skew_methods};
      write_report(ctx, in, report, want_csv ? &csv : nullptr);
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
