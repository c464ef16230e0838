// Value types of a station analysis: the settings of a station, its peak
// records, and everything the analysis computes from them. Plain data, no
// behaviour; the reading, analysis and output functions are declared in
// morvelan/morvelan.h.
//
// Flows are in the units of the data file (cubic feet per second for NWIS
// records). Moments, bounds and thresholds of the fit are base-10
// logarithms of flows; -99 is the logarithm of the floor 1e-99 that stands
// for a zero flow, 99 marks a year that no perception threshold covers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "morvelan/diagnostic.h"

namespace morvelan {

// Number of probabilities of the frequency table.
inline constexpr int kNumProbabilities = 15;

// Mean, variance (not the standard deviation) and skew coefficient of the
// base-10 logarithms of the flows.
struct P3Moments {
  double mean = 0.0;
  double variance = 0.0;
  double skew = 0.0;
};

// Low-outlier screening method (LOMETHOD).
enum class LowOutlierMethod {
  none,                  // NONE
  fixed,                 // FIXE: the user threshold LOTHRESH
  grubbs_beck,           // GBT: single Grubbs-Beck test of Bulletin 17B
  multiple_grubbs_beck,  // MGBT (default)
};

// Method of the mean square error of the at-site skew (A_S_SKEW_OPT).
enum class SiteSkewMethod {
  adje,  // ADJE (default): EMA estimate scaled to the Bulletin 17B value of a complete record
  ema,   // any code beginning with EMA: the EMA estimate
  b17b,  // B17B: the Bulletin 17B formula
};

// How a regional value and its MSE are weighted (SKEWOPT, SDOPT).
enum class WeightOption {
  station,      // STATION (default): the regional value carries no weight (MSE 1e10)
  weighted,     // WEIGHTED: weighted by the MSEs
  generalized,  // GENERALIZED: the regional value replaces the at-site value (MSE 0)
  general_var,  // GENERAL/VAR: imposed, carrying its MSE (the MSE is passed negated)
  other,        // any other text: treated as WEIGHTED
};

// The count n of the small-sample constants c2 = n/(n-1) and
// c3 = n^2/((n-1)(n-2)) that correct the exact observations' sums of squares
// and cubes in every EMA moment update (EMA_CONSTANTS).
enum class EmaConstants {
  all_observations,    // ALL (default): n is the number of all observations
  exact_observations,  // EXACT: n is the number of exact (point) observations, as the
                       // worked examples of Bulletin 17C (2019) were computed
};

// When an EMA iteration stops (EMA_CONVERGENCE). The distance of an iterate
// to the one before is (dM)^2/V + (dV)^2/(10 V^2) + (dG)^2/100.
enum class EmaConvergence {
  standard,     // STANDARD (default): at the first distance of at most 1e-10
  fixed_point,  // FIXED_POINT: once a distance of at most 1e-10 was reached, at an
                // iterate equal to the one before or when 20 successive iterates bring
                // no smaller distance (rounding has stalled the iteration)
};

// Kind of a year of the record.
enum class ObservationType {
  systematic,  // covered by a threshold at or below the gage base
  historic,    // a recorded peak in a year that is not systematic
  censored,    // covered by a threshold above the gage base, no recorded peak
};

// One perception-threshold line: the years first..last perceive floods in
// [lower, upper] (flow units).
struct ThresholdSpec {
  int tyr_beg = 0;
  int tyr_end = 0;
  double tl_in = 0.0;
  double tu_in = 0.0;
};

// A property of part of the record that the importer reports from the
// NWIS peak codes: regulation or diversion (codes 5 and 6), urbanization,
// mining, agricultural changes or channelization (code C), estimated peaks
// (code 2). It changes no result; it travels with the station into its JSON
// document and the summary table.
enum class RecordFlag {
  regulation,
  urbanization,
  estimate,
};

// The water years first..last of the record carry `flag` (RECORD_FLAG lines).
struct RecordFlagSpan {
  RecordFlag flag = RecordFlag::regulation;
  int first_year = 0;
  int last_year = 0;
  bool operator==(const RecordFlagSpan&) const = default;
};

// The settings of one station, as its specification file gives them. A
// setting that is not given is empty (std::nullopt); texts carry no padding.
// Each option is held once, as its enum; the outputs print its code
// (option_text, morvelan/option_texts.h), or the text as written where the
// report reproduces one that is not a code (as_written).
struct StationSpec {
  // The station name: columns 9-80 of the STATION line without the blanks
  // around it. The line is cut at column 80, possibly inside a UTF-8
  // character; outputs other than the report show the name through
  // display_text() (morvelan/morvelan.h).
  std::string station;
  // The column (from 0) at which the report's station line shows the name,
  // as the STATION lines placed it: each centres the text of its columns
  // 9-80 by its length, and a later line overwrites only the columns its
  // own text covers. Empty: no STATION line placed it (a station built in
  // memory); the report shows the name from column 0. The report pads the
  // line to its 80 columns.
  std::optional<int> station_column;
  std::string data_file;        // the I line's path (at most 80 characters)
  std::string site_no;          // SITE_NO: the gage's site number, when known
  WeightOption sd_option = WeightOption::station;  // SDOPT
  std::optional<double> gensd;
  std::optional<double> sdmse;
  std::optional<double> sdsd;
  WeightOption skew_option = WeightOption::station;  // SKEWOPT
  std::optional<double> genskew;
  std::optional<double> skewmse;  // SKEWSD and SKEWMSE each set the other
  std::optional<double> skewsd;
  SiteSkewMethod site_skew_method = SiteSkewMethod::adje;  // A_S_SKEW_OPT
  LowOutlierMethod low_outlier_method = LowOutlierMethod::multiple_grubbs_beck;  // LOMETHOD
  // For the report and the JSON document, which print these options as the
  // specification file wrote them: the text, kept only where it is not the
  // code of the option's value (a SKEWOPT or SDOPT text that is none of the
  // codes, read as WEIGHTED, upper-cased; an A_S_SKEW_OPT code such as EMAX,
  // read as EMA, its first four characters). Empty: the code.
  struct AsWritten {
    std::string sdopt;
    std::string skewopt;
    std::string a_s_skew_opt;
  } as_written;
  EmaConstants ema_constants = EmaConstants::all_observations;
  EmaConvergence ema_convergence = EmaConvergence::standard;
  std::optional<int> begyear;
  std::optional<int> endyear;
  std::optional<int> histperiod;  // not given: the length of the period
  std::optional<double> lothresh;
  std::optional<double> gagebase;
  bool csv = false;
  bool clt_on = false;
  double clt_pct = 0.0;
  std::vector<ThresholdSpec> thresholds;
  std::vector<RecordFlagSpan> record_flags;
};

// One Q or QINT line of a data file: water year and the bounds of its peak
// (flow units; equal for a point value).
struct DataRecord {
  int wy_in = 0;
  double ql_in = 0.0;
  double qu_in = 0.0;
};

// The counts of the input summary.
struct DataCounts {
  int data_lines = 0;      // every line of the data file
  int nyrs = 0;            // length of the period
  int n = 0;               // observations kept
  int peaks = 0;           // records inside the period (duplicates counted)
  int peaks_not_used = 0;  // records outside the period
  int systematic = 0;
  int historic = 0;
  int uncensored = 0;      // kept observations with ql == qu
  int interval = 0;        // kept observations with ql != qu
  int left_censored = 0;   // ql < tl
  int right_censored = 0;  // qu > tu
  // Censoring threshold of the CLT option, log10; empty without CLT or when
  // the percentile lies outside the record (no year is censored by it).
  std::optional<double> cltq;
};

// The observations of a station, one per year that carries information:
// parallel arrays, log10 bounds of the peak and of the perception threshold.
struct ObservationSet {
  std::vector<double> ql, qu, tl, tu;
  std::vector<int> wy;
  std::vector<ObservationType> q_type;
  int n() const { return static_cast<int>(ql.size()); }
};

// A year of the systematic record whose peak is zero or missing: the year
// and its bounds and thresholds (log10), as the input check reports them.
struct InputNotice {
  int year = 0;
  double ql = 0.0, qu = 0.0, tl = 0.0, tu = 0.0;
};

// Result of the low-outlier screening.
struct LowOutlierResult {
  LowOutlierMethod method = LowOutlierMethod::multiple_grubbs_beck;
  // The low-outlier threshold (log10 of the flow): observations below it
  // are recoded as low outliers. Empty when the screening set none (NONE, a
  // FIXE without a positive LOTHRESH, too few peaks for the test, or no low
  // outlier found by the multiple test).
  std::optional<double> gbcrit;
  // The upper bound (log10 of the flow) given to the recoded observations;
  // empty when the screening set none.
  std::optional<double> gbthresh;
  int nlow = 0;  // observations recoded as low outliers
  // The systematic point peaks collected for the test, ascending, flow
  // units, and the p-value of the k-th smallest of them in pvalues[k-1]
  // (empty where none was computed). Empty for NONE and FIXE.
  std::vector<double> qs;
  std::vector<std::optional<double>> pvalues;
  // Per collected peak: 1 where pvalues holds an estimate (within about
  // 1e-6 of the exact integral, and 1e-4 of the full integral's own value)
  // instead of the full integral, which the
  // analysis computes for the printed p-values and those near 0.01 and 0.10
  // unless every p-value is asked for (AnalysisOptions::every_pvalue).
  std::vector<char> pvalue_estimated;
  // Indices (into the observations) of the observations recoded as low
  // outliers, ascending; nlow of them.
  std::vector<int> recoded;
};

// What the frequency-curve fit computes.
struct FitResults {
  // The three moment fits: the final fit (the regional skew weighted with
  // the MSE of the station's at-site skew method), the at-site fit, and the
  // fit with the regional skew weighted by the Bulletin 17B MSE.
  P3Moments final_fit;
  P3Moments at_site;
  P3Moments b17b_weighted;
  // Non-exceedance probabilities, log10 quantiles of the final fit and their
  // 95 % confidence limits (log10).
  std::array<double, kNumProbabilities> pq{}, yp{}, ci_low{}, ci_high{};
  double site_skew_mse = 0.0;  // MSE of the at-site skew by the method used
  LowOutlierResult low_outliers;
  // The at-site skew MSE method of the final fit: the station's, or B17B
  // when the multiple Grubbs-Beck test found low outliers.
  SiteSkewMethod site_skew_method_used = SiteSkewMethod::adje;
  // Variance of each log10 quantile yp as its confidence limits use it (near
  // zero skew interpolated between the band edges as the limits are).
  std::array<double, kNumProbabilities> yp_variance{};
  // Rows at requested probabilities, log10, in the order requested.
  struct Requested {
    double confidence = 0.95;  // two-sided level of the limits
    std::vector<double> pq, yp, ci_low, ci_high, variance;
    std::string console;  // what their computation wrote (the run's console never shows it)
  };
  Requested requested;
  // Moment fits of the station (of the four: at-site, B17B-weighted, at-site,
  // final) whose EMA iteration reached its cycling correction (after 1000
  // iterates without convergence).
  int cycling_fits = 0;
  // The count n of the small-sample constants c2 = n/(n-1), c3 =
  // n^2/((n-1)(n-2)) of the fit's moment updates: the observations, or with
  // EmaConstants::exact_observations the exact ones after screening.
  int small_sample_n = 0;
  // The observations as the fit used them after screening (log10).
  std::vector<double> ql, qu, tl, tu;
};

// One row of the frequency table (flows in data units).
struct FrequencyRow {
  double pq = 0.0;   // non-exceedance probability
  double aep = 0.0;  // annual exceedance probability, 1 - pq
  double z = 0.0;    // standard normal quantile of pq
  double estimate = 0.0;          // final fit
  double b17b_estimate = 0.0;     // regional skew weighted with the B17B MSE
  double at_site_estimate = 0.0;  // at-site fit
  double ci_low = 0.0, ci_high = 0.0;  // 95 % confidence limits of the estimate
  double variance = 0.0;  // variance of the log10 estimate as the limits use it
};

// A row at a requested annual exceedance probability (flows in data units),
// by the quantile and confidence-limit method of the frequency rows, made
// monotone together with them.
struct RequestedRow {
  double aep = 0.0;  // as requested
  // The non-exceedance probability used: 1 - aep, or the probability of the
  // frequency row whose AEP it is to single precision (those probabilities
  // are single-precision constants), so that such a row equals that one.
  double pq = 0.0;
  double estimate = 0.0;
  double ci_low = 0.0, ci_high = 0.0;  // limits at the requested level
  double variance = 0.0;  // variance of the log10 estimate as the limits use it
};

// The requested rows and their two-sided confidence level.
struct RequestedRows {
  double confidence = 0.95;
  std::vector<RequestedRow> rows;
  // What their computation wrote (diagnostics of the quantile variance and
  // the limits); the analysis console never shows it, the program writes it
  // on standard error.
  std::string console;
};

// An exact observation with its plotting position and its fitted flow.
struct SortedObservation {
  int year = 0;
  double pp = 0.0;     // plotting position, non-exceedance probability
  double z = 0.0;      // standard normal quantile of pp
  double flow = 0.0;   // observed flow (lower bound; equal to upper)
  double upper = 0.0;  // upper bound of the observation
  double fitted = 0.0; // flow of the final fit at pp
  double percent_diff = 0.0;  // 100 (1 - flow / fitted)
};

// A warning on the input: file, line (0 where no line applies) and text.
struct Warning {
  std::string file;
  int line = 0;
  std::string text;
};

// Settings of an analysis that change no printed value.
struct AnalysisOptions {
  // Threads for the candidates of one multiple Grubbs-Beck test (1: the
  // calling thread only).
  int test_threads = 1;
  // Every p-value of the multiple Grubbs-Beck test as the full integral.
  // Without it only the printed ones (the low outliers and the next peak)
  // and those that decide the count are; the others are estimates
  // (LowOutlierResult::pvalue_estimated), and the test costs a fifth.
  bool every_pvalue = false;
  // Rows at these annual exceedance probabilities (each in (0, 1)), at the
  // two-sided confidence level `confidence` (in (0, 1); 0.95 when unset);
  // a level without probabilities gives the fifteen of the frequency table
  // at that level. Neither set: no requested rows.
  std::vector<double> aep;
  std::optional<double> confidence;
};

// Tests of the systematic record for a trend and a change point: the exact
// peaks of the systematic years as recorded (zero flows and low outliers
// included; intervals, historic and censored years left out), in water-year
// order. The analysis computes them for a record of at least 10 peaks.
struct MannKendallResult {
  long long s = 0;        // Mann-Kendall S: sum over pairs of years of the sign of the later peak minus the earlier
  double variance = 0.0;  // variance of S without a trend, corrected for tied peaks
  double z = 0.0;         // (S - 1) / sd for S > 0, (S + 1) / sd for S < 0, 0 for S = 0
  double p_value = 1.0;   // two-sided, standard normal
  std::optional<double> tau;  // Kendall's tau-b of the peaks against the years (none when all peaks are equal)
};
struct PettittResult {
  long long k = 0;       // K = max |U_t|
  int year = 0;          // the last water year before the change (the year of the first t attaining K)
  double p_value = 1.0;  // 2 exp(-6 K^2 / (n^3 + n^2)), at most 1
};
struct TrendResult {
  int n = 0;                       // peaks tested
  int first_year = 0, last_year = 0;  // water years of the first and the last of them
  MannKendallResult mann_kendall;
  double sen_slope = 0.0;          // median slope of the pairs of peaks, flow units per water year
  // Sen's line q = sen_intercept + sen_slope * year passes through the
  // median year and the median peak (for the record plot; not in the JSON).
  double sen_intercept = 0.0;
  PettittResult pettitt;
};

// Numerical trouble of an analysis: the values it touched and the console
// lines that reported it (an error reporter's message, a failed search or
// series, a singular matrix, a quantile variance that is not positive).
struct NumericalTrouble {
  std::string values;               // e.g. "the confidence limits of AEP 0.01, 0.005"
  std::vector<std::string> lines;   // their fixed texts, distinct, in order of first writing
  int count = 0;                    // console lines (or blocks) written
  std::string message;              // the warning: what, where and how often
};

// The input most likely behind values that are not finite numbers.
enum class NonFiniteCause {
  genskew,    // GENSKEW lies far outside the skews of annual peaks (|GENSKEW| > 10)
  skewsd,     // SKEWSD is not a usable standard error (|SKEWSD| > 10)
  threshold,  // a perception threshold whose upper bound is tiny, subnormal or not above the lower
  unknown,    // none of these: the peaks, the thresholds or the regional skew
};

// Printed values of an analysis that are not finite numbers: which kinds,
// where, and the input most likely behind them. The program and the JSON
// document print it as one message (non_finite_message, morvelan.h; the
// same function as output/notes.h declares).
struct NonFinite {
  bool moments = false;            // a moment of the final, at-site or B17B-weighted fit
  bool quantiles = false;          // an estimate of a frequency row (of any of the three fits)
  bool confidence_limits = false;  // a confidence limit of a frequency row
  // The first frequency rows (indices into StationResult::frequency) with
  // an estimate, and with a limit, that is not finite.
  std::optional<int> first_quantile_row;
  std::optional<int> first_limit_row;
  NonFiniteCause cause = NonFiniteCause::unknown;
  // The regional skew (cause genskew) or its standard error (skewsd) as
  // the analysis used it.
  double value = 0.0;
  ThresholdSpec threshold;  // the threshold (cause threshold)
};

// Everything the report, the CSV file and the other outputs print of one
// station, computed once.
struct StationResult {
  std::string spec_name;  // the specification file as named (empty for a station built in memory)
  StationSpec spec;
  DataCounts counts;
  std::vector<InputNotice> notices;
  ObservationSet observations;  // as built from the records, before screening
  FitResults fit;
  int first_year = 0;             // year of the first observation (begyear without any)
  int years_of_historic_record = 0;
  double skew_mse_employed = 0.0;  // the effective regional skew MSE handed to the fit
  double b17b_site_skew_mse = 0.0; // Bulletin 17B MSE at the B17B-weighted skew
  std::optional<double> regional_skew_mse;  // skewsd squared; empty when SKEWSD/SKEWMSE are not given
  std::array<FrequencyRow, kNumProbabilities> frequency{};
  // Plotting position (non-exceedance probability) of every observation
  // after screening, in the order of `observations`.
  std::vector<double> plotting_positions;
  // The exact observations after screening with their plotting positions,
  // largest flow first (equal flows in reverse order of their years).
  std::vector<SortedObservation> sorted;
  std::vector<Warning> warnings;
  // The rows of AnalysisOptions::aep and confidence; none when neither is set.
  std::optional<RequestedRows> requested;
  // Trend and change point of the systematic record; none for fewer than
  // 10 peaks.
  std::optional<TrendResult> trend;
  // Empty when every printed moment, quantile and limit is a finite number;
  // otherwise what is not, and the likely input behind it.
  std::optional<NonFinite> non_finite;
  // The numerical trouble of the computation, one entry per group of values
  // it touched; each is also among the warnings. A station with any has the
  // status "warning".
  std::vector<NumericalTrouble> troubles;
  // Everything the computation had to say, in order: the events behind the
  // console lines of the analysis (numerical trouble, notices) and those of
  // the requested rows (not on the console).
  std::vector<Diagnostic> diagnostics;
};

// One station of a study page (morvelan.h: study_page_html): its analysis,
// or the failure that stopped it.
struct StudyStation {
  // Its label, the specification file as named in the batch; empty: the
  // result's specification file.
  std::string name;
  // The analysis, owned by the caller and alive while the page is made;
  // null for a station that failed before it had one.
  const StationResult* result = nullptr;
  // Not empty: the station failed, and why (the message the program
  // prints; a failed station with a result, one whose values are not all
  // finite numbers, keeps the counts of its row). Its name as its
  // specification file gives it (when it was read), and the warnings found
  // before it stopped (without them, those of its result).
  std::string error;
  std::string station;
  std::vector<Warning> warnings;
  // Its files, linked from the page: paths relative to the page's folder
  // (report, CSV, JSON, plots; named by their extension).
  std::vector<std::string> files;
};

}  // namespace morvelan
