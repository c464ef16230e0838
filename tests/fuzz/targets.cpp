/*
 * Runs one fuzz input through a part of the program and aborts when the result breaks a rule. A
 * caller picks a function with target_named and hands it the input: the station and JSON targets
 * pass the text to run_station_text under one fit budget, the peak target imports it and reads the
 * written files back, and the plot target turns the bytes into numbers through Bytes. A refusal of
 * bad input ends a target quietly, while a violated rule goes to broken.
 */
#include "support/computation.h"
#include "support/run_stop.h"
#include "targets.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "input/data_file.h"
#include "input/guarded_input.h"
#include "input/nwis_writer.h"
#include "input/station_spec.h"
#include "input/waterdata.h"
#include "output/json.h"
#include "plot/model.h"
#include "plot/plot.h"
#include "station_input.h"
#include "support/text.h"

namespace morvelan::fuzz {

namespace {

// Fit budget per input, as the station target's.
constexpr int kMaxFitObservations = 400;

// Ends the process by abort, not by an exception, so that the handlers in peaks_target and
// plot_model_target cannot swallow a broken rule.
[[noreturn]] void broken(const std::string& what) {
  std::cerr << "fuzz invariant broken: " << what << '\n';
  std::abort();
}

void station_target(std::string_view input) { (void)run_station_text(input, kMaxFitObservations); }

// Bytes read as numbers, zeros once they run out.
class Bytes {
 public:
  explicit Bytes(std::string_view s) : s_(s) {}
  std::uint8_t byte() { return at_ < s_.size() ? static_cast<std::uint8_t>(s_[at_++]) : 0; }
  double number() {
    // One byte chooses between a plain value and raw bits (NaN, infinities,
    // subnormals, huge values).
    const std::uint8_t kind = byte();
    // Two zero bytes give -100, two bytes of 255 give 65535 / 16 - 100 = 3995.9375, in steps of
    // 1/16.
    if (kind % 4 != 0) return (static_cast<double>(byte()) * 256.0 + byte()) / 16.0 - 100.0;
    // Once the bytes run out, kind is 0 and leads here, so number() then gives eight zero bytes,
    // 0.0.
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double flow() {
    const double v = number();
    // Reads a moderate value as twentieths of a decade: 40 gives 10^2 = 100, and the flows span
    // 1e-5 to 1e10. NaN, infinities and values outside the range pass unchanged.
    return std::isfinite(v) && v > -100.0 && v < 200.0 ? std::pow(10.0, v / 20.0) : v;
  }
  bool done() const { return at_ >= s_.size(); }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

void peaks_target(std::string_view input) {
  std::vector<nwis::ImportedStation> stations;
  try {
    stations = nwis::import_peaks(nwis::read_peak_text(input, "fuzz.rdb"), {});
  } catch (const RunStop& refused) {
    // A peak file the importer refuses; it throws no other stop.
    if (refused.cause() != StopCause::input) throw;
    return;
  }
  for (const nwis::ImportedStation& st : stations) {
    // The specification names the data file fuzz.txt, the name under which its text is read below.
    const std::string spc = nwis::spc_text(st, "fuzz.txt"), txt = nwis::txt_text(st);
    std::ostringstream console;
    Computation ctx(&console);
    try {
      StationSpec spec;
      reset_station_spec(spec);
      std::istringstream spec_in(spc);
      read_spec_file(ctx, spec_in, pad_text("fuzz.spc", kNameWidth), spec);
      std::istringstream data_in(txt);
      std::vector<DataRecord> records;
      read_data_file(ctx, data_in, "fuzz.txt", records);
      if (records.size() != st.peaks.size())
        broken("the data file of site " + st.site_no + " reads back " + std::to_string(records.size()) +
               " records of " + std::to_string(st.peaks.size()) + " peaks");
    } catch (const RunStop& stop) {
      // The importer's files must read: a stop on them is a fault of the writer.
      broken("the files of site " + st.site_no + " do not read: " + stop.what());
    }
  }
}

void json_target(std::string_view input) {
  const StationOutcome o = run_station_text(input, kMaxFitObservations);
  if (!o.result) return;
  const std::string text = json_text(*o.result);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    broken(std::string("the JSON document does not parse: ") + e.what());
  }
  if (!doc.is_object() || !doc.contains("schema") || !doc.contains("frequency"))
    broken("the JSON document lacks its schema or frequency key");
}

void plot_model_target(std::string_view input) {
  Bytes b(input);
  plot::PlotData d;
  // The first byte gives the length, up to 39, and is also the first character of the name; the
  // name's bytes are read again as numbers.
  d.station = std::string(input.substr(0, std::min<std::size_t>(input.size(), b.byte() % 40)));
  d.mean = b.number();
  d.sd = b.number();
  d.skew = b.number();
  for (plot::FreqRow& r : d.rows) {
    // Maps -100..100 to 0..1; larger values give probabilities outside that range on purpose of
    // coverage.
    r.aep = b.number() / 200.0 + 0.5;
    r.estimate = b.flow();
    r.ci_low = b.flow();
    r.ci_high = b.flow();
  }
  const int years = b.byte() % 64, points = b.byte() % 64;
  int year = 1800 + b.byte();
  for (int i = 0; i < years; ++i) {
    plot::PlotObs o;
    // Steps of 0, 1 or 2 give repeated years and gaps, but no year goes back.
    year += b.byte() % 3;
    o.year = year;
    o.lower = b.flow();
    // An even byte draws a separate upper flow, which may lie below the lower one.
    o.upper = b.byte() % 2 ? o.lower : b.flow();
    o.threshold_lower = b.byte() % 2 ? 0.0 : b.flow();
    o.threshold_upper = b.byte() % 2 ? 1e20 : b.flow();
    d.years.push_back(o);
  }
  for (int i = 0; i < points; ++i) {
    plot::PlotPoint p;
    p.year = 1800 + b.byte();
    p.aep = b.number() / 200.0 + 0.5;
    p.flow = b.flow();
    p.upper = b.byte() % 2 ? p.flow : b.flow();
    d.sorted.push_back(p);
  }
  d.low_outlier_threshold = b.byte() % 2 ? 0.0 : b.flow();
  d.skew_used = static_cast<plot::SkewUsed>(b.byte() % 3);
  if (b.byte() % 2) d.station_skew = b.number();
  if (b.byte() % 2) d.regional_skew = b.number();
  if (b.byte() % 2) d.regional_skew_mse = b.number();
  if (b.byte() % 2) d.low_outlier_test = static_cast<plot::LowOutlierTest>(b.byte() % 4);
  d.low_outliers = b.byte();
  (void)plot::build_model(d);
  // The SVG writer measures its texts through cairo: slower, so only for
  // one input in eight.
  if (b.byte() % 8 != 0) return;
  // Exhausted input reads 0 in the test above, so a short input does get drawn.
  try {
    const std::string svg = plot::plot_bytes(d, plot::Format::svg);
    if (svg.find("<svg") == std::string::npos) broken("the SVG file has no svg element");
  } catch (const std::runtime_error&) {
    // A drawing failure is reported to the caller, as the program does.
  }
}

Target target_named(std::string_view name) {
  if (name == "station") return station_target;
  if (name == "peaks") return peaks_target;
  if (name == "json") return json_target;
  if (name == "plot-model") return plot_model_target;
  return nullptr;
}

}  // namespace morvelan::fuzz
