// Variance of a fitted log-Pearson Type III quantile and of its estimated
// standard error, by first-order error propagation from the asymptotic
// covariance of the EMA moments (Cohn, Lane and Stedinger 2001) after the
// at-site skew has been weighted with a regional skew.
#pragma once

#include <array>
#include <span>

#include "ema/covariance_memo.h"
#include "ema/ema_types.h"
#include "support/computation.h"
#include "support/pair_memo.h"
#include "numerics/matrix.h"
#include "p3/p3types.h"

namespace morvelan {

// 2x2 matrix, column-major: [0] = (1,1), [1] = (2,1), [2] = (1,2), [3] = (2,2).
using Mat2 = std::array<double, 4>;
// Gradient with respect to (mean, variance, skew).
using Grad3 = std::array<double, 3>;

// Smallest skew magnitude used by the quantile variance.
inline constexpr double kVarEmaSkewMin = 0.01;
// Relative size of the central-difference steps of the standard error.
inline constexpr double kVarEmaStep = 0.05;
// Variance factors of mean, variance and skew in those steps.
inline constexpr std::array<double, 3> kVarEmaDgv = {1.0, 2.0, 6.0};
// Largest step of the standard-error derivative in the variance, as a
// fraction of the variance (the lowered variance stays at least half of it).
inline constexpr double kVarEmaVarianceStepMax = 0.5;
// Bound of the skew interval of the numerical quantile derivative.
inline constexpr double kVarEmaSkewStepMax = 0.1;
// Largest number of threshold groups.
inline constexpr int kVarEmaMaxGroups = 99;

// Parameters of displaced_quantile, which the differentiator evaluates: the
// moments, the probability and the moment varied (1 mean, 2 variance,
// 3 skew).
struct QuantileJacobianContext {
  P3Moments mc;
  double p = 0.0;
  int index = 3;
};

// Quantile at q.p of the moments q.mc with x added to moment q.index
// (formerly fjac).
double displaced_quantile(Computation& ctx, const QuantileJacobianContext& q, double x);

// Gradient g of pearson3_quantile(p, .) with respect to (mean, variance,
// skew) at mc (formerly jacq2; the diagnostic block keeps that name):
// analytic in mean and variance, numerical (Ridders 1982) in the skew on an
// interval that never carries the skew across zero.
void quantile_gradient(Computation& ctx, double p, const P3Moments& mc, Grad3& g);

// Covariance s_mc of (mean, variance, weighted skew) for the threshold groups
// at mc (formerly regskew). mc is replaced by the moments
// recomputed from its non-central moments. The at-site skew's weight w is
// M_r / (MSE_G + M_r) for a weighted regional skew of MSE M_r (MSE_G from
// at_site_skew_mse), 0 for an imposed one, 1 without one. The skew variance becomes
// (1 - w)^2 M_r + w^2 Var(G), its covariances w times theirs. The moment
// covariances are taken through `memo` when one is given (one of its own
// otherwise), so that weighted_moment_covariance calls of one computation share them.
void weighted_moment_covariance(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups, P3Moments& mc,
             const RegionalSkew& regional, Mat3& s_mc, MomentCovarianceMemo* memo = nullptr);

// Standard error of the quantile at p for the moments mc (formerly sypf): the
// delta method on the covariance of the moments, s_y^2 = g^T S g with g the
// quantile's gradient (quantile_gradient). A non-positive quantile variance writes a
// diagnostic block to the console (its text keeps the name sypf) and gives 0
// or not-a-number.
double quantile_standard_error(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                               const P3Moments& mc, const RegionalSkew& regional, double p);

// Step of the central difference of the standard error in moment i (1 mean,
// 2 variance, 3 skew) at variance V of N observations: 0.05 sqrt(V dgv(i) / N),
// the variance step at most kVarEmaVarianceStepMax V.
double standard_error_step(double variance, int i, double n_total);

// Gradient gs of quantile_standard_error with respect to (mean, variance,
// skew) by central differences with the steps of standard_error_step, N the
// groups' total (formerly jacs2).
void standard_error_gradient(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                             const P3Moments& mc, const RegionalSkew& regional, double p, Grad3& gs);

// Copies of m with moment i (1 mean, 2 variance, 3 skew) lowered by h (mcl)
// and raised by h (mcu) (formerly mcadj).
void displaced_moments(const P3Moments& m, int i, double h, P3Moments& mcl, P3Moments& mcu);

// A quantile yp and the 2x2 covariance s of (yp, its standard error).
struct QuantileVariance {
  double yp = 0.0;
  Mat2 s{};
};

// The quantile yp = pearson3_quantile(p, mc) and its covariance s, N the groups' total
// (ThresholdGroupsView::total). At most 99 groups.
QuantileVariance var_ema(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                         const P3Moments& mc, double p, const RegionalSkew& regional);

// The work of var_ema that does not depend on the probability: the
// covariance of the moments at the centred working moments and at the six
// displaced moment sets of the standard-error derivative. A station's
// fifteen quantiles share it.
struct QuantileVarianceBasis {
  P3Moments mc;                       // the moments as given (for the quantile)
  P3Moments work;                     // centred working moments, after weighted_moment_covariance
  Mat3 s_mc{};                        // weighted_moment_covariance covariance at `work`
  std::array<double, 3> h{};          // central-difference steps
  std::array<P3Moments, 3> mc_up{}, mc_low{};  // displaced moments, after weighted_moment_covariance
  std::array<Mat3, 3> s_up{}, s_low{};
  RegionalSkew regional;
  // First two centred thresholds, for the diagnostic block of the standard
  // error.
  std::array<double, 2> tl{}, tu{};
};

// Fills the basis for mc. Bases of the same groups may share their moment
// covariances through `memo`.
void var_ema_prepare(Computation& ctx, SiteSkewMethod method, const ThresholdGroupsView& groups,
                     const P3Moments& mc, const RegionalSkew& regional, QuantileVarianceBasis& basis,
                     MomentCovarianceMemo* memo = nullptr);

// var_ema at probability p from a prepared basis (same results as var_ema).
// `shared`, when given, holds standard gamma quantiles kept beyond the call
// (for a basis whose skew other bases share, at this probability): the
// quantiles of the moment sets at the basis' skew are looked up there and
// kept there.
QuantileVariance var_ema_at(Computation& ctx, const QuantileVarianceBasis& basis, double p,
                            PairMemo* shared = nullptr);

}  // namespace morvelan
