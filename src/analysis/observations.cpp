/*
 * Turns peak records and perception thresholds into one log10 interval per year of the period, and
 * sorts the same records into lists for the input warnings. build_observations fills arrays
 * indexed by year in a fixed order: thresholds, records, the censored left tail, censoring, then
 * compaction, each step reading what the earlier ones left. place_peaks walks the records on its
 * own but follows the same two rules, that the last record of a year and the last threshold line
 * covering it count. A change to either rule has to be made in both, or the warnings stop
 * describing the observations.
 */
#include "analysis/observations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "numerics/sort.h"
#include "support/console.h"
#include "support/fortran_format.h"
#include "support/limits.h"
#include "support/stop.h"
#include "support/text.h"
#include "support/warning.h"

namespace morvelan {

namespace {

[[noreturn]] void stop_text(Computation& ctx, const std::string& text) { stop_run(ctx, {ci(text)}); }

// The floor keeps the logarithm finite for a zero or negative flow: both give log10 of kFlowFloor,
// so a threshold of 0 compares like any other number.
double log_flow(double q) { return std::log10(std::max(q, kFlowFloor)); }

std::string missing_thresholds_hint(const StationSpec& spec) {
  const std::string first = std::to_string(begyear_value(spec)), last = std::to_string(endyear_value(spec));
  return concat({"no THRESHOLD (or PCPT_THRESH) line was read; add one for the years of the record, e.g. THRESHOLD ",
                 first, " ", last, " 0 1e20 (lower threshold 0, no upper threshold: every peak of those years"
                 " is recorded)"});
}

// The two-line stop of a station without threshold lines.
[[noreturn]] void stop_missing_thresholds(Computation& ctx, const StationSpec& spec) {
  ctx.diagnostics.record(DiagnosticKind::stop, {}, console_text({ci(" ** Error in Specification File:   **")}));
  stop_run(ctx, {ci(" ** Observation thresholds missing **")}, " ** Observation thresholds missing **",
           missing_thresholds_hint(spec));
}

// unique removes only neighbouring duplicates, so the sort has to come first.
void sort_unique(std::vector<int>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::string period_text(const StationSpec& spec) {
  if (begyear_value(spec) == kUnsetYear && endyear_value(spec) == kUnsetYear)
    return "BEGYEAR and ENDYEAR are not given, so the period is the single year -99";
  return concat({"the period is BEGYEAR ", std::to_string(begyear_value(spec)), " to ENDYEAR ", std::to_string(endyear_value(spec))});
}

std::string peaks_text(std::size_t n) { return n == 1 ? "1 peak" : std::to_string(n) + " peaks"; }

}  // namespace

// Each pass takes one run of consecutive years, which works only on ascending, distinct input. A
// run of two is written with a comma and a longer one with a dash: 1950, 1951, 1953, 1954, 1955
// gives "1950, 1951, 1953-1955", which counts as two runs.
std::string year_list(const std::vector<int>& years, std::size_t shown) {
  std::string out;
  std::size_t runs = 0, i = 0;
  while (i < years.size()) {
    std::size_t j = i;
    while (j + 1 < years.size() && years[j + 1] == years[j] + 1) ++j;
    // Tested only once a further run has been found, so the ellipsis appears just when years are
    // left out.
    if (runs == shown) {
      out += ", ...";
      break;
    }
    if (runs > 0) out += ", ";
    out += std::to_string(years[i]);
    if (j > i) out += concat({j == i + 1 ? ", " : "-", std::to_string(years[j])});
    ++runs;
    i = j + 1;
  }
  return out;
}

PeakPlacement place_peaks(const StationSpec& spec, const std::vector<DataRecord>& records) {
  PeakPlacement p;
  // The last record of each year of the period, as the observations keep it.
  const int nyrs = std::clamp(period_length(spec), 0, kMaxYears);
  std::vector<const DataRecord*> last(static_cast<std::size_t>(nyrs), nullptr);
  for (const DataRecord& r : records) {
    // The last test also puts a year beyond the first kMaxYears of an overlong period outside,
    // which keeps the index below within the table. The difference is taken in long long because
    // two int years can lie too far apart for int.
    if (r.wy_in < begyear_value(spec) || r.wy_in > endyear_value(spec) || static_cast<long long>(r.wy_in) - begyear_value(spec) >= nyrs) {
      p.outside_period.push_back(r.wy_in);
    } else {
      // A later record of the same year replaces the earlier one. The table points into `records`
      // and copies nothing.
      last[static_cast<std::size_t>(static_cast<long long>(r.wy_in) - begyear_value(spec))] = &r;
    }
  }
  // This list was filled in record order and may repeat years. The other two are filled by the
  // loop over the years, so they come out ascending and distinct.
  sort_unique(p.outside_period);
  const double lgagebase = std::log10(gagebase_value(spec));
  for (std::size_t i = 0; i < last.size(); ++i) {
    const DataRecord* rec = last[i];
    if (rec == nullptr) continue;
    const int y = rec->wy_in;
    // The year's threshold: the last line that covers it.
    double ltl = kLogUncovered;
    for (const ThresholdSpec& th : spec.thresholds)
      if (th.tyr_beg <= y && y <= th.tyr_end) ltl = log_flow(th.tl_in);
    // Still at the starting value means that no line covered the year. The negated comparison also
    // sends a NaN threshold here.
    if (!(ltl < kLogUncovered)) {
      p.uncovered.push_back(y);
    } else if (lgagebase < ltl && log_flow(rec->qu_in) < ltl) {
      // Only a year whose threshold lies above the gage base gets here. With a gage base of 10 and
      // a threshold of 1000, a peak of 500 is listed; with a threshold of 5 it is not. The upper
      // end of the peak decides, so an interval reaching the threshold is left out.
      p.below_threshold.push_back(y);
    }
  }
  return p;
}

std::vector<Warning> placement_warnings(std::string_view file, const StationSpec& spec, const PeakPlacement& p) {
  std::vector<Warning> w;
  if (!p.outside_period.empty()) {
    add_warning(&w, file, 0,
                concat({peaks_text(p.outside_period.size()), " of the data file",
                        p.outside_period.size() == 1 ? " lies outside the period and is" : " lie outside the period and are",
                        " not used (", period_text(spec), "): water years ", year_list(p.outside_period)}));
  }
  if (!p.uncovered.empty()) {
    add_warning(&w, file, 0,
                concat({peaks_text(p.uncovered.size()), " in years that no perception threshold covers",
                        p.uncovered.size() == 1 ? " is" : " are", " dropped: water years ", year_list(p.uncovered),
                        "; add a THRESHOLD line for these years (e.g. THRESHOLD FIRST LAST 0 1e20 for gaged years)"}));
  }
  if (!p.below_threshold.empty()) {
    add_warning(&w, file, 0,
                concat({peaks_text(p.below_threshold.size()), " of the historical period below the perception"
                        " threshold of the year", p.below_threshold.size() == 1 ? " is" : " are",
                        " read as censored (below the threshold, flow unknown): water years ",
                        year_list(p.below_threshold),
                        "; lower the THRESHOLD of these years if the peaks were observed"}));
  }
  return w;
}

int begyear_value(const StationSpec& spec) { return spec.begyear.value_or(kUnsetYear); }
int endyear_value(const StationSpec& spec) { return spec.endyear.value_or(kUnsetYear); }
double gagebase_value(const StationSpec& spec) { return spec.gagebase.value_or(kFlowFloor); }
double lothresh_value(const StationSpec& spec) { return spec.lothresh.value_or(kFlowFloor); }
double genskew_value(const StationSpec& spec) { return spec.genskew.value_or(kFlowFloor); }
double skewmse_value(const StationSpec& spec) { return spec.skewmse.value_or(kFlowFloor); }
double skewsd_value(const StationSpec& spec) { return spec.skewsd.value_or(kUnsetSkewSd); }

// Both ends count: 1950 to 1960 gives 11, and two unset years give 1. An end before the begin
// gives zero or less, which callers must clamp before sizing an array.
int period_length(const StationSpec& spec) {
  const long long nyrs = static_cast<long long>(endyear_value(spec)) - begyear_value(spec) + 1;
  return static_cast<int>(std::clamp<long long>(nyrs, INT_MIN, INT_MAX));
}

// The notice holds base-10 logarithms, so the values are raised back to flows for printing; a
// missing peak, held as -99, shows as 0.00.
void write_input_notice(std::ostream& out, const InputNotice& n) {
  write_fmt(out,
            "(78('*'),//,' *** Check for error in input data ***',/,"
            "'  Zero flow or missing data in systematic record',/,'==> (WY,Ql,Qu,Tl,Tu)',i8,4f15.2)",
            {n.year, std::pow(10.0, n.ql), std::pow(10.0, n.qu), std::pow(10.0, n.tl), std::pow(10.0, n.tu)});
}

void build_observations(Computation& ctx, const StationSpec& spec, const std::vector<DataRecord>& records,
                        ObservationSet& obs, DataCounts& counts, std::vector<InputNotice>& notices) {
  // The number of data lines is the one value the caller passes in through `counts`, so it is
  // saved across the reset.
  const int data_lines = counts.data_lines;
  counts = DataCounts{};
  counts.data_lines = data_lines;
  notices.clear();
  const int period = period_length(spec);
  const int nyrs = std::max(period, 0);
  counts.nyrs = period;
  // Has to precede the year arrays, whose size is the period.
  if (period > kMaxYears) {
    stop_text(ctx, "Error: the period " + std::to_string(begyear_value(spec)) + " to " + std::to_string(endyear_value(spec)) +
                       " has " + std::to_string(period) + " years (the limit is " + std::to_string(kMaxYears) +
                       ")");
  }

  // Year arrays of the period.
  std::vector<int> wy(static_cast<std::size_t>(nyrs));
  // A lower threshold of 99 marks a year as uncovered until a threshold line replaces it, and the
  // compaction drops the years still holding it. Peaks start at -99, so a covered year without a
  // record looks like one with no flow.
  std::vector<double> lql(wy.size(), -99.0), lqu(wy.size(), -99.0), ltl(wy.size(), 99.0), ltu(wy.size(), 99.0);
  std::vector<ObservationType> q_type(wy.size(), ObservationType::censored);
  for (int i = 0; i < nyrs; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    wy[u] = begyear_value(spec) + i;
    if (spec.thresholds.empty()) {
      stop_missing_thresholds(ctx, spec);
    }
    for (const ThresholdSpec& th : spec.thresholds) {
      if (th.tyr_beg <= wy[u] && wy[u] <= th.tyr_end) {
        if (th.tl_in <= gagebase_value(spec)) q_type[u] = ObservationType::systematic;
        // Overwritten by each covering line, so the last one in the list decides the limits.
        ltl[u] = log_flow(th.tl_in);
        ltu[u] = log_flow(th.tu_in);
      }
    }
  }

  // Peaks into their years.
  const double lgagebase = std::log10(gagebase_value(spec));
  std::vector<double> lq_sys;
  lq_sys.reserve(records.size());
  for (const DataRecord& r : records) {
    if (nyrs == 0 || r.wy_in < begyear_value(spec) || r.wy_in > endyear_value(spec)) {
      ++counts.peaks_not_used;
      continue;
    }
    const std::size_t iy = static_cast<std::size_t>(static_cast<long long>(r.wy_in) - begyear_value(spec));
    lql[iy] = log_flow(r.ql_in);
    lqu[iy] = log_flow(r.qu_in);
    // These counts run over records, not years: a second record of a year replaces the limits
    // above but is counted again.
    ++counts.peaks;
    // A gage base at or above the year's threshold makes the peak systematic, and the threshold
    // rises to the gage base. With a gage base of 10 and a threshold of 0, the log threshold goes
    // from -99 to 1.
    if (lgagebase >= ltl[iy]) {
      ++counts.systematic;
      lq_sys.push_back(lqu[iy]);
      ltl[iy] = lgagebase;
    } else {
      ++counts.historic;
      q_type[iy] = ObservationType::historic;
    }
  }

  // Censored left tail: the clt_pct percentile of the systematic peaks,
  // interpolated between neighbouring order statistics.
  if (spec.clt_on) {
    const int s = static_cast<int>(lq_sys.size());
    if (s > 0) sort_ascending(s, lq_sys, lq_sys);
    // The rank counts from 1. For 20 peaks and 10 percent it is 21 * 10 / 100 = 2.1, so the result
    // is 0.9 of the second smallest plus 0.1 of the third.
    const double pos = (s + 1) * spec.clt_pct / 100.0;
    // The bounds keep both neighbours inside the array. Outside them, as with fewer than five
    // peaks, cltq stays unset.
    if (pos >= 1.0 && pos < s - 3) {
      const int idx = static_cast<int>(pos);
      const double w = spec.clt_pct * (s + 1) / 100.0 - idx;
      counts.cltq = (1.0 - w) * lq_sys[static_cast<std::size_t>(idx - 1)] + w * lq_sys[static_cast<std::size_t>(idx)];
    }
  }
  const double lcltq = counts.cltq.value_or(kLogFloor);

  for (std::size_t i = 0; i < wy.size(); ++i) {
    // Tested before the left-tail limit raises the threshold, so a peak censored only by that
    // limit causes no notice.
    if (q_type[i] == ObservationType::systematic && ltl[i] >= lqu[i]) {
      const InputNotice notice{wy[i], lql[i], lqu[i], ltl[i], ltu[i]};
      ctx.diagnostics.record(DiagnosticKind::input_notice, {static_cast<double>(notice.year), notice.ql, notice.qu, notice.tl, notice.tu});
      notices.push_back(notice);
    }
    if (spec.clt_on) ltl[i] = std::max(ltl[i], lcltq);
    // A peak wholly below the threshold becomes the interval from -99 up to it: 500 under a
    // threshold of 1000 turns into -99 to 3. A recorded interval that straddles the threshold
    // keeps its own ends.
    if (lqu[i] < ltl[i]) {
      lql[i] = -99.0;
      lqu[i] = ltl[i];
    }
  }

  // Compaction: years that no threshold covers carry no information.
  obs = ObservationSet{};
  for (auto* v : {&obs.ql, &obs.qu, &obs.tl, &obs.tu}) v->reserve(wy.size());
  obs.wy.reserve(wy.size());
  obs.q_type.reserve(wy.size());
  for (std::size_t i = 0; i < wy.size(); ++i) {
    if (!(ltl[i] < 99.0)) continue;
    obs.wy.push_back(wy[i]);
    obs.ql.push_back(lql[i]);
    obs.qu.push_back(lqu[i]);
    obs.tl.push_back(ltl[i]);
    obs.tu.push_back(ltu[i]);
    obs.q_type.push_back(q_type[i]);
    // Each kept year is either uncensored or an interval, so these two add up to n. The left and
    // right counts overlap them and must not be added in.
    if (lql[i] == lqu[i]) ++counts.uncensored; else ++counts.interval;
    if (lql[i] < ltl[i]) ++counts.left_censored;
    if (lqu[i] > ltu[i]) ++counts.right_censored;
  }
  counts.n = obs.n();
}

}  // namespace morvelan
