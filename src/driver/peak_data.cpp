/*
 * Reads annual peaks and turns them into one flow interval and one threshold pair per year, in
 * log10 units. read_data_file collects the records in file order; build_observations then works on
 * arrays indexed by year minus begyear. The order of its passes matters: thresholds first, then
 * peaks, which may raise a threshold, then the percentile of the systematic peaks, then censoring
 * against the final threshold, and last the compaction. The values -99 and 99 stand for "no lower
 * bound" and "no threshold" throughout.
 */
#include "driver/peak_data.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "numerics/fortran_format.h"
#include "driver/line_reader.h"
#include "driver/utilityfuncs.h"
#include "numerics/console.h"
#include "numerics/sort.h"

namespace morvelan {

namespace {

[[noreturn]] void stop_text(Context& ctx, const std::string& text) {
  console_line(ctx.out, {ci(text)});
  throw RunStop(console_text({ci(text)}), 1);
}

// A flow below kUnset takes the logarithm of kUnset instead of its own.
double log_flow(double q) { return std::log10(std::max(q, kUnset)); }

}  // namespace

int read_data_file(Context& ctx, std::istream& in, std::string_view file_name, std::vector<DataRecord>& records) {
  records.clear();
  TokenSlots tok;
  std::string upper(kTokenWidth, ' ');
  std::string raw, line;
  int nlines = 0;
  const std::string file(rtrim(file_name));
  InputLines lines(ctx, in, "data file", file);
  while (lines.next(raw)) {
    // Counted before the line is examined, so blank lines and other keywords keep the line numbers
    // in messages right.
    ++nlines;
    const int ntok = read_keyword_line(raw, tok, line, upper);
    if (ntok == 0) continue;
    const std::string_view key = rtrim(upper);
    const bool qint = key == "QINT";
    if (!qint && key != "Q") continue;

    const std::string where =
        "Error in data file " + file + ", line " + std::to_string(nlines) + ": " + std::string(key);
    const int need = qint ? 3 : 2;
    // Token 0 is the keyword, so it does not count as a value.
    if (ntok - 1 < need) stop_text(ctx, where + " needs " + std::to_string(need) + " values");
    if (static_cast<int>(records.size()) >= kMaxDataRecords) {
      stop_text(ctx, where + ": more than " + std::to_string(kMaxDataRecords) + " peak records (the limit is " +
                         std::to_string(kMaxDataRecords) + ")");
    }
    DataRecord r;
    if (!ff_int(tok.text(1), r.wy_in))
      stop_text(ctx, where + " year '" + std::string(tok.text(1)) + "' cannot be read as an integer");
    for (int k = 2; k <= need; ++k) {
      double v = 0.0;
      if (!ff_number(tok.text(k), v))
        stop_text(ctx, where + " value '" + std::string(tok.text(k)) + "' cannot be read as a number");
      (k == 2 ? r.ql_in : r.qu_in) = v;
    }
    // "Q 1936 1200" becomes the interval 1200 to 1200, while "QINT 1936 1200 1500" keeps its two
    // bounds.
    if (!qint) r.qu_in = r.ql_in;
    records.push_back(r);
  }
  return nlines;
}

void build_observations(Context& ctx, const StationSpec& spec, const std::vector<DataRecord>& records,
                        std::ostream& report, ObservationSet& obs, DataCounts& counts) {
  // The line count was set by the reading step and has to survive the reset of the other counts.
  const int data_lines = counts.data_lines;
  counts = DataCounts{};
  counts.data_lines = data_lines;
  const int nyrs = std::max(spec.nyrs, 0);
  counts.nyrs = spec.nyrs;
  if (spec.nyrs > kMaxYears) {
    stop_text(ctx, "Error: the period " + std::to_string(spec.begyear) + " to " + std::to_string(spec.endyear) +
                       " has " + std::to_string(spec.nyrs) + " years (the limit is " + std::to_string(kMaxYears) +
                       ")");
  }

  // Year arrays of the period.
  std::vector<int> wy(static_cast<std::size_t>(nyrs));
  // A year starts with no peak (both bounds -99) and no threshold (both 99); years still at 99 are
  // dropped in the compaction.
  std::vector<double> lql(wy.size(), -99.0), lqu(wy.size(), -99.0), ltl(wy.size(), 99.0), ltu(wy.size(), 99.0);
  std::vector<std::string> q_type(wy.size(), "Cens");
  for (int i = 0; i < nyrs; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    wy[u] = spec.begyear + i;
    if (spec.thresholds.empty()) {
      console_line(ctx.out, {ci(" ** Error in Specification File:   **")});
      console_line(ctx.out, {ci(" ** Observation thresholds missing **")});
      throw RunStop(" ** Observation thresholds missing **", 1);
    }
    // Where threshold periods overlap, the later entry in the list overwrites the limits of the
    // earlier one.
    for (const ThresholdSpec& th : spec.thresholds) {
      if (th.tyr_beg <= wy[u] && wy[u] <= th.tyr_end) {
        if (th.tl_in <= spec.gagebase) q_type[u] = "Syst";
        ltl[u] = log_flow(th.tl_in);
        ltu[u] = log_flow(th.tu_in);
      }
    }
  }

  // Peaks into their years.
  const double lgagebase = std::log10(spec.gagebase);
  std::vector<double> lq_sys;
  lq_sys.reserve(records.size());
  // A second record for the same year replaces the bounds of the first, yet both are counted and,
  // if systematic, both enter the percentile sample.
  for (const DataRecord& r : records) {
    if (nyrs == 0 || r.wy_in < spec.begyear || r.wy_in > spec.endyear) {
      ++counts.peaks_not_used;
      continue;
    }
    const std::size_t iy = static_cast<std::size_t>(static_cast<long long>(r.wy_in) - spec.begyear);
    lql[iy] = log_flow(r.ql_in);
    lqu[iy] = log_flow(r.qu_in);
    ++counts.peaks;
    // A peak is systematic when the gage base is at or above the year's lower threshold, which is
    // then raised to the gage base: with a base of 100 and a threshold of 10, ltl goes from 1 to
    // 2. A year without a threshold still has 99 here, so its peak counts as historic.
    if (lgagebase >= ltl[iy]) {
      ++counts.systematic;
      lq_sys.push_back(lqu[iy]);
      ltl[iy] = lgagebase;
    } else {
      ++counts.historic;
      q_type[iy] = "Hist";
    }
  }

  // Censored left tail: the clt_pct percentile of the systematic peaks,
  // interpolated between neighbouring order statistics.
  if (spec.clt_on) {
    const int s = static_cast<int>(lq_sys.size());
    if (s > 0) dsvrgn(s, lq_sys, lq_sys);
    const double pos = (s + 1) * spec.clt_pct / 100.0;
    // With 24 peaks and 10 percent, pos is 2.5, so cltq lies halfway between the second and third
    // smallest. The lower limit keeps idx - 1 from going negative; outside the limits cltq stays
    // at -99 and raises no threshold.
    if (pos >= 1.0 && pos < s - 3) {
      const int idx = static_cast<int>(pos);
      const double w = spec.clt_pct * (s + 1) / 100.0 - idx;
      counts.cltq = (1.0 - w) * lq_sys[static_cast<std::size_t>(idx - 1)] + w * lq_sys[static_cast<std::size_t>(idx)];
    } else {
      counts.cltq = -99.0;
    }
  }

  for (std::size_t i = 0; i < wy.size(); ++i) {
    // Tested before the percentile threshold is applied, so the notice reports only peaks at or
    // below the year's own threshold. A systematic year without a peak still has -99 and is
    // reported too.
    if (q_type[i] == "Syst" && ltl[i] >= lqu[i]) {
      const std::initializer_list<FmtArg> args = {wy[i], std::pow(10.0, lql[i]), std::pow(10.0, lqu[i]),
                                                  std::pow(10.0, ltl[i]), std::pow(10.0, ltu[i])};
      static constexpr std::string_view kNotice =
          "(78('*'),//,' *** Check for error in input data ***',/,"
          "'  Zero flow or missing data in systematic record',/,'==> (WY,Ql,Qu,Tl,Tu)',i8,4f15.2)";
      write_fmt(ctx.out, kNotice, args);
      write_fmt(report, kNotice, args);
    }
    if (spec.clt_on) ltl[i] = std::max(ltl[i], counts.cltq);
    // A peak below the threshold is known only to lie under it: an upper bound of 1.8 with a
    // threshold of 2.0 becomes -99 to 2.0. Covered years without a peak get the same form; a peak
    // equal to the threshold is kept.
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
    // The vectors of obs run in parallel, so a kept year must be appended to every one of them.
    obs.wy.push_back(wy[i]);
    obs.ql.push_back(lql[i]);
    obs.qu.push_back(lqu[i]);
    obs.tl.push_back(ltl[i]);
    obs.tu.push_back(ltu[i]);
    obs.q_type.push_back(q_type[i]);
    // Exact equality works because a Q record passes the same number through log_flow twice. Left
    // censoring is counted separately, so a censored year adds to both interval and left_censored.
    if (lql[i] == lqu[i]) ++counts.uncensored; else ++counts.interval;
    if (lql[i] < ltl[i]) ++counts.left_censored;
    if (lqu[i] > ltu[i]) ++counts.right_censored;
  }
  counts.n = obs.n();
}

}  // namespace morvelan
