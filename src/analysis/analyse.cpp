/*
 * Analyses one station from its settings and annual peaks to a complete StationResult. The public
 * analyse_station wraps the inner analysed_station, which builds the observations, runs the EMA
 * fit, possibly with the trend tests on a worker beside it, and has finish_result derive the
 * printed tables. The fit works in log10 of flow, and the tables turn its values back into flows.
 * Diagnostics gather in the shared Computation, so each analysis marks where its own begin and
 * copies only those. A RunStop on the way out is given the warnings and diagnostics found so far
 * and is then rethrown.
 */
#include "analysis/analyse.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "analysis/observations.h"
#include "analysis/requested.h"
#include "analysis/trend_record.h"
#include "ema/p3est_ema.h"
#include "ema/skew_mse.h"
#include "fit/emafit.h"
#include "numerics/normal.h"
#include "p3/p3.h"
#include "plotpos/plotpos.h"
#include "support/limits.h"
#include "support/run_stop.h"
#include "support/task_pool.h"
#include "support/text.h"
#include "support/warning.h"

namespace morvelan {

namespace {

double pow10(double x) { return std::pow(10.0, x); }

// Fills one row per standard probability from a finished fit. The fit stores the non-exceedance
// probability, so pq 0.99 becomes an AEP of 0.01 with z about 2.326. The variance stays in log10
// units, while estimates and limits become flows.
void frequency_rows(Computation& ctx, StationResult& r) {
  const FitResults& fit = r.fit;
  for (int i = 0; i < kNumProbabilities; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    FrequencyRow& row = r.frequency[u];
    row.pq = fit.pq[u];
    row.aep = 1.0 - row.pq;
    row.z = normal_quantile(row.pq);
    row.estimate = pow10(fit.yp[u]);
    // The two comparison curves are not part of yp, so their quantiles are computed here from
    // their moments.
    row.b17b_estimate = pow10(pearson3_quantile(ctx, row.pq, fit.b17b_weighted));
    row.at_site_estimate = pow10(pearson3_quantile(ctx, row.pq, fit.at_site));
    row.ci_low = pow10(fit.ci_low[u]);
    row.ci_high = pow10(fit.ci_high[u]);
    row.variance = fit.yp_variance[u];
  }
}

// Plotting positions of the screened observations; the exact ones listed
// from the largest flow down, equal flows in reverse input order.
void sorted_observations(Computation& ctx, StationResult& r) {
  const FitResults& fit = r.fit;
  const int n = r.observations.n();
  const std::size_t nu = static_cast<std::size_t>(n);
  std::vector<double> ppall(nu, 0.0);
  std::vector<int> ind(nu, 0);
  // Gives the indices in ascending order of flow; the loop below walks them backwards. Flows 5, 9,
  // 9 are ordered 0, 1, 2 and therefore listed as 2, 1, 0.
  stable_order(fit.ql, n, ind);
  hirsch_stedinger_positions(ctx, n, fit.ql, fit.tl, ind, ppall);
  // The positions of all observations are kept in input order, including the censored ones that
  // the sorted list leaves out.
  r.plotting_positions = ppall;
  r.sorted.clear();
  // The test-then-decrement form suits an unsigned index: three entries visit 2, 1, 0, and no
  // entries visit nothing.
  for (std::size_t i = nu; i-- > 0;) {
    const std::size_t j = static_cast<std::size_t>(ind[i]);
    // Differing bounds mean a flow known only as a range, which has no single value to list.
    if (fit.ql[j] != fit.qu[j]) continue;
    SortedObservation s;
    s.year = r.observations.wy[j];
    s.pp = ppall[j];
    s.z = normal_quantile(ppall[j]);
    s.flow = pow10(fit.ql[j]);
    s.upper = pow10(fit.qu[j]);
    s.fitted = pow10(pearson3_quantile(ctx, ppall[j], fit.final_fit));
    // Positive when the peak lies below the fitted curve: a flow of 80 against a fitted 100 gives
    // 20, and 120 gives -20.
    s.percent_diff = 100.0 * (1.0 - s.flow / s.fitted);
    r.sorted.push_back(s);
  }
}

bool finite(const P3Moments& m) {
  return std::isfinite(m.mean) && std::isfinite(m.variance) && std::isfinite(m.skew);
}

}  // namespace

// What is not finite among the printed values, and the input most likely
// behind it.
std::optional<NonFinite> find_non_finite(const StationResult& r) {
  NonFinite nf;
  for (const P3Moments& m : {r.fit.final_fit, r.fit.at_site, r.fit.b17b_weighted})
    if (!finite(m)) nf.moments = true;
  for (int i = 0; i < kNumProbabilities; ++i) {
    const FrequencyRow& row = r.frequency[static_cast<std::size_t>(i)];
    // Only the first bad row is kept, and the flags for quantiles and limits below are derived
    // from whether one was found.
    if (!nf.first_quantile_row &&
        (!std::isfinite(row.estimate) || !std::isfinite(row.b17b_estimate) || !std::isfinite(row.at_site_estimate)))
      nf.first_quantile_row = i;
    if (!nf.first_limit_row && (!std::isfinite(row.ci_low) || !std::isfinite(row.ci_high))) nf.first_limit_row = i;
  }
  nf.quantiles = nf.first_quantile_row.has_value();
  nf.confidence_limits = nf.first_limit_row.has_value();
  if (!nf.moments && !nf.quantiles && !nf.confidence_limits) return std::nullopt;
  const StationSpec& s = r.spec;
  const double genskew = genskew_value(s), skewsd = skewsd_value(s);
  // Written as a negated comparison so that NaN is caught as well, which a plain test for more
  // than 10 would let through. With the station option the regional skew carries no weight and
  // cannot be the cause.
  if (!(std::fabs(genskew) <= 10.0) && s.skew_option != WeightOption::station) {
    nf.cause = NonFiniteCause::genskew;
    nf.value = genskew;
  } else if (!(std::fabs(skewsd) <= 10.0) && s.skew_option != WeightOption::station) {
    nf.cause = NonFiniteCause::skewsd;
    nf.value = skewsd;
  } else {
    for (const ThresholdSpec& t : s.thresholds) {
      const bool tiny_upper = t.tu_in > 0.0 && t.tu_in < 1e-30;
      // The constant is the smallest normal double; a nonzero limit below it in size has already
      // lost precision.
      const bool subnormal = (t.tl_in != 0.0 && std::fabs(t.tl_in) < 2.2250738585072014e-308) ||
                             (t.tu_in != 0.0 && std::fabs(t.tu_in) < 2.2250738585072014e-308);
      // The first suspicious threshold is named and the search stops. If none fits, the cause
      // keeps its default and the result is still reported as not finite.
      if (tiny_upper || subnormal || t.tu_in <= t.tl_in) {
        nf.cause = NonFiniteCause::threshold;
        nf.threshold = t;
        break;
      }
    }
  }
  return nf;
}

// The MSE as reported, with the option folded into its value: for 0.3, generalized gives 0,
// general_var gives -0.3 and weighted gives 0.3. The fit does not use this form;
// regional_skew_setting gives it a flag and a size instead.
double effective_mse(WeightOption option, double mse) {
  switch (option) {
    case WeightOption::station: return kNoRegionalWeight;
    case WeightOption::generalized: return 0.0;
    case WeightOption::general_var: return -mse;
    case WeightOption::weighted:
    case WeightOption::other: break;
  }
  return mse;
}

void regional_skew_setting(WeightOption option, double mse, RegionalSkewUse& use, double& fit_mse) {
  switch (option) {
    case WeightOption::station:
      use = RegionalSkewUse::weighted;
      fit_mse = kNoRegionalWeight;
      return;
    case WeightOption::generalized:
      use = RegionalSkewUse::imposed;
      fit_mse = 0.0;
      return;
    case WeightOption::general_var:
      // Imposed whatever the size of the MSE it carries.
      use = RegionalSkewUse::imposed;
      fit_mse = std::fabs(mse);
      return;
    case WeightOption::weighted:
    case WeightOption::other: break;
  }
  // The sign decides here: 0.3 is weighted with 0.3, while -0.3 is imposed with 0.3. Zero and NaN
  // fail the comparison and are imposed too.
  use = mse > 0.0 ? RegionalSkewUse::weighted : RegionalSkewUse::imposed;
  fit_mse = std::fabs(mse);
}

namespace {

// Peaks of a record whose trend tests are made beside the fit: from half a
// millisecond at a thousand peaks (ten at ten thousand), many times what
// handing them to a worker costs.
constexpr std::size_t kTrendAsidePeaks = 1000;

StationResult analysed_station(Computation& ctx, std::string_view spec_name, const StationSpec& spec,
                               const std::vector<DataRecord>& records, int data_lines,
                               const AnalysisOptions& options) {
  // Refused requests stop the run before any work is done or any diagnostic is added.
  if (const Checked<> asked = check_requested(options); !asked) throw RunStop(asked.refusal(), 1);
  // The Computation may already hold diagnostics of earlier stations; this mark separates them
  // from those of this analysis.
  const std::size_t first_diagnostic = ctx.diagnostics.size();
  StationResult r;
  r.spec_name = std::string(rtrim(spec_name));
  r.spec = spec;
  r.counts.data_lines = data_lines;
  // Fills the observations, counts and notices that the fit, the trend peaks and finish_result
  // read later, so it has to come before them.
  build_observations(ctx, spec, records, r.observations, r.counts, r.notices);
  const std::string_view file = rtrim(spec_name);
  const PeakPlacement placement = place_peaks(spec, records);
  r.warnings = placement_warnings(file, spec, placement);
  // The cycling correction is rare on a real record; with the gaged years
  // uncovered the fit sees only the censored historical period.
  const auto cycling_warning = [&](const std::string& what) {
    add_warning(&r.warnings, file, 0,
                concat({"the EMA iteration ", what,
                        " (the '(EMA): Convergence criteria not met' notices), and the peaks of water years ",
                        year_list(placement.uncovered),
                        " lie in no perception threshold; the likely cause is a missing or misspelled THRESHOLD"
                        " line for the gaged years, so that the fit sees only the other years"}));
  };

  FitOptions opt;
  opt.genskew = genskew_value(spec);
  regional_skew_setting(spec.skew_option, skewmse_value(spec), opt.skew_use, opt.skewmse);
  opt.low_outlier_method = spec.low_outlier_method;
  // The floor keeps the logarithm finite: a threshold of 0 would otherwise give minus infinity.
  opt.lothresh_log = std::log10(std::max(lothresh_value(spec), kFlowFloor));
  opt.site_skew_method = spec.site_skew_method;
  opt.test_threads = options.test_threads;
  opt.every_pvalue = options.every_pvalue;
  const std::vector<double> aeps = has_requested(options) ? requested_aeps(options) : std::vector<double>{};
  for (double a : aeps) opt.requested_pq.push_back(requested_pq(a));
  opt.requested_confidence = options.confidence.value_or(kEps[0]);
  opt.ema_constants = spec.ema_constants;
  opt.ema_convergence = spec.ema_convergence;
  // The trend tests do not depend on the fit: on a long record, with
  // threads to share, a worker makes them while the fit runs.
  const SystematicPeaks peaks = systematic_peaks(spec, records, r.observations);
  // The task writes trend and reads peaks by reference. Both are declared before trend_task and so
  // are destroyed after it, also when the fit throws.
  std::optional<TrendResult> trend;
  // A worker is used only with a pool, more than one thread and at least 1000 peaks; 999 peaks
  // leave the task without a pool.
  const bool trend_aside = ctx.workers != nullptr && options.test_threads > 1 && peaks.flows.size() >= kTrendAsidePeaks;
  AsideTask trend_task(trend_aside ? ctx.workers : nullptr,
                       [&] { trend = record_trend(peaks, ctx.workers, options.test_threads); });
  try {
    r.fit = emafit(ctx, r.observations, opt);
  } catch (RunStop& stop) {
    // The warnings found so far travel with the stop; a stop of a station
    // whose gaged years are uncovered names that as the likely cause.
    if (!placement.uncovered.empty()) {
      // Compares the text of the message, not the pointers, to recognise this one stop.
      if (std::string_view(stop.what()) == kEmaNoConvergence)
        cycling_warning("did not converge after its cycling correction");
      // A hint set closer to the failure is kept; this general one only fills an empty place.
      if (stop.hint().empty())
        stop.set_hint(concat({"the peaks of water years ", year_list(placement.uncovered),
                              " lie in no perception threshold; add a THRESHOLD line for the gaged years (e.g."
                              " THRESHOLD FIRST LAST 0 1e20)"}));
    }
    // Comes after the cycling warning so that it travels along. The stop is caught by reference,
    // so the bare throw passes on the same object with these additions.
    stop.add_warnings(r.warnings);
    throw;
  }
  if (r.fit.cycling_fits > 0 && !placement.uncovered.empty()) {
    cycling_warning(concat({"reached its cycling correction in ", std::to_string(r.fit.cycling_fits),
                            " of the 4 moment fits"}));
  }
  {
    const DiagnosticScope scope(ctx.diagnostics, "the frequency table");
    finish_result(ctx, r);
  }
  if (!aeps.empty()) r.requested = requested_result(aeps, r.fit);
  // The worker must have finished before trend is read, and its diagnostics, if it adds any,
  // belong in the copy taken below.
  trend_task.wait();
  r.trend = std::move(trend);
  const std::span<const Diagnostic> said = ctx.diagnostics.since(first_diagnostic);
  r.diagnostics.assign(said.begin(), said.end());
  r.troubles = trouble_groups(r.diagnostics);
  for (NumericalTrouble& t : r.troubles) {
    t.message = trouble_text(t);
    add_warning(&r.warnings, file, 0, t.message);
  }
  return r;
}

}  // namespace

StationResult analyse_station(Computation& ctx, std::string_view spec_name, const StationSpec& spec,
                              const std::vector<DataRecord>& records, int data_lines,
                              const AnalysisOptions& options) {
  // Marked again outside the inner function, whose own mark is gone once it throws.
  const std::size_t first_diagnostic = ctx.diagnostics.size();
  try {
    return analysed_station(ctx, spec_name, spec, records, data_lines, options);
  } catch (RunStop& stop) {
    // What the analysis had said travels with the stop.
    const std::span<const Diagnostic> said = ctx.diagnostics.since(first_diagnostic);
    stop.set_diagnostics({said.begin(), said.end()});
    throw;
  }
}

// Groups the diagnostics that have a console line by the values they concern, in order of first
// appearance. Limits for AEP 0.01 and then 0.002 share one group whose text ends in "0.01, 0.002".
std::vector<NumericalTrouble> trouble_groups(std::span<const Diagnostic> diagnostics) {
  std::vector<NumericalTrouble> groups;
  constexpr std::string_view kLimitsAt = "the confidence limits of AEP ";
  for (const Diagnostic& d : diagnostics) {
    const std::string_view line = trouble_line(d);
    if (line.empty()) continue;
    const std::string& values = d.where;
    // The limits of several probabilities are one group, their AEPs listed.
    const bool limits_at = values.rfind(kLimitsAt, 0) == 0;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const NumericalTrouble& x) {
      return limits_at ? x.values.rfind(kLimitsAt, 0) == 0 : x.values == values;
    });
    if (g == groups.end()) {
      groups.push_back({values, {}, 0, {}});
      // push_back may move the groups and invalidate g, so it is set anew to the last element.
      g = groups.end() - 1;
    } else if (limits_at) {
      const std::string aep = values.substr(kLimitsAt.size());
      // Separators on both sides make the search match whole entries: without them 0.01 would be
      // found inside 0.015 and left off the list.
      const std::string listed = ", " + g->values.substr(kLimitsAt.size()) + ",";
      if (listed.find(", " + aep + ",") == std::string::npos) g->values += ", " + aep;
    }
    // Equal lines are listed once but still counted: the same line three times gives one entry and
    // a count of 3.
    if (std::find(g->lines.begin(), g->lines.end(), line) == g->lines.end()) g->lines.emplace_back(line);
    ++g->count;
  }
  return groups;
}

std::string trouble_text(const NumericalTrouble& t) {
  std::string lines;
  for (const std::string& l : t.lines) lines += (lines.empty() ? "" : "; ") + l;
  return concat({"numerical trouble in ", t.values.empty() ? std::string("the analysis") : t.values, " (",
                 std::to_string(t.count), t.count == 1 ? " console line: " : " console lines: ", lines,
                 "); these values may be wrong"});
}

// Derives the printed values from a result whose spec, observations, counts and fit are already
// set. Without observations the first year falls back to the BEGYEAR setting.
void finish_result(Computation& ctx, StationResult& r) {
  const StationSpec& spec = r.spec;
  r.first_year = r.observations.wy.empty() ? begyear_value(spec) : r.observations.wy.front();
  // HISTPERIOD -99 reads as not given, as it always has.
  const int histperiod = spec.histperiod.value_or(kUnsetYear);
  r.years_of_historic_record = histperiod == kUnsetYear ? r.counts.nyrs : histperiod;
  r.skew_mse_employed = effective_mse(spec.skew_option, skewmse_value(spec));
  // A standard deviation of 0.5 gives an MSE of 0.25; when none is given the field stays unset.
  if (spec.skewsd) r.regional_skew_mse = *spec.skewsd * *spec.skewsd;
  r.b17b_site_skew_mse = mseg(r.observations.n(), r.fit.b17b_weighted.skew);
  frequency_rows(ctx, r);
  sorted_observations(ctx, r);
  // Has to run last, because it examines the frequency rows filled just above.
  r.non_finite = find_non_finite(r);
}

}  // namespace morvelan
