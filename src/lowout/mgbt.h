// The multiple Grubbs-Beck test of Cohn et al. (2013): p-values of the k
// smallest peaks by numerical integration, and the two-level sweep rule.
#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/beta.h"
#include "support/computation.h"

namespace morvelan {

// Parameters of the p-value integrand.
struct GgbParams {
  double eta = 0.0;  // observed statistic
  int n = 0;         // sample size
  int r = 0;         // candidate count
};

// Working storage of the adaptive quadrature, allocated once and reused by
// every p-value of a test.
// The arrays are left uninitialised (the quadrature writes each entry it
// reads), so that a workspace costs no more than its allocation: the pages
// of the 1.4 MB are touched only as far as the subintervals reach.
struct GgbWorkspace {
  static constexpr int kLimit = 40000;
  std::unique_ptr<int[]> iwork_store{new int[kLimit]};
  std::unique_ptr<double[]> work_store{new double[4 * kLimit]};
  std::span<int> iwork{iwork_store.get(), static_cast<std::size_t>(kLimit)};
  std::span<double> work{work_store.get(), static_cast<std::size_t>(4 * kLimit)};
  // Private consoles of the computations on this workspace, emptied for
  // each (a stream costs more to construct than to clear).
  std::ostringstream& fresh_console() { return fresh(console); }

 private:
  std::ostringstream console;
  static std::ostringstream& fresh(std::ostringstream& s) {
    s.str(std::string());
    s.clear();
    return s;
  }
};

// Number of low outliers among the n peaks x (natural flow units, any order),
// 0..n/2. pvaluew[k-1] receives the p-value of the k-th smallest peak for
// k = 1..n/2 and -99 for k = n/2+1..n; later entries are left unchanged.
// With threads > 1 the candidates' p-values are computed by up to that many
// threads, each with a private console and error-reporter state; a
// candidate whose computation wrote to its console, reported an error or
// threw is computed again afterwards, in the serial order, with ctx.  The
// values, the console bytes and the error-reporter state are those of the
// serial computation.
int mgbtp(Computation& ctx, std::span<const double> x, int n, std::span<double> pvaluew,
          int threads = 1);

// The same count, with the full integral only for the p-values that are
// printed or decide. Every candidate's p-value is first estimated by a
// cheaper quadrature (ggbcritp_estimate); the sweep takes the full integral
// wherever an estimate lies within 0.001 of 0.01 or 0.10 (or could not be
// made), and then for candidates 1..printed(count) (at most n/2). The count,
// the printed p-values and the console are those of mgbtp; a full integral
// that would write to the console, or a full value on the other side of a
// level than its estimate, makes every p-value full as in mgbtp.
// estimated[k-1] is set to 1 where pvaluew[k-1] is left an estimate, else 0.
int mgbtp_decisive(Computation& ctx, std::span<const double> x, int n, std::span<double> pvaluew,
                   int threads, const std::function<int(int)>& printed, std::span<char> estimated);

// The two-level sweep over the p-values of candidates 1..half: the largest
// count whose p-value is below 0.01, extended one step at a time through
// consecutive candidates below 0.10. Both comparisons are strict.
int mgbt_sweep(std::span<const double> pvalues, int half);

// What the test records for a candidate whose p-value is not defined
// (ggbcritp gives none: fewer than 10 peaks): not significant at either
// level; the report and the JSON document print it as its p-value.
inline constexpr double kNoPValue = 0.5;

// p-value of the statistic eta of the r-th smallest of n peaks; none for
// n < 10 or r outside 1..n/2, which records a diagnostic (ggbcritp_invalid,
// a console line).
std::optional<double> ggbcritp(Computation& ctx, int n, int r, double eta);
std::optional<double> ggbcritp(Computation& ctx, int n, int r, double eta, GgbWorkspace& ws);

// The integrand of ggbcritp at probability level p in (0, 1).
double fggb(Computation& ctx, const GgbParams& prm, double p);
// The same with the quantiles of Beta(r, n + 1 - r) taken from `quantiles`,
// which carries the levels solved by earlier calls of one integral.
double fggb(Computation& ctx, const GgbParams& prm, double p, BetaQuantiles& quantiles);
// The same at the order statistic's level q in (0, 1) instead of its probability.
double fggb_at_level(Computation& ctx, const GgbParams& prm, double q);

// An estimate of ggbcritp(n, r, eta): the integral over the level of the
// order statistic (weighted by its Beta density) instead of its probability,
// by Gauss-Kronrod quadrature to 1e-6 absolute and 1e-4 relative, the range
// cut where the integrand jumps (the noncentral t changes method at 20
// degrees of freedom). Within 6.2e-7 of integrals to 1e-10 on 2,720
// candidates of random samples (the full ggbcritp, with its own tolerance
// of 1e-5, within 7.8e-6 there), and within 4.1e-5 of the full ggbcritp on
// 200,000. Records nothing; none where it failed or n, r are invalid.
std::optional<double> ggbcritp_estimate(int n, int r, double eta, GgbWorkspace& ws);

}  // namespace morvelan
