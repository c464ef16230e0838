// Expected Moments Algorithm (Cohn, Lane and Baier 1997) for a Pearson
// Type III distribution fitted to exact and interval observations, with the
// optional weighting of the skew against a regional skew by mean square
// errors.
#pragma once

#include <span>
#include <vector>

#include "ema/ema_types.h"
#include "support/computation.h"
#include "p3/p3types.h"

namespace morvelan {

// Largest number of observations the iteration accepts.
inline constexpr int kEmaMaxObservations = 25000;
// Largest number of iterates (the starting fit counts as the first).
inline constexpr int kEmaMaxIterates = 20001;
// Iterates after which the cycling correction damps each new iterate (with
// its console notices): an iteration count above it means the correction
// was applied.
inline constexpr int kEmaCyclingStart = 1000;
// The stop of an iteration that did not converge within kEmaMaxIterates
// (the cycling correction was applied before it).
inline constexpr const char* kEmaNoConvergence = "failure to converge in p3_mom";
// The distance (dM)^2/V + (dV)^2/(10 V^2) + (dG)^2/100 between successive
// iterates at which an iteration stops (EmaConvergence::standard).
inline constexpr double kEmaTolerance = 1e-10;
// EmaConvergence::fixed_point: once kEmaTolerance was met, the number of
// successive iterates without a smaller distance after which the iteration
// stops where rounding leaves it (it also stops at an iterate equal to the
// one before).
inline constexpr int kEmaFixedPointStall = 20;

// The small-sample constants of a moment update: the sums of squares and
// cubes of the exact observations are multiplied by c2 = k/(k-1) and
// c3 = k^2/((k-1)(k-2)), k the count that `which` names among the n
// observations, ne of them exact.
struct SmallSampleConstants {
  double c2 = 1.0;
  double c3 = 1.0;
};
SmallSampleConstants small_sample_constants(EmaConstants which, int n, int ne);

// How an EMA iteration runs: the count of its small-sample constants and its
// stopping rule.
struct EmaSettings {
  EmaConstants constants = EmaConstants::all_observations;
  EmaConvergence convergence = EmaConvergence::standard;
};

// The moments of an EMA fit and the index (1-based, as the iterate count) of
// the iterate that met the tolerance: 3 for a sample of exact observations.
struct EmaFit {
  P3Moments moments;
  int iterations = 0;
};

// Fits (mean, variance, skew) to the n intervals [ql(i), qu(i)] (exact when
// ql(i) == qu(i)) by the Expected Moments Algorithm (formerly p3est_ema; the
// probe entry keeps that name, the stop texts say moms_p3). With
// regional.use weighted, the skew of every iterate is weighted with
// regional.skew by the mean square errors xs (at-site) and regional.mse;
// imposed, it is replaced by regional.skew; none, it is the at-site skew (xs
// unused). settings.constants chooses the count of the small-sample
// constants, settings.convergence the stopping rule (kEmaTolerance; with
// fixed_point a distance of 0, or kEmaFixedPointStall iterates without a
// smaller distance once kEmaTolerance was met); the cycling correction and
// the iterate limit are the same for both. Every call starts from (0, 1, 0).
// Ends the run on more than 25000 observations, on one or two exact
// observations with the constants of the exact observations (their
// constants are not finite), or on failure to converge within 20001 iterates.
EmaFit fit_ema_moments(Computation& ctx, int n, std::span<const double> ql, std::span<const double> qu,
                       double xs, const RegionalSkew& regional, const EmaSettings& settings = {});

// One expected-moments step from the fit c (formerly moms_p3), returning the
// next fit: conditional moments of each observation under c, bias-corrected
// sums over the exact observations.
// m_nc_moms is working storage of at least 3*n doubles (moment k of
// observation i at 3*i + k - 1): the conditional moments about 0, or, when
// the mean of c exceeds 100 of its standard deviations (a record of small
// spread, whose central moments would cancel), about the mean of c.
P3Moments expected_moments_step(Computation& ctx, int n, std::span<const double> ql, std::span<const double> qu,
                                const P3Moments& c, std::span<double> m_nc_moms,
                                EmaConstants constants = EmaConstants::all_observations);

// Same with owner[i] the first observation with the interval of observation
// i (both bounds equal; interval_owners), whose conditional moments
// observation i shares.
P3Moments expected_moments_step(Computation& ctx, int n, std::span<const double> ql, std::span<const double> qu,
                                std::span<const int> owner, const P3Moments& c, std::span<double> m_nc_moms,
                                EmaConstants constants = EmaConstants::all_observations);

// For each of the first n observations, the index of the first observation
// with the same interval [ql, qu] (itself if none comes earlier).
std::vector<int> interval_owners(int n, std::span<const double> ql, std::span<const double> qu);

// Lower bound on the skew: max(G, -1.41, 2*sqrt(V)/(M - max ql)) (formerly
// momsadj).
double skew_lower_bound(int n, std::span<const double> ql, const P3Moments& m);
// The same given qmax, the largest of the n lower bounds (-inf for n = 0).
double skew_lower_bound(double qmax, const P3Moments& m);

// Convergence distance (dM)^2/V + (dV)^2/(10 V^2) + (dG)^2/100, with V the
// variance of the current fit c (formerly dist_p3).
double iterate_distance(const P3Moments& p, const P3Moments& c);

}  // namespace morvelan
