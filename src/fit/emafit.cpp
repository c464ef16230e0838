// The frequency-curve fit of a station by the Expected Moments Algorithm:
// screening, four moment fits with the regional-skew weighting, and the
// fifteen quantiles with their confidence limits. The screening, the
// threshold groups, the moments, the skew MSEs and the probability-free part
// of the quantile variance are the same for every probability, so they are
// computed once per station.
#include "fit/emafit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ema/ema.h"
#include "fit/ci_ema.h"
#include "fit/var_ema.h"
#include "lowout/lowout.h"
#include "support/console.h"
#include "support/stop.h"
#include "support/diagnostics.h"
#include "p3/p3.h"

namespace morvelan {

namespace {

constexpr int kMaxLevels = 8;

// A stop of the fit: its console line, and what to change in the
// specification file (empty where nothing there would help).
void stop_station(Computation& ctx, std::initializer_list<ConsoleItem> items, const char* what,
                  const char* hint = "") {
  stop_run(ctx, items, what, hint);
}

// Hints of the stops on the observations.
constexpr const char* kNoObservationsHint =
    "no year of BEGYEAR..ENDYEAR is covered by a THRESHOLD line; check BEGYEAR, ENDYEAR and the years of"
    " the THRESHOLD lines";
constexpr const char* kFewObservationsHint =
    "at least 3 years must carry information; check BEGYEAR, ENDYEAR, the years of the THRESHOLD lines and"
    " that the Q lines of the data file (I) fall inside the period";
constexpr const char* kEqualObservationsHint =
    "check that the data file (I) holds the station's peaks as Q YEAR FLOW lines inside BEGYEAR..ENDYEAR"
    " and that THRESHOLD lines cover their years";
constexpr const char* kScreenedEqualHint =
    "the low-outlier screening left no spread; try LOMETHOD NONE, or FIXE with a lower LOTHRESH";
constexpr const char* kMomentsHint =
    "check the data file (I) for zero or missing flows and the THRESHOLD lines for years without peaks";

bool all_observations_equal(int n, std::span<const double> ql, std::span<const double> qu) {
  for (int i = 1; i < n; ++i)
    if (!(ql[i] == ql[0] && qu[i] == qu[0])) return false;
  return true;
}

// Observation sets on which the moment fit is undefined: too many or too few
// observations, or a record without spread (every observation the same
// interval or value, which includes a record of zero flows only). The EMA
// iteration could not converge on them.
void check_observations(Computation& ctx, int n, std::span<const double> ql,
                        std::span<const double> qu, bool screened) {
  if (n > kFitMaxObservations)
    stop_station(ctx, {ci("emafit: too many observations:"), ci(n),
                       ci(" (the fit holds at most 25000)")},
                 "emafit: too many observations",
                 "shorten the period (BEGYEAR, ENDYEAR) or the years of the THRESHOLD lines");
  if (n <= 0)
    stop_station(ctx, {ci("emafit: no observations to fit (no year of the period is covered"
                          " by a perception threshold)")},
                 "emafit: no observations", kNoObservationsHint);
  if (n < kFitMinObservations)
    stop_station(ctx, {ci("emafit: too few observations to fit:"), ci(n),
                       ci(" (at least 3 are needed)")},
                 "emafit: too few observations", kFewObservationsHint);
  if (all_observations_equal(n, ql, qu))
    stop_station(ctx, {ci(screened ? "emafit: after low-outlier screening all observations are"
                                     " equal; a record without spread cannot be fitted"
                                   : "emafit: all observations are equal; a record without"
                                     " spread cannot be fitted")},
                 "emafit: all observations equal", screened ? kScreenedEqualHint : kEqualObservationsHint);
}

void check_moments(Computation& ctx, const P3Moments& m) {
  if (!(std::isfinite(m.mean) && std::isfinite(m.variance) && std::isfinite(m.skew) &&
        m.variance > 0.0))
    stop_station(ctx, {ci("emafit: the moment fit gave no finite moments with a positive"
                          " variance:"),
                       ci(m.mean), ci(m.variance), ci(m.skew)},
                 "emafit: moment fit not finite", kMomentsHint);
}

// Steps common to every probability: copy, screen, group, fit four times.
void fit_moments(Computation& ctx, const ObservationSet& obs, const FitOptions& opt, FitResults& r,
                 ThresholdGroups& groups) {
  const int n = obs.n();
  check_observations(ctx, n, obs.ql, obs.qu, false);
  r.ql = obs.ql;
  r.qu = obs.qu;
  r.tl = obs.tl;
  r.tu = obs.tu;

  // One screening pass, in place on the working copies.
  std::optional<DiagnosticScope> scope(std::in_place, ctx.diagnostics, "the low-outlier screening");
  const ScreeningSettings screening{opt.low_outlier_method, opt.lothresh_log, opt.genskew,
                                    opt.test_threads, opt.every_pvalue, opt.ema_constants,
                                    opt.ema_convergence};
  r.low_outliers =
      screen_low_outliers(ctx, screening, {r.ql, r.qu, r.tl, r.tu, obs.q_type}, {r.ql, r.qu, r.tl, r.tu});
  const LowOutlierResult& lo = r.low_outliers;
  // Low outliers found by the multiple Grubbs-Beck test: the final fit uses
  // the Bulletin 17B MSE of the at-site skew.
  r.site_skew_method_used =
      low_outlier_rule(opt.low_outlier_method).b17b_skew_mse_with_low_outliers && lo.nlow > 0
          ? SiteSkewMethod::b17b
          : opt.site_skew_method;

  scope.reset();
  const DiagnosticScope moments_scope(ctx.diagnostics, "the moments, and every quantile and limit");
  check_observations(ctx, n, r.ql, r.qu, true);
  group_thresholds(ctx, n, r.tl, r.tu, groups);
  r.small_sample_n = n;
  if (opt.ema_constants == EmaConstants::exact_observations) {
    r.small_sample_n = 0;
    for (int i = 0; i < n; ++i) r.small_sample_n += r.ql[i] == r.qu[i];
  }

  const std::span<const double> sql(r.ql), squ(r.qu);
  const ThresholdGroupsView groups_view = groups.view();

  // Each moment fit, counting those that needed the cycling correction. A
  // fit is remembered with its inputs and the diagnostics it recorded: a
  // later fit with the same inputs takes its moments (the iteration is
  // deterministic) and records its diagnostics once more, as computing it
  // again would, unless the error reporter was among them (a second run
  // would start from the reporter's new counts).
  r.cycling_fits = 0;
  const RegionalSkew regional = regional_skew(opt);
  const RegionalSkew at_site_only{RegionalSkewUse::none, opt.genskew, 0.0};
  struct DoneFit {
    double xs;
    RegionalSkew rs;
    P3Moments m;
    int iterations;
    std::vector<Diagnostic> said;
  };
  std::vector<DoneFit> done;
  const auto same_inputs = [](const DoneFit& d, double xs, const RegionalSkew& rs) {
    return std::bit_cast<std::uint64_t>(d.xs) == std::bit_cast<std::uint64_t>(xs) && d.rs.use == rs.use &&
           std::bit_cast<std::uint64_t>(d.rs.skew) == std::bit_cast<std::uint64_t>(rs.skew) &&
           std::bit_cast<std::uint64_t>(d.rs.mse) == std::bit_cast<std::uint64_t>(rs.mse);
  };
  auto fit = [&](double xs, const RegionalSkew& rs, P3Moments& m) {
    const auto earlier = std::find_if(done.begin(), done.end(), [&](const DoneFit& d) {
      return !involves_reporter(d.said) && same_inputs(d, xs, rs);
    });
    int iterations = 0;
    if (earlier != done.end()) {
      ctx.diagnostics.repeat(earlier->said);
      m = earlier->m;
      iterations = earlier->iterations;
    } else {
      const std::size_t mark = ctx.diagnostics.size();
      const EmaFit fitted = fit_ema_moments(ctx, n, sql, squ, xs, rs, {opt.ema_constants, opt.ema_convergence});
      m = fitted.moments;
      iterations = fitted.iterations;
      const std::span<const Diagnostic> said = ctx.diagnostics.since(mark);
      done.push_back({xs, rs, m, iterations, {said.begin(), said.end()}});
    }
    if (iterations > kEmaCyclingStart) ++r.cycling_fits;
  };
  // A: at-site fit; B: weighted with the Bulletin 17B MSE of its skew; C:
  // the at-site fit again (the inputs of A); D: weighted with the MSE of the
  // method used, which the quantile variance uses too (the inputs of B when
  // that method is Bulletin 17B's).
  fit(1.0, at_site_only, r.b17b_weighted);
  check_moments(ctx, r.b17b_weighted);
  const double mse_b = at_site_skew_mse(ctx, SiteSkewMethod::b17b, groups_view, r.b17b_weighted);
  fit(mse_b, regional, r.b17b_weighted);
  fit(1.0, at_site_only, r.at_site);
  r.site_skew_mse = at_site_skew_mse(ctx, r.site_skew_method_used, groups_view, r.at_site);
  fit(r.site_skew_mse, regional, r.final_fit);
  for (const P3Moments* m : {&r.final_fit, &r.at_site, &r.b17b_weighted}) check_moments(ctx, *m);
}

// The probability-free part of the confidence limits of the final fit: one
// quantile-variance basis at its skew, or, near zero skew, one at each edge
// of the band.
struct LimitBasis {
  bool interpolate = false;
  double skew = 0.0;
  QuantileVarianceBasis direct, lower, upper;
  // With requested rows, which repeat the fifteen probabilities: the
  // quantile variances computed so far whose computation recorded no
  // diagnostic (a second computation would give the same doubles and record
  // none either).
  struct Known {
    const QuantileVarianceBasis* basis;
    double p, q;
    Mat2 s;
  };
  bool keep = false;
  std::vector<Known> known;
};

// Standard gamma quantiles at the skews of the band edges, the same for
// every station in the band (at the fifteen probabilities and the requested
// ones, for the shapes of the quantile derivative's steps about the edge):
// tables of the thread, one per probability of a row (about 430 quantiles
// each, those of p and 1 - p), kept for its later stations.
class BandEdgeQuantiles {
 public:
  // The table of probability p; none once kTables probabilities have one.
  PairMemo* at(double p) {
    const std::uint64_t key = std::bit_cast<std::uint64_t>(p);
    for (Table& t : tables_)
      if (t.p == key) return t.memo.get();
    if (tables_.size() >= kTables) return nullptr;
    tables_.push_back({key, std::make_unique<PairMemo>(kSlots)});
    return tables_.back().memo.get();
  }

 private:
  static constexpr std::size_t kTables = 32;
  static constexpr std::size_t kSlots = 1024;
  struct Table {
    std::uint64_t p;
    std::unique_ptr<PairMemo> memo;
  };
  std::vector<Table> tables_;
};

PairMemo* band_edge_quantiles(double p) {
  thread_local BandEdgeQuantiles tables;
  return tables.at(p);
}

// var_ema_at of basis b at p, taken from lb.known when it is there; kept
// there when lb.keep asks for it and the computation recorded no diagnostic.
void variance_at(Computation& ctx, LimitBasis& lb, const QuantileVarianceBasis& b, double p, double& q, Mat2& s) {
  for (const LimitBasis::Known& k : lb.known) {
    if (k.basis == &b && std::bit_cast<std::uint64_t>(k.p) == std::bit_cast<std::uint64_t>(p)) {
      q = k.q;
      s = k.s;
      return;
    }
  }
  // The bases near zero skew sit at the band edges, whose quantiles every
  // station in the band shares.
  PairMemo* shared = lb.interpolate ? band_edge_quantiles(p) : nullptr;
  const std::size_t mark = ctx.diagnostics.size();
  const QuantileVariance v = var_ema_at(ctx, b, p, shared);
  q = v.yp;
  s = v.s;
  if (!lb.keep) return;
  if (ctx.diagnostics.size() == mark) lb.known.push_back({&b, p, q, s});
}

void prepare_limits(Computation& ctx, SiteSkewMethod method, const ThresholdGroups& groups,
                    const P3Moments& mc, const RegionalSkew& regional, LimitBasis& lb) {
  const DiagnosticScope scope(ctx.diagnostics, "the confidence limits");
  const ThresholdGroupsView view = groups.view();
  lb.skew = mc.skew;
  lb.interpolate = !(std::fabs(mc.skew) > kCiSkewBand);
  // The two bases near zero skew ask for many of the same moment
  // covariances (those at the band edges of the skew MSE).
  MomentCovarianceMemo covariances;
  if (!lb.interpolate) {
    var_ema_prepare(ctx, method, view, mc, regional, lb.direct, &covariances);
    return;
  }
  P3Moments edge = mc;
  edge.skew = -kCiSkewBand;
  var_ema_prepare(ctx, method, view, edge, regional, lb.lower, &covariances);
  edge.skew = kCiSkewBand;
  var_ema_prepare(ctx, method, view, edge, regional, lb.upper, &covariances);
}

// The limits of the quantile yp at p and the variance of yp they use.
void limits_at(Computation& ctx, LimitBasis& lb, double yp, double p, int neps,
               std::span<const double> eps, std::span<double> ci_low, std::span<double> ci_high,
               double& variance) {
  double q;
  Mat2 s;
  if (!lb.interpolate) {
    variance_at(ctx, lb, lb.direct, p, q, s);
    variance = s[0];
    ci_ema_m3(ctx, yp, s, neps, eps, ci_low, ci_high);
    return;
  }
  // Near zero skew: linear in the skew between the limits at the band edges.
  std::array<double, kMaxLevels> l1{}, h1{}, l2{}, h2{};
  variance_at(ctx, lb, lb.lower, p, q, s);
  const double v1 = s[0];
  ci_ema_m3(ctx, q, s, neps, eps, l1, h1);
  variance_at(ctx, lb, lb.upper, p, q, s);
  const double v2 = s[0];
  ci_ema_m3(ctx, q, s, neps, eps, l2, h2);
  const double w = (lb.skew + kCiSkewBand) / kCiSkewBandWidth;
  variance = (1.0 - w) * v1 + w * v2;
  for (int i = 0; i < neps; ++i) {
    ci_low[i] = (1.0 - w) * l1[i] + w * l2[i];
    ci_high[i] = (1.0 - w) * h1[i] + w * h2[i];
  }
}

void check_levels(Computation& ctx, int neps) {
  if (neps < 1 || neps > kMaxLevels)
    stop_station(ctx, {ci("emafitb: number of confidence levels outside 1 .."), ci(kMaxLevels),
                       ci(neps)},
                 "emafitb: number of confidence levels");
}

// The requested rows: the quantile and limits at each requested probability
// and at the fifteen, in ascending order of probability, made monotone
// outwards from the anchor probability as the fifteen are; kept are the
// requested ones. Runs on a console of its own that starts from the run's
// error-reporter state; its diagnostics are kept in the run's (as those of
// "the requested rows"), not written to its console.
void requested_rows(Computation& ctx, LimitBasis& lb, const P3Moments& m, const FitOptions& opt,
                    FitResults::Requested& out) {
  std::ostringstream text;
  Computation own(&text);
  own.diagnostics.reporter = ctx.diagnostics.reporter;
  own.gamma_quantiles = ctx.gamma_quantiles;
  const std::size_t nr = opt.requested_pq.size();
  // Grid entries: the fifteen first, then the requested; sorted by
  // probability, ties in that order.
  std::vector<double> grid(kPqd.begin(), kPqd.end());
  grid.insert(grid.end(), opt.requested_pq.begin(), opt.requested_pq.end());
  std::vector<std::size_t> order(grid.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return grid[a] < grid[b] || (grid[a] == grid[b] && a < b); });
  std::vector<double> yp(grid.size()), lo(grid.size()), hi(grid.size()), var(grid.size());
  const std::array<double, 1> eps = {opt.requested_confidence};
  std::size_t anchor = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t g = order[k];
    if (g == static_cast<std::size_t>(kMonotoneAnchor)) anchor = k;
    yp[k] = pearson3_quantile(own, grid[g], m);
    limits_at(own, lb, yp[k], grid[g], 1, eps, std::span<double>(&lo[k], 1), std::span<double>(&hi[k], 1),
              var[k]);
  }
  ci_monotone(lo, anchor);
  ci_monotone(hi, anchor);
  out = FitResults::Requested{};
  out.confidence = opt.requested_confidence;
  out.pq = opt.requested_pq;
  for (auto* v : {&out.yp, &out.ci_low, &out.ci_high, &out.variance}) v->resize(nr);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (order[k] < static_cast<std::size_t>(kNumProbabilities)) continue;
    const std::size_t r = order[k] - static_cast<std::size_t>(kNumProbabilities);
    out.yp[r] = yp[k];
    out.ci_low[r] = lo[k];
    out.ci_high[r] = hi[k];
    out.variance[r] = var[k];
  }
  out.console = text.str();
  std::vector<Diagnostic> said = own.diagnostics.all();
  for (Diagnostic& d : said) d.where = "the requested rows";
  ctx.diagnostics.keep(said);
}

// The annual exceedance probability 1 - p as the frequency table's label.
std::string aep_text(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", 1.0 - p);
  return text;
}

}  // namespace

RegionalSkew regional_skew(const FitOptions& opt) {
  return {opt.skew_use, opt.genskew, opt.skew_use == RegionalSkewUse::none ? 0.0 : opt.skewmse};
}

void group_thresholds(Computation& ctx, int n, std::span<const double> tl, std::span<const double> tu,
                      ThresholdGroups& groups) {
  groups.nt = 0;
  groups.n2.fill(0.0);
  groups.tl2.fill(0.0);
  groups.tu2.fill(0.0);
  for (int i = 0; i < n; ++i) {
    int g = 0;
    while (g < groups.nt && !(groups.tl2[g] == tl[i] && groups.tu2[g] == tu[i])) ++g;
    if (g < groups.nt) {
      groups.n2[g] += 1.0;
      continue;
    }
    if (groups.nt == kFitMaxGroups)
      stop_station(ctx, {ci("compress2: more than"), ci(kFitMaxGroups),
                         ci(" distinct perception-threshold pairs; the fit holds at most 99"
                            " threshold groups")},
                   "compress2: too many threshold groups",
                   "use at most 99 distinct pairs of lower and upper perception thresholds");
    groups.tl2[groups.nt] = tl[i];
    groups.tu2[groups.nt] = tu[i];
    groups.n2[groups.nt] = 1.0;
    ++groups.nt;
  }
  double total = 0.0;
  for (int g = 0; g < groups.nt; ++g) total += groups.n2[g];
  groups.n2[groups.nt] = total;
}

void ci_monotone(std::array<double, kNumProbabilities>& c) {
  ci_monotone(std::span<double>(c), static_cast<std::size_t>(kMonotoneAnchor));
}

void ci_monotone(std::span<double> c, std::size_t anchor) {
  auto merge = [](double& v, double neighbour, bool lower) {
    if (std::isnan(v)) {
      v = neighbour;
    } else if (!std::isnan(neighbour)) {
      v = lower ? std::min(v, neighbour) : std::max(v, neighbour);
    }
  };
  if (anchor >= c.size()) return;
  for (std::size_t i = anchor; i-- > 0;) merge(c[i], c[i + 1], true);
  for (std::size_t i = anchor + 1; i < c.size(); ++i) merge(c[i], c[i - 1], false);
}

OneProbabilityFit fit_one_probability(Computation& ctx, const ObservationSet& obs, const FitOptions& opt,
                                      double p, std::span<const double> eps) {
  const int neps = static_cast<int>(std::min<std::size_t>(eps.size(), std::numeric_limits<int>::max()));
  check_levels(ctx, neps);
  OneProbabilityFit one;
  FitResults& results = one.fit;
  ThresholdGroups groups;
  fit_moments(ctx, obs, opt, results, groups);
  one.yp = pearson3_quantile(ctx, p, results.final_fit);
  LimitBasis lb;
  prepare_limits(ctx, results.site_skew_method_used, groups, results.final_fit, regional_skew(opt), lb);
  one.ci_low.assign(eps.size(), 0.0);
  one.ci_high.assign(eps.size(), 0.0);
  double variance = 0.0;
  limits_at(ctx, lb, one.yp, p, neps, eps, one.ci_low, one.ci_high, variance);
  return one;
}

FitResults emafit(Computation& ctx, const ObservationSet& obs, const FitOptions& opt) {
  FitResults results;
  ThresholdGroups groups;
  fit_moments(ctx, obs, opt, results, groups);
  fit_limits(ctx, opt, groups, results);
  return results;
}

void fit_limits(Computation& ctx, const FitOptions& opt, const ThresholdGroups& groups, FitResults& results) {
  LimitBasis lb;
  prepare_limits(ctx, results.site_skew_method_used, groups, results.final_fit, regional_skew(opt), lb);
  lb.keep = !opt.requested_pq.empty();
  for (int i = 0; i < kNumProbabilities; ++i) {
    const double p = kPqd[i];
    results.pq[i] = p;
    results.yp[i] = pearson3_quantile(ctx, p, results.final_fit);
    const DiagnosticScope scope(ctx.diagnostics, "the confidence limits of AEP " + aep_text(p));
    limits_at(ctx, lb, results.yp[i], p, kNeps, kEps,
              std::span<double>(&results.ci_low[i], 1), std::span<double>(&results.ci_high[i], 1),
              results.yp_variance[i]);
  }
  ci_monotone(results.ci_low);
  ci_monotone(results.ci_high);
  if (!opt.requested_pq.empty()) requested_rows(ctx, lb, results.final_fit, opt, results.requested);
}

}  // namespace morvelan
