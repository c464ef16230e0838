// Asymptotic covariance of the EMA estimates of the non-central moments for a
// record described by perception-threshold groups (Cohn, Lane and Stedinger
// 2001), and its conversion to (mean, variance, skew).
#pragma once

#include <span>

#include "ema/ema_types.h"
#include "support/computation.h"
#include "numerics/matrix.h"
#include "p3/p3types.h"

namespace morvelan {

struct Mp3Memo;

// Stand-in for an infinite limit of the tail moments, log10 flow units.
inline constexpr double kVarMomXinf = 999.0;
// Stand-in for an infinite limit of the tail-moment derivatives.
inline constexpr double kVarMomInf = 1e19;
// Tail probability at or below which a tail is ignored (strict test).
inline constexpr double kVarMomPmin = 1.0e-6;

// Covariance s of the estimated (E[X], E[X^2], E[X^3]) for the threshold
// groups at the moments mc (formerly var_mom).
void raw_moment_covariance(Computation& ctx, const ThresholdGroupsView& groups, const P3Moments& mc, Mat3& s);

// Allocation term of one group: mu_x * vn * mu_x^T, vn the multinomial
// covariance of the counts of the three regions (probabilities p1, p2, p3);
// column r of mu_x holds E[X^k | region r], k = 1..3 (formerly varb).
void allocation_covariance(Computation& ctx, const Mat3& mu_x, double nh, double p1, double p2, double p3, Mat3& vb);

// Scatter term of one group: nh*p2*(e_x(i+j) - e_x(i)*e_x(j)); e_x holds the
// conditional moments of orders 1..6 of the middle region (e_x[k-1])
// (formerly varc).
void scatter_covariance(std::span<const double> e_x, double nh, double p2, Mat3& vc);

// Feedback term of one group: the Jacobians of the tail moments below and
// above the thresholds (probabilities pa and 1 - pb), each scaled by the
// expected number of years in the tail; a tail of probability <= 1e-6 is
// left out (formerly d_est).
// A memo shares the values of bounds (as in expmomderiv) across groups.
void feedback_jacobian(Computation& ctx, double nh, const P3Moments& mc, double pa, double pb, Mat3& d,
           Mp3Memo* memo = nullptr);

// Central moments mc of the non-central moments mn, and the covariance s_mc
// of (mean, variance, skew) from the covariance s_mn of mn (delta method;
// formerly mn2m_var).
void raw_to_moments_with_covariance(Computation& ctx, const RawMoments& mn, const Mat3& s_mn, P3Moments& mc, Mat3& s_mc);

}  // namespace morvelan
