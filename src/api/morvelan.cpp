// The public API over the readers, the analysis and the formatters: the
// console of a library call is a string stream (or the caller's stream),
// and a stop becomes a morvelan::Error.
#include "morvelan/morvelan.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "analysis/analyse.h"
#include "input/data_file.h"
#include "input/station_spec.h"
#include "support/context.h"
#include "support/text.h"
#include "support/warning.h"

namespace morvelan {

namespace {

// Runs `body` with a context on `console`; a stop becomes an Error.
template <typename F>
auto with_context(std::ostream& console, F&& body) {
  std::istringstream no_input;
  Context ctx(console, no_input);
  try {
    return body(ctx);
  } catch (const RunStop& stop) {
    std::string msg = stop.what();
    const std::size_t b = msg.find_first_not_of(' ');
    throw Error(b == std::string::npos ? msg : msg.substr(b), stop.status(), stop.hint(), stop.warnings());
  }
}

const char* weight_text(WeightOption o) {
  switch (o) {
    case WeightOption::station: return "STATION";
    case WeightOption::weighted: return "WEIGHTED";
    case WeightOption::generalized: return "GENERALIZED";
    case WeightOption::general_var: return "GENERAL/VAR";
    case WeightOption::other: break;
  }
  return "WEIGHTED";
}

}  // namespace

std::string version() {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(std::strtof(MORVELAN_VERSION_TEXT, nullptr)));
  return text;
}

Station read_station(const std::string& spec_path) {
  std::ostringstream console;
  return with_context(console, [&](Context& ctx) {
    Station st;
    st.spec_name = spec_path;
    std::ifstream spec_in(spec_path);
    if (!spec_in) throw RunStop("Cannot open specification file: " + spec_path, 1);
    reset_station_spec(st.spec);
    try {
      st.spec_lines = read_spec_file(ctx, spec_in, pad_text(spec_path, kNameWidth), st.spec, {}, &st.warnings);
      finish_spec(ctx, pad_text(spec_path, kNameWidth), st.spec);
      const std::string data_path(rtrim(st.spec.data_file));
      if (data_path.empty()) throw RunStop("Specification file " + spec_path + " names no data file (I)", 1);
      std::ifstream data_in(data_path);
      if (!data_in) throw RunStop("Cannot open data file: " + data_path, 1);
      st.data_lines = read_data_file(ctx, data_in, data_path, st.records, &st.warnings);
    } catch (RunStop& stop) {
      // The warnings read before the stop travel with it.
      stop.add_warnings(st.warnings);
      throw;
    }
    return st;
  });
}

Station make_station(StationSpec spec, std::vector<DataRecord> records) {
  Station st;
  spec.station = pad_text(spec.station, 80);
  spec.data_file = pad_text(spec.data_file, 80);
  spec.skewopt = pad_text(weight_text(spec.skew_option), kTokenWidth);
  spec.sdopt = pad_text(weight_text(spec.sd_option), kTokenWidth);
  switch (spec.site_skew_method) {
    case SiteSkewMethod::adje: spec.site_skew_code = "ADJE"; break;
    case SiteSkewMethod::ema: spec.site_skew_code = "EMA "; break;
    case SiteSkewMethod::b17b: spec.site_skew_code = "B17B"; break;
  }
  switch (spec.low_outlier_method) {
    case LowOutlierMethod::none: spec.low_outlier_code = "NONE"; break;
    case LowOutlierMethod::fixed: spec.low_outlier_code = "FIXE"; break;
    case LowOutlierMethod::grubbs_beck: spec.low_outlier_code = "GBT "; break;
    case LowOutlierMethod::multiple_grubbs_beck: spec.low_outlier_code = "MGBT"; break;
  }
  st.spec = std::move(spec);
  st.records = std::move(records);
  return st;
}

StationResult analyse_station(const Station& station, std::ostream* console) {
  std::ostringstream sink;
  return with_context(console != nullptr ? *console : sink, [&](Context& ctx) {
    try {
      StationResult r = analyse_station(ctx, pad_text(station.spec_name, kNameWidth), station.spec,
                                        station.records, station.data_lines);
      r.warnings.insert(r.warnings.begin(), station.warnings.begin(), station.warnings.end());
      return r;
    } catch (RunStop& stop) {
      // Reading warnings first, then those the analysis found before it stopped.
      RunStop with_reading(stop.what(), stop.status(), stop.hint());
      with_reading.add_warnings(station.warnings);
      with_reading.add_warnings(stop.warnings());
      throw with_reading;
    }
  });
}

}  // namespace morvelan
