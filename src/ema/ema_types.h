// Threshold groups of the EMA moment covariance and the skew MSE.
#pragma once

#include <array>
#include <span>

#include "morvelan/types.h"
#include "numerics/saturate.h"
#include "p3/p3types.h"
#include "support/limits.h"

namespace morvelan {

// How a moment fit and its quantile variance use the regional skew.
enum class RegionalSkewUse {
  none,      // the at-site skew alone
  weighted,  // weighted with the at-site skew in inverse proportion to the two MSEs
  imposed,   // replaces the at-site skew, its MSE carried as the variance of the skew
};

// The regional skew of a fit: how it is used, its value and its mean square
// error (not negative: the weight of the regional skew when weighted, the
// variance of the imposed skew when imposed; unused for none).
struct RegionalSkew {
  RegionalSkewUse use = RegionalSkewUse::none;
  double skew = 0.0;
  double mse = 0.0;
};

// The regional MSE as the published routines took it, one signed number:
// the MSE when weighted, its negative when imposed (0 for an MSE of 0), -99
// for none. Only for the console lines that print it.
double signed_regional_mse(const RegionalSkew& r);

// The published routines' reading of a signed regional MSE m: m > 0 weights,
// -98 < m <= 0 imposes with MSE |m|, m <= -98 means none. For the probe of
// those routines only; the fit never passes its options this way.
RegionalSkew regional_skew_from_signed_mse(double gr, double m);

// A read-only view of nt threshold groups: group g (g < nt) counts n[g]
// observations whose perception thresholds are tl[g] and tu[g] (log10). The
// spans hold at least nt entries; those beyond are not read. The moment
// covariance, the skew MSE and the quantile variance take their groups this
// way.
struct ThresholdGroupsView {
  int nt = 0;
  std::span<const double> n, tl, tu;

  // The record length: the running sum of the counts, truncated to an
  // integer at every step (10.6 + 10.6 + 10.6 gives 30).
  int total() const {
    int sum = 0;
    for (int g = 0; g < nt; ++g) sum = saturate_to_int(static_cast<double>(sum) + n[g]);
    return sum;
  }
};

// Distinct (lower, upper) perception-threshold pairs, log10, in order of
// first occurrence; n2[g] counts the observations of group g and n2[nt]
// holds the total. At most 99 groups.
struct ThresholdGroups {
  static constexpr int kCapacity = 100;
  int nt = 0;
  std::array<double, kCapacity> n2{};
  std::array<double, kCapacity> tl2{};
  std::array<double, kCapacity> tu2{};

  // The groups as a view (n2[nt], the total, is not part of it).
  ThresholdGroupsView view() const {
    const auto k = static_cast<std::size_t>(nt);
    return {nt, {n2.data(), k}, {tl2.data(), k}, {tu2.data(), k}};
  }
};

}  // namespace morvelan
