// What a computation had to say, as a value: the kind of event, the numbers
// it concerns and the values being computed when it happened. The console
// lines of an analysis are formatted from these (support/diagnostics.cpp),
// and an analysis carries them in order (StationResult::diagnostics).
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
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

// The name of each kind, as the Python module and other callers outside
// C++ see it; one row per kind, in the order of the enum.
struct DiagnosticKindText {
  DiagnosticKind kind;
  std::string_view name;
};
inline constexpr DiagnosticKindText kDiagnosticKindTexts[] = {
    {DiagnosticKind::tnc_cdf_series, "tnc_cdf_series"},
    {DiagnosticKind::tnc_icdf_search, "tnc_icdf_search"},
    {DiagnosticKind::beta_icdf_status, "beta_icdf_status"},
    {DiagnosticKind::gser_negative_x, "gser_negative_x"},
    {DiagnosticKind::gser_iterations, "gser_iterations"},
    {DiagnosticKind::gcf_iterations, "gcf_iterations"},
    {DiagnosticKind::gammp_negative_x, "gammp_negative_x"},
    {DiagnosticKind::gammp_domain, "gammp_domain"},
    {DiagnosticKind::dgamdf_shape, "dgamdf_shape"},
    {DiagnosticKind::singular_matrix, "singular_matrix"},
    {DiagnosticKind::singular_matrix_inverse, "singular_matrix_inverse"},
    {DiagnosticKind::p3_zero_beta, "p3_zero_beta"},
    {DiagnosticKind::ema_no_convergence, "ema_no_convergence"},
    {DiagnosticKind::quantile_variance, "quantile_variance"},
    {DiagnosticKind::reporter_message, "reporter_message"},
    {DiagnosticKind::reporter_invalid, "reporter_invalid"},
    {DiagnosticKind::reporter_abort, "reporter_abort"},
    {DiagnosticKind::normal_quantile_domain, "normal_quantile_domain"},
    {DiagnosticKind::beta_fatal, "beta_fatal"},
    {DiagnosticKind::beta_inc_fatal, "beta_inc_fatal"},
    {DiagnosticKind::ema_iterate, "ema_iterate"},
    {DiagnosticKind::ema_cycling, "ema_cycling"},
    {DiagnosticKind::ci_small_nu, "ci_small_nu"},
    {DiagnosticKind::screening_too_few, "screening_too_few"},
    {DiagnosticKind::ggbcritp_invalid, "ggbcritp_invalid"},
    {DiagnosticKind::input_notice, "input_notice"},
    {DiagnosticKind::stop, "stop"},
};
static_assert(std::size(kDiagnosticKindTexts) == static_cast<std::size_t>(DiagnosticKind::stop) + 1,
              "every diagnostic kind has its row");

constexpr std::string_view diagnostic_kind_name(DiagnosticKind kind) {
  for (const DiagnosticKindText& row : kDiagnosticKindTexts)
    if (row.kind == kind) return row.name;
  return {};
}

}  // namespace morvelan
