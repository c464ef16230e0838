/*
 * Checks the requested probabilities and confidence level, supplies the probabilities to compute,
 * and turns the fit's log10 quantiles back into flows. Rows are matched to probabilities by
 * position alone, so requested_result needs the list in the order in which the fit received it.
 */
#include "analysis/requested.h"

#include <cmath>
#include <cstdio>

#include "fit/emafit.h"
#include "support/limits.h"

namespace morvelan {

namespace {

// Seventeen significant digits identify a double exactly, so a refused value just above 1 is not
// printed as 1.
std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

bool inside_unit_interval(double v) { return std::isfinite(v) && v > 0.0 && v < 1.0; }

}  // namespace

bool has_requested(const AnalysisOptions& o) { return !o.aep.empty() || o.confidence.has_value(); }

Checked<> check_requested(const AnalysisOptions& o) {
  if (o.aep.size() > static_cast<std::size_t>(kMaxRequestedProbabilities))
    return Refusal{std::to_string(o.aep.size()) + " requested annual exceedance probabilities (at most " +
                   std::to_string(kMaxRequestedProbabilities) + ")"};
  for (double a : o.aep)
    if (!inside_unit_interval(a))
      return Refusal{"requested annual exceedance probability " + number_text(a) +
                     " is not between 0 and 1 (exclusive)"};
  if (o.confidence && !inside_unit_interval(*o.confidence))
    return Refusal{"requested confidence level " + number_text(*o.confidence) + " is not between 0 and 1 (exclusive)"};
  return {};
}

std::vector<double> requested_aeps(const AnalysisOptions& o) {
  if (!o.aep.empty()) return o.aep;
  std::vector<double> a;
  for (double pq : kPqd) a.push_back(1.0 - pq);
  return a;
}

double requested_pq(double aep) {
  const double pq = 1.0 - aep;
  // Subtracting from 1 can shift the last bits. Rounding to single precision recovers the table's
  // own value, but only for entries that are exact in single precision.
  for (double s : kPqd)
    if (static_cast<double>(static_cast<float>(pq)) == s) return s;
  return pq;
}

RequestedRows requested_result(const std::vector<double>& aeps, const FitResults& fit) {
  const FitResults::Requested& q = fit.requested;
  RequestedRows out;
  out.confidence = q.confidence;
  out.console = q.console;
  // Only the length of yp is checked, so the other arrays of the fit must be at least as long.
  for (std::size_t i = 0; i < aeps.size() && i < q.yp.size(); ++i) {
    RequestedRow row;
    row.aep = aeps[i];
    row.pq = q.pq[i];
    row.estimate = std::pow(10.0, q.yp[i]);
    row.ci_low = std::pow(10.0, q.ci_low[i]);
    row.ci_high = std::pow(10.0, q.ci_high[i]);
    row.variance = q.variance[i];
    out.rows.push_back(row);
  }
  return out;
}

}  // namespace morvelan
