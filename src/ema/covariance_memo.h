// Moment covariances of raw_moment_covariance remembered by the exact bits of their
// inputs, for a computation that asks for the same covariances again (the
// probability-free part of the confidence limits near zero skew, where the
// skew MSE of every displaced moment set interpolates between the covariances
// at the same two band edges).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ema/ema_types.h"
#include "numerics/matrix.h"
#include "p3/p3types.h"
#include "support/computation.h"

namespace morvelan {

class MomentCovarianceMemo {
 public:
  // raw_moment_covariance(ctx, groups, mc, s): taken from the memo when
  // the same inputs were computed before, otherwise computed and kept when
  // the computation recorded no diagnostic (a second computation would give
  // the same doubles and record nothing either).
  void raw_moment_covariance(Computation& ctx, const ThresholdGroupsView& groups, const P3Moments& mc, Mat3& s);

  // Covariances computed and taken from the memo so far.
  int computed() const { return computed_; }
  int reused() const { return reused_; }

 private:
  // Largest number of covariances kept; later ones are computed every time.
  static constexpr std::size_t kCapacity = 64;
  struct Entry {
    std::uint64_t hash = 0;
    std::vector<std::uint64_t> key;  // nt, the moments, then n, tl, tu of each group
    Mat3 s{};
  };
  std::vector<Entry> entries_;
  int computed_ = 0, reused_ = 0;
};

}  // namespace morvelan
