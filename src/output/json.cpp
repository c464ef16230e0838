#include "output/json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "morvelan/option_texts.h"
#include "output/notes.h"
#include "support/text.h"
#include "support/version.h"

namespace morvelan {

const char* json_name(WeightOption o) { return enum_text(o).json.data(); }

const char* json_name(RecordFlag f) { return enum_text(f).json.data(); }

namespace {

// Keys keep the order written here, which is the order of the report.
using json = nlohmann::ordered_json;

// Flows of the analysis are held as base-10 logarithms; the document gives
// them in flow units, converted as the report converts them.
double flow(double log10_value) { return std::pow(10.0, log10_value); }

// A double as a JSON number, or null when it is not finite (JSON has no
// NaN or infinity).
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// A text of the result without its surrounding blanks, as valid UTF-8
// (a name cut inside a character loses that character; other bytes that
// are not UTF-8 become U+FFFD).
std::string text(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  s = b == std::string_view::npos ? std::string_view{} : rtrim(s.substr(b));
  return utf8_text(s);
}

std::string_view site_method_name(SiteSkewMethod m) { return enum_text(m).json; }

std::string_view low_outlier_name(LowOutlierMethod m) { return enum_text(m).json; }

std::string_view type_name(ObservationType t) { return enum_text(t).json; }

// A low-outlier threshold (log10) in flow units; null where the screening
// set none.
json threshold_or_null(const std::optional<double>& log10_value) {
  return log10_value ? number(flow(*log10_value)) : json(nullptr);
}

json year_or_null(const std::optional<int>& y) { return y ? json(*y) : json(nullptr); }

json number_or_null(const std::optional<double>& v) { return v ? number(*v) : json(nullptr); }

json station_part(const StationResult& r) {
  json flags = json::array();
  for (const RecordFlagSpan& f : r.spec.record_flags)
    flags.push_back({{"flag", json_name(f.flag)}, {"first_year", f.first_year}, {"last_year", f.last_year}});
  return {{"name", text(r.spec.station)},
          {"site_no", r.spec.site_no.empty() ? json(nullptr) : json(text(r.spec.site_no))},
          {"spec_file", text(r.spec_name)},
          {"data_file", text(r.spec.data_file)},
          {"record_flags", flags}};
}

json options_part(const StationResult& r) {
  const StationSpec& s = r.spec;
  json thresholds = json::array();
  for (const ThresholdSpec& t : s.thresholds) {
    thresholds.push_back({{"first_year", t.tyr_beg},
                          {"last_year", t.tyr_end},
                          {"lower", number(t.tl_in)},
                          {"upper", number(t.tu_in)}});
  }
  return {
      {"raw",
       {{"skewopt", text(option_text(s.skew_option, s.as_written.skewopt))},
        {"sdopt", text(option_text(s.sd_option, s.as_written.sdopt))},
        {"a_s_skew_opt", text(option_text(s.site_skew_method, s.as_written.a_s_skew_opt))},
        {"lomethod", enum_text(s.low_outlier_method).code}}},
      {"skew_option", json_name(s.skew_option)},
      {"genskew", number_or_null(s.genskew)},
      {"skewsd", number_or_null(s.skewsd)},
      {"skewmse", number_or_null(s.skewmse)},
      {"skew_mse_employed", number(r.skew_mse_employed)},
      {"sd_option", json_name(s.sd_option)},
      {"gensd", number_or_null(s.gensd)},
      {"sdsd", number_or_null(s.sdsd)},
      {"sdmse", number_or_null(s.sdmse)},
      {"site_skew_method", site_method_name(s.site_skew_method)},
      {"low_outlier_method", low_outlier_name(s.low_outlier_method)},
      {"lothresh", number_or_null(s.lothresh)},
      {"ema_constants", constants_name(s.ema_constants)},
      {"ema_convergence", convergence_name(s.ema_convergence)},
      {"gagebase", number_or_null(s.gagebase)},
      {"begyear", year_or_null(s.begyear)},
      {"endyear", year_or_null(s.endyear)},
      {"histperiod", year_or_null(s.histperiod)},
      {"csv", s.csv},
      {"clt", {{"on", s.clt_on}, {"percent", number(s.clt_pct)}}},
      {"thresholds", thresholds},
  };
}

// How the result was computed, in one place for a reviewer: the program
// version, the small-sample constants of the moment updates, the stopping
// rule of the EMA iterations and the low-outlier method with its threshold.
json provenance_part(const StationResult& r) {
  const LowOutlierResult& lo = r.fit.low_outliers;
  return {{"program_version", program_version_text()},
          {"ema_constants", constants_name(r.spec.ema_constants)},
          {"small_sample_n", r.fit.small_sample_n},
          {"ema_convergence", convergence_name(r.spec.ema_convergence)},
          {"low_outlier_method", low_outlier_name(lo.method)},
          {"low_outlier_threshold", threshold_or_null(lo.gbthresh)}};
}

json counts_part(const StationResult& r) {
  const DataCounts& c = r.counts;
  const int n = r.observations.n();
  return {
      {"data_lines", c.data_lines},
      // The report's "Historical Period Begins": the first year that carries
      // information, else BEGYEAR (null when that is not given either).
      {"period_begins", r.observations.n() == 0 ? year_or_null(r.spec.begyear) : json(r.first_year)},
      {"period_ends", year_or_null(r.spec.endyear)},
      {"period_years", c.nyrs},
      {"observations", n},
      {"years_without_information", c.nyrs - n},
      {"peaks", c.peaks},
      {"peaks_not_used", c.peaks_not_used},
      {"systematic", c.systematic},
      {"historic", c.historic},
      {"years_of_historic_record", r.years_of_historic_record},
      {"uncensored", c.uncensored},
      {"interval", c.interval},
      {"left_censored", c.left_censored},
      {"right_censored", c.right_censored},
      {"clt_threshold", r.spec.clt_on && c.cltq ? number(flow(*c.cltq)) : json(nullptr)},
  };
}

json low_outliers_part(const StationResult& r) {
  const FitResults& fit = r.fit;
  const LowOutlierResult& lo = fit.low_outliers;
  // The screening makes one pass.
  json passes = json::array();
  passes.push_back({{"count", lo.nlow},
                    {"critical_value", threshold_or_null(lo.gbcrit)},
                    {"threshold", threshold_or_null(lo.gbthresh)}});
  json candidates = json::array();
  const std::size_t collected = std::min(lo.qs.size(), lo.pvalues.size());
  for (std::size_t k = 0; k < collected; ++k) {
    const std::optional<double>& p = lo.pvalues[k];
    const bool estimated = k < lo.pvalue_estimated.size() && lo.pvalue_estimated[k] != 0;
    candidates.push_back({{"rank", static_cast<int>(k) + 1},
                          {"flow", number(lo.qs[k])},
                          {"p_value", number_or_null(p)},
                          {"p_value_estimated", estimated}});
  }
  json recoded = json::array();
  for (int j : lo.recoded) {
    if (j >= 0 && j < r.observations.n()) recoded.push_back(r.observations.wy[static_cast<std::size_t>(j)]);
  }
  return {
      {"method", low_outlier_name(lo.method)},
      {"code", low_outlier_code(lo.method)},
      {"critical_value", threshold_or_null(lo.gbcrit)},
      {"threshold", threshold_or_null(lo.gbthresh)},
      {"count", lo.nlow},
      {"years", recoded},
      {"passes", passes},
      {"candidates", candidates},
  };
}

// Gives both forms of the spread: a variance of 0.04 has an sd of 0.2. A negative variance makes
// the square root NaN, so sd is then null while the variance still shows its value. The moments
// stay in log10 units.
json moments_of(const P3Moments& m) {
  return {{"mean", number(m.mean)},
          {"sd", number(std::sqrt(m.variance))},
          {"variance", number(m.variance)},
          {"skew", number(m.skew)}};
}

json moments_part(const StationResult& r) {
  const FitResults& fit = r.fit;
  // The report prints the station's own code when the fit kept its method.
  const std::string used_code = fit.site_skew_method_used == r.spec.site_skew_method
                                    ? text(option_text(r.spec.site_skew_method, r.spec.as_written.a_s_skew_opt))
                                    : std::string("B17B");
  return {
      {"at_site", moments_of(fit.at_site)},
      {"b17b", moments_of(fit.b17b_weighted)},
      {"final", moments_of(fit.final_fit)},
      {"site_skew_method_used", site_method_name(fit.site_skew_method_used)},
      {"site_skew_code_used", used_code},
      {"mse",
       {{"ema_at_site", number(fit.site_skew_mse)},
        {"b17b_at_site", number(r.b17b_site_skew_mse)},
        {"regional", number_or_null(r.regional_skew_mse)}}},
  };
}

json frequency_part(const StationResult& r) {
  json rows = json::array();
  for (const FrequencyRow& f : r.frequency) {
    rows.push_back({{"aep", number(f.aep)},
                    {"non_exceedance", number(f.pq)},
                    {"z", number(f.z)},
                    {"estimate", number(f.estimate)},
                    {"b17b_estimate", number(f.b17b_estimate)},
                    {"at_site_estimate", number(f.at_site_estimate)},
                    {"ci_low", number(f.ci_low)},
                    {"ci_high", number(f.ci_high)},
                    {"variance", number(f.variance)}});
  }
  return rows;
}

// The rows at requested probabilities and level (null when none were asked).
json requested_part(const StationResult& r) {
  if (!r.requested) return nullptr;
  json rows = json::array();
  for (const RequestedRow& q : r.requested->rows) {
    rows.push_back({{"aep", number(q.aep)},
                    {"estimate", number(q.estimate)},
                    {"ci_low", number(q.ci_low)},
                    {"ci_high", number(q.ci_high)},
                    {"variance", number(q.variance)}});
  }
  return {{"confidence", number(r.requested->confidence)}, {"rows", rows}};
}

// The observations as the fit used them (after screening), one per year.
json observations_part(const StationResult& r) {
  const ObservationSet& obs = r.observations;
  const FitResults& fit = r.fit;
  const std::size_t n = static_cast<std::size_t>(obs.n());
  // One flag per observation, filled from the recoded positions, so that the row loop can test a
  // year directly without searching the list again.
  std::vector<char> low(n, 0);
  for (int j : fit.low_outliers.recoded) {
    if (j >= 0 && static_cast<std::size_t>(j) < n) low[static_cast<std::size_t>(j)] = 1;
  }
  // The loop below indexes these arrays by the same i up to n, so a shorter one would be read past
  // its end. A mismatch means that the fit belongs to another set of observations, and it stops
  // the document with an exception.
  if (fit.ql.size() < n || fit.qu.size() < n || fit.tl.size() < n || fit.tu.size() < n || obs.wy.size() < n ||
      obs.q_type.size() < n || obs.qu.size() < n)
    throw std::logic_error("json_text: screened observations do not match the station's observations");
  json rows = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    // Bounds and thresholds are logarithms: 3 becomes a flow of 1000, minus infinity becomes 0,
    // and plus infinity stays infinite and is written as null.
    json row = {{"year", obs.wy[i]},
                {"lower", number(flow(fit.ql[i]))},
                {"upper", number(flow(fit.qu[i]))},
                {"threshold_lower", number(flow(fit.tl[i]))},
                {"threshold_upper", number(flow(fit.tu[i]))},
                {"type", type_name(obs.q_type[i])},
                {"low_outlier", low[i] != 0}};
    // Screening replaces the bounds of a low outlier, so the values read from the input are added
    // under their own keys. Other rows lack these keys, and readers must not expect them there.
    if (low[i]) {
      row["recorded_lower"] = number(flow(obs.ql[i]));
      row["recorded_upper"] = number(flow(obs.qu[i]));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

json sorted_part(const StationResult& r) {
  json rows = json::array();
  for (const SortedObservation& o : r.sorted) {
    // pp is a non-exceedance probability, while the plotting position is the exceedance: 0.9 is
    // written as 0.1. The flows are in flow units already and must not pass through flow().
    rows.push_back({{"year", o.year},
                    {"plotting_position", number(1.0 - o.pp)},
                    {"non_exceedance", number(o.pp)},
                    {"z", number(o.z)},
                    {"flow", number(o.flow)},
                    {"fitted", number(o.fitted)},
                    {"percent_diff", number(o.percent_diff)}});
  }
  return rows;
}

// The trend and change-point tests of the systematic record (null under
// 10 peaks).
json trend_part(const StationResult& r) {
  if (!r.trend) return nullptr;
  const TrendResult& t = *r.trend;
  const MannKendallResult& mk = t.mann_kendall;
  return {{"n", t.n},
          {"mann_kendall",
           {{"s", mk.s},
            {"variance", number(mk.variance)},
            {"z", number(mk.z)},
            {"p_value", number(mk.p_value)},
            {"tau", mk.tau ? number(*mk.tau) : json(nullptr)}}},
          {"sen_slope", number(t.sen_slope)},
          {"pettitt", {{"k", t.pettitt.k}, {"year", t.pettitt.year}, {"p_value", number(t.pettitt.p_value)}}}};
}

json notices_part(const StationResult& r) {
  json rows = json::array();
  for (const InputNotice& n : r.notices) {
    // A notice holds its bounds and thresholds as logarithms, so all four are converted.
    rows.push_back({{"year", n.year},
                    {"lower", number(flow(n.ql))},
                    {"upper", number(flow(n.qu))},
                    {"threshold_lower", number(flow(n.tl))},
                    {"threshold_upper", number(flow(n.tu))}});
  }
  return rows;
}

json warnings_part(const StationResult& r) {
  json rows = json::array();
  for (const Warning& w : r.warnings) {
    rows.push_back({{"file", text(w.file)}, {"line", w.line}, {"text", text(w.text)}});
  }
  return rows;
}

}  // namespace

const char* low_outlier_code(LowOutlierMethod m) { return enum_text(m).code.data(); }

const char* constants_name(EmaConstants c) { return enum_text(c).json.data(); }

const char* convergence_name(EmaConvergence c) { return enum_text(c).json.data(); }

std::string json_text(const StationResult& r) {
  json doc;
  doc["schema"] = kJsonSchemaVersion;
  doc["program"] = {{"name", "morvelan"}, {"version", program_version_text()}};
  doc["provenance"] = provenance_part(r);
  // "ok" for an analysed station; "not_finite" when a printed moment,
  // quantile or limit is not a finite number (the program then counts the
  // station as failed), with the message naming the likely input;
  // "warning" when the computation hit numerical trouble, with the values
  // it touched.
  if (r.non_finite) {
    doc["status"] = "not_finite";
    doc["status_message"] = text(non_finite_message(*r.non_finite));
  } else if (!r.troubles.empty()) {
    std::string message;
    for (const NumericalTrouble& t : r.troubles) message += (message.empty() ? "" : "; ") + t.message;
    doc["status"] = "warning";
    doc["status_message"] = text(message);
  } else {
    doc["status"] = "ok";
    doc["status_message"] = "";
  }
  doc["station"] = station_part(r);
  doc["options"] = options_part(r);
  doc["counts"] = counts_part(r);
  doc["low_outliers"] = low_outliers_part(r);
  doc["moments"] = moments_part(r);
  doc["frequency"] = frequency_part(r);
  doc["requested"] = requested_part(r);
  doc["observations"] = observations_part(r);
  doc["sorted"] = sorted_part(r);
  doc["trend"] = trend_part(r);
  doc["notices"] = notices_part(r);
  doc["warnings"] = warnings_part(r);
  // Every text was made valid UTF-8 above; replace is a last safeguard.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The text is complete before the first character is written, so an exception from json_text
// leaves the stream untouched.
void write_json(const StationResult& result, std::ostream& out) { out << json_text(result); }

}  // namespace morvelan
