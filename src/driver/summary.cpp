#include "driver/summary.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "output/json.h"
#include "support/text.h"
#include "support/version.h"

namespace morvelan {

namespace {

// Annual exceedance probabilities of the frequency rows, as column labels.
constexpr const char* kAepLabels[kNumProbabilities] = {"0.995", "0.99", "0.95", "0.9",  "0.8",
                                                       "0.6667", "0.5", "0.4292", "0.2", "0.1",
                                                       "0.04", "0.02", "0.01", "0.005", "0.002"};
// Columns after spec_file, status and warnings: four counts, eight moments
// and MSEs, three numbers per probability, four of the trend tests; then the
// station's texts; then the provenance columns.
constexpr int kNumericColumns = 4 + 8 + 3 * kNumProbabilities + 4;
constexpr int kTextColumns = 4;
// After the program version: constants, their n, low-outlier method and
// threshold, stopping rule.
constexpr int kProvenanceColumns = 5;

// Tabs and line ends of a text become blanks.
std::string field_text(std::string s) {
  // A tab left in a stop message would shift the columns after it, and a line end would split the
  // row in two.
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  // Trimming also drops the padding of fixed-width names; a text of blanks alone becomes empty.
  const std::size_t b = s.find_first_not_of(' ');
  const std::size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A value that is not given is an empty field.
std::string optional_number(const std::optional<double>& v) { return v ? full_precision(*v) : std::string(); }

// "regulation 1950-2014; estimate 1990".
std::string record_flags_text(const std::vector<RecordFlagSpan>& flags) {
  std::string t;
  for (const RecordFlagSpan& f : flags) {
    if (!t.empty()) t += "; ";
    t += json_name(f.flag);
    t += ' ' + std::to_string(f.first_year);
    if (f.last_year != f.first_year) t += '-' + std::to_string(f.last_year);
  }
  return t;
}

int count_censored(const ObservationSet& obs) {
  int n = 0;
  for (ObservationType t : obs.q_type) n += t == ObservationType::censored;
  return n;
}

}  // namespace

std::string full_precision(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision argument to_chars gives the shortest text that reads back exactly, so 0.1
  // stays "0.1"; that fits easily in 64 characters.
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string summary_header() {
  std::string h =
      "spec_file\tstatus\twarnings\tsystematic\thistoric\tcensored\tlow_outliers\tmean\tsd\tskew"
      "\tat_site_skew\tat_site_skew_mse\tregional_skew\tregional_skew_mse\tb17b_at_site_skew_mse";
  for (const char* a : kAepLabels) {
    h += std::string("\tq_") + a + "\tci_low_" + a + "\tci_high_" + a;
  }
  h += "\tmann_kendall_p\tsen_slope\tpettitt_p\tpettitt_year";
  h += "\tstation\tsite_no\tskew_option\trecord_flags";
  h += "\tprogram_version\tema_constants\tsmall_sample_n\tlow_outlier_method\tlow_outlier_threshold"
       "\tema_convergence";
  return h;
}

std::string summary_line(const std::string& spec_file, const StationResult& r, int warnings) {
  const P3Moments& m = r.fit.final_fit;
  std::string l = field_text(spec_file);
  const auto field = [&l](const std::string& text) {
    l.push_back('\t');
    l.append(text);
  };
  field(r.troubles.empty() ? "ok" : "warning");
  field(std::to_string(warnings));
  for (int c : {r.counts.systematic, r.counts.historic, count_censored(r.observations), r.fit.low_outliers.nlow})
    field(std::to_string(c));
  for (double v : {m.mean, std::sqrt(m.variance), m.skew, r.fit.at_site.skew, r.fit.site_skew_mse})
    field(full_precision(v));
  // The regional skew and its MSE: empty when not given.
  field(optional_number(r.spec.genskew));
  field(optional_number(r.regional_skew_mse));
  field(full_precision(r.b17b_site_skew_mse));
  for (const FrequencyRow& row : r.frequency) {
    field(full_precision(row.estimate));
    field(full_precision(row.ci_low));
    field(full_precision(row.ci_high));
  }
  // The trend tests: empty fields for a record under 10 peaks.
  if (r.trend) {
    field(full_precision(r.trend->mann_kendall.p_value));
    field(full_precision(r.trend->sen_slope));
    field(full_precision(r.trend->pettitt.p_value));
    field(std::to_string(r.trend->pettitt.year));
  } else {
    for (int i = 0; i < 4; ++i) field("");
  }
  field(field_text(utf8_text(r.spec.station)));
  field(field_text(r.spec.site_no));
  field(json_name(r.spec.skew_option));
  field(record_flags_text(r.spec.record_flags));
  const LowOutlierResult& lo = r.fit.low_outliers;
  field(program_version_text());
  field(constants_name(r.spec.ema_constants));
  field(std::to_string(r.fit.small_sample_n));
  field(low_outlier_code(lo.method));
  // Empty where the screening set no threshold.
  field(lo.gbthresh ? full_precision(std::pow(10.0, *lo.gbthresh)) : std::string());
  field(convergence_name(r.spec.ema_convergence));
  return l;
}

std::string summary_failed_line(const std::string& spec_file, const std::string& message, int warnings) {
  std::string l = field_text(spec_file) + "\t" + field_text(message) + "\t" + std::to_string(warnings);
  for (int i = 0; i < kNumericColumns + kTextColumns; ++i) l += "	";
  l += '	';
  l += program_version_text();
  for (int i = 0; i < kProvenanceColumns; ++i) l += "	";
  return l;
}

}  // namespace morvelan
