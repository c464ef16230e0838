/*
 * Formats an analysed station as a text report and as CSV records. The report's section writers
 * share one FormattedOutput, so the order of their calls is the order on the page, and finish
 * follows the last record. Fortran-style format strings fix the columns. The fit's bounds and
 * thresholds are log10 values that become flows only as they are printed.
 */
#include "output/report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/csv_output.h"
#include "analysis/observations.h"
#include "morvelan/option_texts.h"
#include "output/report_fields.h"
#include "support/fortran_format.h"
#include "support/limits.h"
#include "support/text.h"
#include "support/version.h"

namespace morvelan {
namespace {

double pow10(double x) { return std::pow(10.0, x); }

// pow10 of the argument last given, computed again only for another one.
class LastPow10 {
 public:
  // Remembers a single argument, so it saves work only where equal values follow one another; each
  // column of thresholds therefore needs an object of its own.
  double operator()(double x) {
    if (!(x == x_)) {
      x_ = x;
      y_ = pow10(x);
    }
    return y_;
  }

 private:
  // NaN compares unequal to every number, so the first call computes its value instead of
  // returning the initial 0.
  double x_ = std::numeric_limits<double>::quiet_NaN();
  double y_ = 0.0;
};

// A low-outlier threshold (log10) in flow units; the flow floor (printed as
// zero) where the screening set none.
double threshold_flow(const std::optional<double>& log10_value) { return pow10(log10_value.value_or(kLogFloor)); }

double sd_of(const P3Moments& m) { return std::sqrt(m.variance); }

// Method codes are 4-character blank-padded texts.
std::string code4(std::string_view s) { return pad_text(s, 4); }

// The report's fields are blank-padded texts: names of 80 characters, the
// option texts of 132 (the fields print their first characters).
std::string name80(std::string_view s) { return pad_text(s, kNameWidth); }

// The station line of 80 columns: the name where the STATION lines placed
// it, else from column 0 (a station built in memory).
std::string station_line(const StationSpec& s) {
  // A station column of 5 puts five blanks before the name, and the padding comes after it. The
  // report uses this line twice and the CSV file once, so the name is placed alike in all of them.
  return pad_text(std::string(static_cast<std::size_t>(s.station_column.value_or(0)), ' ') + s.station, 80);
}

// Local to this file. json.h declares a function of the same name and parameter that returns the
// unpadded code, so including that header here would make the calls ambiguous.
std::string low_outlier_code(LowOutlierMethod m) { return std::string(enum_text(m).report); }

std::string type_code(ObservationType t) { return std::string(enum_text(t).report); }

// The at-site skew method code the final fit used: the station's code, or
// B17B after the switch that low outliers of the multiple Grubbs-Beck test
// cause.
std::string site_method_code(const StationResult& r) {
  // The station's own method is looked up together with its text as written. A method the fit
  // switched to was never written by the user, so its code comes from the enum's report text
  // instead.
  if (r.fit.site_skew_method_used == r.spec.site_skew_method)
    return code4(option_text(r.spec.site_skew_method, r.spec.as_written.a_s_skew_opt));
  return code4(enum_text(r.fit.site_skew_method_used).report);
}

void write_header(const StationResult& in, FormattedOutput& out) {
  out.put<"(///,80('*'),//)">({});
  out.put<"(t40,a12)">({"EMA ANALYSIS"});
  // The version is a single-precision value.
  out.put<"(t33,a20,f6.3)">(
      {"Computed by Morvelan", static_cast<double>(std::strtof(MORVELAN_VERSION_TEXT, nullptr))});
  out.put<"(t39,a14)">({MORVELAN_CONTACT_NAME});
  out.put<"(t39,a15)">({MORVELAN_CONTACT_EMAIL});
  out.put<"(t39,a14)">({MORVELAN_CONTACT_PHONE});
  out.put_line(date_time_line());
  out.put<"(/,80('*'),//)">({});
  out.put<"(5x,a80)">({station_line(in.spec)});
  out.empty_lines(1);
  out.put<"(t30,' Spec. file',t50,a80)">({name80(in.spec_name)});
  out.put<"(t30,' Data file ',t50,a80)">({name80(in.spec.data_file)});
  out.empty_lines(1);
}

void write_input_summary(const StationResult& in, FormattedOutput& out) {
  const DataCounts& c = in.counts;
  const StationSpec& s = in.spec;
  const int n = in.observations.n();
  // The rows print in the order listed. Years without information are derived here: a historical
  // period of 100 years with 92 observations gives 8.
  const struct {
    const char* label;
    int value;
  } rows[] = {
      {" Historical Period Begins", in.first_year},
      {" Historical Period Ends", endyear_value(s)},
      {" Length of Historical Period", c.nyrs},
      {" Total No. of Observations", n},
      {" Years Without Information", c.nyrs - n},
      {" Number of Peaks", c.peaks},
      {" Peaks Not Used", c.peaks_not_used},
      {" Systematic Peaks", c.systematic},
      {" Historic Peaks", c.historic},
      {" Years of Historic Record", in.years_of_historic_record},
      {" Number of Uncensored Peaks", c.uncensored},
      {" Number of Interval Peaks", c.interval},
      {" Number Left Censored Peaks", c.left_censored},
      {" Number Right Censored ", c.right_censored},
  };
  for (const auto& r : rows) out.put<"(t30,a,t59,i9)">({r.label, r.value});

  out.put<"(t30,' At-Site Skew Method ',t59,5x,a4)">({site_method_code(in)});
  out.put<"(t30,' Skew Option',t61,a11)">(
      {pad_text(option_text(s.skew_option, s.as_written.skewopt), kTokenWidth)});
  out.put<"(t30,' Generalized Skew',t59,f9.2)">({genskew_value(s)});
  out.put<"(t30,' Standard Error',t59,f9.4)">({skewsd_value(s)});
  // Printed with its sign, whereas plot_data takes the absolute value of the same number.
  out.put<"(t30,' (Pseudo)-MSE Employed',t53,g15.3)">({in.skew_mse_employed});
  out.put<"(t30,' Gage Base Discharge',t59,f9.1)">({gagebase_value(s)});
  // These two lines appear only when left-tail censoring is on. The threshold is held as log10,
  // and a missing one falls back to the flow floor.
  if (s.clt_on) {
    out.put<"(t30,' Cens. Left Tail Pct',t59,f9.1)">({s.clt_pct});
    out.put<"(t30,' Cens. Threshold (Q)',t59,f9.1)">({pow10(c.cltq.value_or(kLogFloor))});
  }
}

// The lines of each low-outlier method between its type and the count of
// interval observations.

void write_grubbs_beck_lines(const StationResult& in, FormattedOutput& out) {
  // The critical value and the threshold are separate results of the screening (gbcrit and
  // gbthresh), and either may be absent; threshold_flow then prints the floor.
  const LowOutlierResult& lo = in.fit.low_outliers;
  out.put<"(t30,' Low-Outlier Bound',t57,'Grubbs-Beck Test')">({});
  // The screening makes one pass; the report lists it as iteration 1.
  out.put<"(t30,' Iteration',t59,i9)">({1});
  out.put<"(t30,' - No. LOs in Iter.',i2,t59,i9)">({1, lo.nlow});
  out.put<"(t30,' - Crit. Val. Iter.',i2,t59,f9.1)">({1, threshold_flow(lo.gbcrit)});
  out.put<"(t30,' - Thresh. Val. Iter.',i2,t59,f9.1)">({1, threshold_flow(lo.gbthresh)});
}

void write_fixed_lines(const StationResult& in, FormattedOutput& out) {
  out.put<"(t30,' Low-Outlier Bound',t55,'User Supplied')">({});
  out.put<"(t30,' User supplied LO Bound',t59,f9.1)">({threshold_flow(in.fit.low_outliers.gbthresh)});
}

void write_multiple_grubbs_beck_lines(const StationResult& in, FormattedOutput& out) {
  const LowOutlierResult& lo = in.fit.low_outliers;
  out.put<"(t30,' Low-Outlier Bound',t56,'Multiple G-B')">({});
  out.put<"(t30,' MGB L-O Threshold',t59,f9.1)">({threshold_flow(lo.gbthresh)});
  out.put<"(t30,' Number of Low Outliers',t59,i9)">({lo.nlow});
  // One line per low outlier and the first peak above them, as far as the
  // test collected systematic peaks (a recoded historical or censored year
  // counts among the low outliers but has no p-value of its own).
  const int collected = static_cast<int>(std::min(lo.qs.size(), lo.pvalues.size()));
  // With 3 low outliers and 10 collected peaks this gives 4 lines, the last for the first peak
  // above them. With only 2 collected it gives 2, which keeps the index inside both qs and
  // pvalues.
  const int lines = std::min(lo.nlow + 1, collected);
  for (int k = 0; k < lines; ++k) {
    const std::size_t u = static_cast<std::size_t>(k);
    const double p = lo.pvalues[u].value_or(kNotComputed);  // printed as the fixed layout prints -99
    out.put<"(t32,' P-value obs:',i3,' (Q=',e11.4,')  p=',f6.4,a4)">({k + 1, lo.qs[u], p, signif(p)});
  }
}

// Gives the method without screening an entry of the same signature, so the table needs no null
// pointer and the caller no test for one.
void write_no_lines(const StationResult&, FormattedOutput&) {}

struct LowOutlierLines {
  LowOutlierMethod method;
  void (*write)(const StationResult&, FormattedOutput&);
};
// Pairs each method with the writer of its own lines. A new method needs an entry here:
// write_low_outliers prints nothing between its type and interval lines for a method it does not
// find.
constexpr LowOutlierLines kLowOutlierLines[] = {
    {LowOutlierMethod::none, write_no_lines},
    {LowOutlierMethod::fixed, write_fixed_lines},
    {LowOutlierMethod::grubbs_beck, write_grubbs_beck_lines},
    {LowOutlierMethod::multiple_grubbs_beck, write_multiple_grubbs_beck_lines},
};

void write_low_outliers(const StationResult& in, FormattedOutput& out) {
  const LowOutlierMethod method = in.fit.low_outliers.method;
  out.put<"(t30,' Low-Outlier Type',t64,a4)">({low_outlier_code(method)});
  for (const LowOutlierLines& l : kLowOutlierLines)
    if (l.method == method) l.write(in, out);
  out.put<"(t30,' Total Number Interval Obs.',t59,i9)">({in.counts.interval});
}

// Prints mean, standard deviation and skew of the three fits, then the error variances of the
// skews. The fits carry variances, so the S column is their square root. The extra lines for
// non-default settings stand between the two blocks and leave the layout unchanged when those
// settings are off.
void write_moments(const StationResult& in, FormattedOutput& out) {
  const FitResults& fit = in.fit;
  out.empty_lines(2);
  out.put<"(t20,'ANNUAL FREQUENCY CURVE PARAMETERS ',' -- LOG-PEARSON TYPE III')">({});
  out.empty_lines(2);
  out.put<"(t10,'Log10 Moments',t50,'M',t60,'S',t70,'G')">({});
  out.put<"(t10,65('-'))">({});
  const P3Moments& site = fit.at_site;
  const P3Moments& b17 = fit.b17b_weighted;
  const P3Moments& final_fit = fit.final_fit;
  out.put<"(t10,'EMA, At-Site Data, w/o Reg. Skew',t45,3f10.6)">({site.mean, sd_of(site), site.skew});
  out.put<"(t10,'  EMA w/ Reg. Skew & B17B MSE(G)',t45,3f10.6)">({b17.mean, sd_of(b17), b17.skew});
  out.put<"(t10,'EMA w/Reg. Skew & EMA MSE(G)',t45,3f10.6)">(
      {final_fit.mean, sd_of(final_fit), final_fit.skew});
  if (in.spec.ema_constants == EmaConstants::exact_observations) {
    // Only with EMA_CONSTANTS EXACT: how these moments were computed.
    out.put<"(t10,'Small-sample n',i5,' (exact obs.); Morvelan ',a5,'; ',a4,' L-O',f10.1)">(
        {fit.small_sample_n, program_version_text(), low_outlier_code(fit.low_outliers.method),
         threshold_flow(fit.low_outliers.gbthresh)});
  }
  if (in.spec.ema_convergence == EmaConvergence::fixed_point) {
    // Only with EMA_CONVERGENCE FIXED_POINT: where the iterations stopped.
    out.put<"(t10,'EMA iterated to its fixed point (to rounding)')">({});
  }
  out.put<"(/,t15,'EMA Est. of At-Site MSE(G)',t45,f12.6)">({fit.site_skew_mse});
  out.put<"(t15,'B17B Est. of At-Site MSE(G)',t45,f12.6)">({in.b17b_site_skew_mse});
  // Without a regional MSE in the result, the square of the standard error stands in for it: 0.55
  // gives 0.302500.
  const double sd = skewsd_value(in.spec);
  out.put<"(t15,'MSE of Regional Skew',t45,f12.6)">({in.regional_skew_mse.value_or(sd * sd)});
}

void write_frequency_table(const StationResult& in, FormattedOutput& out) {
  out.empty_lines(2);
  out.put<"(t35,'EMA FREQUENCY ESTIMATES')">({});
  out.empty_lines(1);
  out.put<"(77('-'))">({});
  out.put<"(t1,'Ann. Exc. Prob.',t18,'EMA Est.',t29,'w/B17 MSE(G)',t42,'At-Site Est.',"
            "t57,'Ci-Low',t69,'CI-High')">({});
  out.put<"(77('-'))">({});
  for (const FrequencyRow& row : in.frequency) {
    // The label, blank and fields take 5 + 1 + 6 + 3 x 13 + 2 x 13 = 77 columns, the length of the
    // dashed rules above; a changed width needs the rules and headings changed too.
    out.put<"('EMA-Q',1x,f6.4,3f13.2,2f13.2)">(
        {row.aep, row.estimate, row.b17b_estimate, row.at_site_estimate, row.ci_low, row.ci_high});
  }
}

void write_thresholds(const StationResult& in, FormattedOutput& out) {
  const StationSpec& s = in.spec;
  out.put<"(///,80('*'),//,'1')">({});
  out.empty_lines(2);
  out.put<"(t33,'PERCEPTION THRESHOLDS FOR EMA')">({});
  out.put<"(t33,29('-'))">({});
  out.empty_lines(1);
  out.put<"(t11,61('-'))">({});
  out.put<"(t11,' T',t16,'Beg. Year',t26,'End Year',t48,'T_lower',t63,'T_upper')">({});
  out.put<"(t11,61('-'))">({});
  int k = 0;
  for (const ThresholdSpec& t : s.thresholds) {
    ++k;
    // These limits are already flows and are printed without pow10, unlike the thresholds of the
    // fit. The cap turns an infinite upper limit into 1e50, a number the field can show.
    out.put<"(t11,i2,t21,i4,t30,i4,t45,1p,g12.5,3x,g12.5)">(
        {k, t.tyr_beg, t.tyr_end, t.tl_in, std::min(t.tu_in, 1e50)});
  }
  if (s.clt_on) {
    // The line ends after the censoring threshold.
    out.put<"(t11,a3,t21,i4,t30,i4,t45,1p,g12.5,3x,g12.5)">(
        {"CLT", begyear_value(s), endyear_value(s), pow10(in.counts.cltq.value_or(kLogFloor))});
  }
}

}  // namespace

// An exact observation (equal bounds) gets both flags, even when it repeats the row before. Any
// other row is shown only if it is the first or last, or if a bound, a threshold or the sequence
// of years breaks from its predecessor. So a flag marks where a run begins, and write_report finds
// where it ends by looking one row ahead. All spans must hold at least n elements.
void report_row_flags(int n, std::span<const double> ql, std::span<const double> qu,
                      std::span<const double> tl, std::span<const double> tu,
                      std::span<const int> wy, std::span<int> lprint, std::span<int> lprnt2) {
  for (int i = 0; i < n; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    if (ql[u] == qu[u]) {
      lprint[u] = 1;
      lprnt2[u] = 1;
      continue;
    }
    lprnt2[u] = 0;
    // The first row has no predecessor, so it must be settled here before the comparison below
    // reads index u - 1.
    bool shown = i == 0 || i == n - 1;
    if (!shown) {
      const std::size_t p = u - 1;
      // A gap in the years ends a run even if all four values repeat: 1950 followed by 1953 starts
      // a new one, so the dotted line does not hide missing years.
      shown = ql[u] != ql[p] || qu[u] != qu[p] || tl[u] != tl[p] || tu[u] != tu[p] || wy[u] != wy[p] + 1;
    }
    lprint[u] = shown ? 1 : 0;
  }
}

void write_report(const StationResult& in, std::ostream& file) {
  const FitResults& fit = in.fit;
  const ObservationSet& obs = in.observations;
  const int n = obs.n();
  const std::size_t nu = static_cast<std::size_t>(n);
  // Checked before anything is written, so a mismatch throws with the stream untouched. The loops
  // below index the fit's vectors and the station's observations by the same row number and rely
  // on these sizes.
  if (fit.ql.size() < nu || fit.qu.size() < nu || fit.tl.size() < nu || fit.tu.size() < nu ||
      obs.q_type.size() < nu || obs.wy.size() < nu)
    throw std::logic_error("write_report: screened observations do not match the station's observations");

  // Notices go straight to the stream, ahead of the header, before the formatter on the same
  // stream is created.
  for (const InputNotice& notice : in.notices) write_input_notice(file, notice);
  FormattedOutput out(file);
  write_header(in, out);
  write_input_summary(in, out);
  write_low_outliers(in, out);
  write_moments(in, out);
  write_frequency_table(in, out);
  write_thresholds(in, out);

  // Data representation: the observations as the fit saw them. A run of
  // identical censored or interval years shows its first row, a dotted line
  // and its last row.
  out.empty_lines(4);
  out.put<"(t35,'EMA REPRESENTATION OF DATA')">({});
  out.put<"(t35,26('-'))">({});
  out.put<"(/,5x,a80,/)">({station_line(in.spec)});
  out.put<"(t13,63('-'))">({});
  out.put<"(t13,'Year',t25,'Q_lower',t40,'Q_upper',t52,'T_lower',t67,'T_upper',t77,'Q_type')">({});
  out.put<"(t13,73('-'))">({});

  // The extra last element of lprint stays 0, so the loop can read lprint[i + 1] on the final row
  // without going out of bounds.
  std::vector<int> lprint(nu + 1, 0), lprnt2(nu, 0);
  report_row_flags(n, fit.ql, fit.qu, fit.tl, fit.tu, obs.wy, lprint, lprnt2);
  // An exact peak's upper bound is its lower one, and the thresholds repeat
  // from row to row: their flows are computed again only when they change.
  LastPow10 lower_threshold, upper_threshold;
  for (std::size_t i = 0; i < nu; ++i) {
    // A row prints if it begins a run or if the next row begins another. For identical years 1951
    // to 1955 with a different 1956, 1951 prints, 1952 becomes the dotted line, 1953 and 1954
    // print nothing and 1955 prints as the end of the run.
    if (lprint[i] || lprint[i + 1]) {
      const double ql = pow10(fit.ql[i]);
      const double qu = fit.qu[i] == fit.ql[i] ? ql : pow10(fit.qu[i]);
      // Bounds and thresholds come from the fit but the type from the station's observations, so a
      // recoded peak shows its new range beside the type it was read with. An infinite upper
      // threshold prints as 1e10.
      out.put<"(1x,i15,2f15.1,2(g14.5,1x),0p,a10)">({obs.wy[i], ql, qu, lower_threshold(fit.tl[i]),
                                                     std::min(upper_threshold(fit.tu[i]), 1e10),
                                                     type_code(obs.q_type[i])});
    } else if (i > 0 && lprint[i - 1]) {
      out.put<"(t35,'  . . .')">({});
    }
  }

  out.put<"(///,t20,'        SORTED OBSERVATIONS          ')">({});
  out.put<"(t20,'(Hirsch/Stedinger Plotting Positions)')">({});
  out.put<"(T20,37('-'),//)">({});
  out.put<"(t13,53('-'))">({});
  out.put<"(t13,'Year',t18,'Plot Pos',t31,'Obs. Q',t43,'Fit Value Q',t60,'% Diff')">({});
  out.put<"(t13,53('-'))">({});
  for (const SortedObservation& o : in.sorted) {
    // The stored position is turned into its complement, so 0.98 prints as 0.0200; the CSV rows do
    // the same.
    out.put<"(1x,i15,f9.4,2(g14.5,1x),f10.2)">({o.year, 1.0 - o.pp, o.flow, o.fitted, o.percent_diff});
  }
  out.finish();
}

// Uses the final fit's moments only, not the other two fits of the report. Station, moments,
// frequency rows, heading and observations must be written in this order, since the calls follow
// one another into the same output.
void write_csv(const StationResult& in, std::ostream& file) {
  FormattedOutput csv(file);
  csv_station(csv, station_line(in.spec), name80(in.spec_name), name80(in.spec.data_file), in.first_year,
              endyear_value(in.spec));
  csv_moments(csv, in.fit.final_fit);
  for (const FrequencyRow& row : in.frequency) {
    // The second value is the return period in years: a probability of 0.01 gives 100.
    csv_frequency_row(csv, row.aep, 1.0 / row.aep, row.z, row.estimate, row.ci_low, row.ci_high);
  }
  csv_observation_heading(csv);
  for (const SortedObservation& o : in.sorted) {
    // Unlike the report's sorted table, the row also carries the deviate o.z and the upper flow,
    // and leaves out the percent difference.
    csv_observation_row(csv, o.year, 1.0 - o.pp, o.z, o.flow, o.upper, o.fitted);
  }
  csv.finish();
}

}  // namespace morvelan
