// Moment covariances remembered by the bits of their inputs.
#include "ema/covariance_memo.h"

#include <bit>

#include "ema/var_mom.h"

namespace morvelan {

void MomentCovarianceMemo::raw_moment_covariance(Computation& ctx, const ThresholdGroupsView& groups,
                                   const P3Moments& mc, Mat3& s) {
  const int nt = groups.nt;
  std::vector<std::uint64_t> key;
  // One word for nt, three for the moments and three per group, so two groups make a key of 10
  // words.
  key.reserve(4 + 3 * static_cast<std::size_t>(nt > 0 ? nt : 0));
  key.push_back(static_cast<std::uint64_t>(nt));
  // Bits are compared, not values: 0.0 and -0.0 give different keys, while a NaN matches the same
  // NaN.
  for (double v : {mc.mean, mc.variance, mc.skew}) key.push_back(std::bit_cast<std::uint64_t>(v));
  for (int g = 0; g < nt; ++g)
    for (double v : {groups.n[g], groups.tl[g], groups.tu[g]}) key.push_back(std::bit_cast<std::uint64_t>(v));
  std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a over the words
  for (std::uint64_t w : key) hash = (hash ^ w) * 0x100000001B3ull;
  for (const Entry& e : entries_) {
    // The hash only spares key comparisons; equal hashes can come from different inputs, so the
    // full key decides.
    if (e.hash == hash && e.key == key) {
      s = e.s;
      ++reused_;
      return;
    }
  }
  ++computed_;
  // A reused result records nothing, so a computation that adds diagnostics must run again each
  // time to repeat them.
  const std::size_t mark = ctx.diagnostics.size();
  // The qualified name reaches the free function; unqualified, this member would call itself.
  morvelan::raw_moment_covariance(ctx, groups, mc, s);
  if (ctx.diagnostics.size() == mark && entries_.size() < kCapacity)
    entries_.push_back(Entry{hash, std::move(key), s});
}

}  // namespace morvelan
