// What a computation had to say, as a value: the kind of event, the numbers
// it concerns and the values being computed when it happened. The console
// lines of an analysis are formatted from these (support/diagnostics.cpp),
// and an analysis carries them in order (StationResult::diagnostics).
#pragma once

#include <string>
#include <vector>

namespace morvelan {

enum class DiagnosticKind {
  // Numerical trouble: a station whose computation records one of these has
  // the status "warning".
  tnc_cdf_series,          // AS 243 failed; numbers: t, nu, delta
  tnc_icdf_search,         // the t quantile's search failed; numbers: flag, p, nu, delta
  beta_icdf_status,        // the beta quantile failed; numbers: status
  gser_negative_x,         // numbers: x, a
  gser_iterations,         // the series did not converge; numbers: a, x, iteration limit
  gcf_iterations,          // the continued fraction did not converge; numbers: a, x, iteration limit
  gammp_negative_x,        // no numbers
  gammp_domain,            // numbers: a, x
  dgamdf_shape,            // numbers: a
  singular_matrix,         // DLINRG's factorisation met a zero pivot
  singular_matrix_inverse, // DLINRG's inverse met a zero diagonal
  p3_zero_beta,            // a Pearson Type III with beta = 0
  ema_no_convergence,      // the EMA iteration reached its limit
  quantile_variance,       // the quantile variance is not positive; numbers: variance, standard
                           // error, mean, variance, skew, tl (2), tu (2), regional MSE, p,
                           // gradient (3), moment covariance (9, column-major)
  reporter_message,        // the error reporter's message (text); numbers: error number, level
  // Notices that are not trouble.
  reporter_invalid,        // the error reporter was called with an invalid message
  reporter_abort,          // the job-abort line (text) and the message summary
  normal_quantile_domain,  // DATAPAC's normal quantile outside (0, 1); numbers: p
  beta_fatal,              // CDFBET's fatal error; text: what
  beta_inc_fatal,          // BETA_INC's fatal error; numbers: the error number
  ema_iterate,             // one iterate of the dump of a failed EMA; numbers: i, mean, variance, skew, distance
  ema_cycling,             // the cycling correction of an iterate (its three components); numbers: i,
                           // the mean two iterates back
  ci_small_nu,             // the limits' degrees of freedom too small; numbers: estimated, replacement
  screening_too_few,       // too few peaks for the low-outlier test; numbers: n
  ggbcritp_invalid,        // an invalid (n, r) for the p-value; numbers: n, r
  input_notice,            // zero flow or missing data in the systematic record; numbers: water
                           // year, and the logs of ql, qu, tl and tu
  stop,                    // the line of a stop (text), after which the run of the station ends
};

struct Diagnostic {
  DiagnosticKind kind{};
  std::vector<double> numbers;  // in the order the kind lists them
  std::string text;             // the message, for the kinds that carry one
  std::string where;            // the values being computed, e.g. "the confidence limits of AEP 0.01"
  // Written on the run's console (false: shown elsewhere, e.g. the
  // requested rows' notes).
  bool console = true;
  bool operator==(const Diagnostic&) const = default;
};

}  // namespace morvelan
