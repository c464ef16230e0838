// Mann-Kendall, Sen's slope and Pettitt's test. S and the U_t of Pettitt's
// test are integers computed exactly from ranks (O(n log n)); Sen's slope
// selects the median of the n(n-1)/2 pairwise slopes without holding all of
// them for long series.
#include "numerics/trend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/task_pool.h"

namespace morvelan {

namespace {

// Positions 0..n-1 of x in ascending order of value (ties in time order).
std::vector<std::size_t> value_order(std::span<const double> x) {
  std::vector<std::size_t> ord(x.size());
  std::iota(ord.begin(), ord.end(), std::size_t{0});
  std::sort(ord.begin(), ord.end(),
            [&](std::size_t a, std::size_t b) { return x[a] < x[b] || (x[a] == x[b] && a < b); });
  return ord;
}

// Dense ranks 1..m of x (equal values share a rank) and the sizes of the
// groups of equal values.
void dense_ranks(std::span<const double> x, std::vector<int>& rank, std::vector<long long>& group_sizes) {
  const std::vector<std::size_t> ord = value_order(x);
  rank.assign(x.size(), 0);
  group_sizes.clear();
  int r = 0;
  for (std::size_t i = 0; i < ord.size(); ++i) {
    if (i == 0 || x[ord[i]] != x[ord[i - 1]]) {
      ++r;
      group_sizes.push_back(0);
    }
    rank[ord[i]] = r;
    ++group_sizes.back();
  }
}

// Binary indexed tree of counts over ranks 1..m.
class RankCounts {
 public:
  explicit RankCounts(int m) : tree_(static_cast<std::size_t>(m) + 1, 0) {}
  void add(int rank) {
    for (std::size_t i = static_cast<std::size_t>(rank); i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Number of added ranks <= rank.
  long long up_to(int rank) const {
    long long c = 0;
    for (std::size_t i = static_cast<std::size_t>(rank); i > 0; i -= i & (~i + 1)) c += tree_[i];
    return c;
  }

 private:
  std::vector<long long> tree_;
};

// Slopes of pairs held at once by the direct selection (8 MB).
constexpr std::size_t kSenDirectPairs = std::size_t{1} << 20;
// Sampled slopes of the bracket, and the bracket's half-width in sample
// quantiles (about six standard errors of the sample median's rank).
constexpr std::size_t kSenSample = std::size_t{1} << 18;
constexpr double kSenBracket = 6.0 * 0.5 / 512.0;
// Slopes strictly inside a bracket held at once (64 MB); more (never for a
// period of 20,000 years unless the sample misleads) goes to the counting
// selection.
constexpr std::size_t kSenInsideCap = std::size_t{1} << 23;

double pair_slope(std::span<const int> t, std::span<const double> x, std::size_t i, std::size_t j) {
  return (x[j] - x[i]) / static_cast<double>(static_cast<long long>(t[j]) - t[i]);
}

// Calls f(slope) for every pair i < j.
template <class F>
void each_slope(std::span<const int> t, std::span<const double> x, F&& f) {
  const std::size_t n = x.size();
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) f(pair_slope(t, x, i, j));
}

// The slopes of one pass over the pairs, split at lo <= hi: how many lie
// below lo, equal lo, equal hi (hi > lo), and those strictly between (at
// most `cap` of them; `overflow` when there are more).
struct SlopePartition {
  std::size_t below = 0, at_lo = 0, at_hi = 0;
  std::vector<double> inside;
  bool overflow = false;
};

// The partition of the slopes of rows first..last-1 (the pairs i < j with
// i in that range) into `p`.
void partition_rows(std::span<const double> td, std::span<const double> x, double lo, double hi, std::size_t cap,
                    bool increasing, std::size_t first, std::size_t last, SlopePartition& p) {
  // Most slopes lie well outside [lo, hi], on either side at random: they
  // are told apart by a product instead of the division, and counted without
  // a branch. With dx = x[j] - x[i] and dt = t[j] - t[i] > 0 (exact as
  // doubles), dx < fl(L dt) for L = lo - |lo| 2^-45 - 1e-300 means that the
  // quotient lies below lo by more than half an ulp of lo, so that its
  // rounded value (pair_slope's) is below lo as well; dx > fl(H dt) for
  // H = hi + |hi| 2^-45 + 1e-300 puts it above hi. The other slopes (the
  // bracket's, those within rounding of its ends, and NaN) are computed and
  // sorted out as pair_slope gives them.
  const std::size_t n = x.size();
  const double wide_lo = lo - std::fabs(lo) * 0x1p-45 - 1e-300;
  const double wide_hi = hi + std::fabs(hi) * 0x1p-45 + 1e-300;
  // Times that do not increase leave every slope to the division.
  const bool ordered = increasing && std::isfinite(wide_lo) && std::isfinite(wide_hi);
  // Counts in locals (not through `p`), so that they stay in registers.
  std::size_t below = 0, at_lo = 0, at_hi = 0;
  const std::size_t end = std::min(last, n > 0 ? n - 1 : 0);
  for (std::size_t i = first; i < end; ++i) {
    const double xi = x[i];
    const double ti = td[i];
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = x[j] - xi;
      const double dt = td[j] - ti;
      const bool surely_below = ordered && dx < wide_lo * dt;
      below += surely_below ? 1 : 0;
      if (!surely_below && !(ordered && dx > wide_hi * dt)) [[unlikely]] {
        const double s = dx / dt;
        if (s < lo) {
          ++below;
        } else if (s == lo) {
          ++at_lo;
        } else if (s < hi) {
          if (p.inside.size() < cap) p.inside.push_back(s); else p.overflow = true;
        } else if (s == hi) {
          ++at_hi;
        }
      }
    }
  }
  p.below += below;
  p.at_lo += at_lo;
  p.at_hi += at_hi;
}

// Rows of the pairs claimed at a time by one thread of the partition.
constexpr std::size_t kSenRowsPerClaim = 64;

// The slopes of one pass over the pairs, on up to `threads` threads (the
// calling one and workers of `pool`): the counts are sums and the slopes
// inside are selected by value, so that the result is the same for any
// number of threads.
SlopePartition partition_slopes(std::span<const int> t, std::span<const double> x, double lo, double hi,
                                std::size_t cap, TaskPool* pool, int threads) {
  const std::size_t n = x.size();
  // The times as doubles: their differences are exact, so that every slope
  // is the one pair_slope gives.
  std::vector<double> td(n);
  for (std::size_t i = 0; i < n; ++i) td[i] = static_cast<double>(t[i]);
  const bool increasing = std::adjacent_find(td.begin(), td.end(), std::greater_equal<double>()) == td.end();
  SlopePartition total;
  std::mutex merge;
  std::atomic<std::size_t> next{0};
  const std::function<void()> runner = [&] {
    SlopePartition mine;
    for (std::size_t first = next.fetch_add(kSenRowsPerClaim); first + 1 < n;
         first = next.fetch_add(kSenRowsPerClaim))
      partition_rows(td, x, lo, hi, cap, increasing, first, std::min(n, first + kSenRowsPerClaim), mine);
    const std::lock_guard<std::mutex> lock(merge);
    total.below += mine.below;
    total.at_lo += mine.at_lo;
    total.at_hi += mine.at_hi;
    total.overflow = total.overflow || mine.overflow;
    for (double s : mine.inside) {
      if (total.inside.size() < cap) total.inside.push_back(s); else total.overflow = true;
    }
  };
  const std::size_t claims = (n + kSenRowsPerClaim - 1) / kSenRowsPerClaim;
  const std::size_t runners = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), claims);
  const int helpers = static_cast<int>(runners) - 1;
  run_shared(pool, helpers, runner);
  return total;
}

// The slope of rank r (0-based) from a partition, when it lies in it.
std::optional<double> slope_at(SlopePartition& p, std::size_t r, double lo, double hi) {
  if (r < p.below) return std::nullopt;
  r -= p.below;
  if (r < p.at_lo) return lo;
  r -= p.at_lo;
  if (r < p.inside.size()) {
    std::nth_element(p.inside.begin(), p.inside.begin() + static_cast<std::ptrdiff_t>(r), p.inside.end());
    return p.inside[r];
  }
  r -= p.inside.size();
  if (r < p.at_hi) return hi;
  return std::nullopt;
}

// A deterministic pseudo-random stream (splitmix64) for the sample.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

MannKendallStatistics mann_kendall(std::span<const double> x) {
  MannKendallStatistics m;
  const long long n = static_cast<long long>(x.size());
  if (n < 2) return m;
  std::vector<int> rank;
  std::vector<long long> groups;
  dense_ranks(x, rank, groups);
  RankCounts seen(static_cast<int>(groups.size()));
  for (long long j = 0; j < n; ++j) {
    const int r = rank[static_cast<std::size_t>(j)];
    const long long below = seen.up_to(r - 1);
    const long long above = j - seen.up_to(r);
    m.s += below - above;
    seen.add(r);
  }
  long long v18 = n * (n - 1) * (2 * n + 5);
  long long tied_pairs = 0;
  for (long long g : groups) {
    v18 -= g * (g - 1) * (2 * g + 5);
    tied_pairs += g * (g - 1) / 2;
  }
  m.variance = static_cast<double>(v18) / 18.0;
  if (m.variance > 0.0) {
    const double sd = std::sqrt(m.variance);
    m.z = m.s > 0 ? static_cast<double>(m.s - 1) / sd : m.s < 0 ? static_cast<double>(m.s + 1) / sd : 0.0;
    m.p_value = std::min(1.0, std::erfc(std::fabs(m.z) / std::sqrt(2.0)));
  }
  const long long pairs = n * (n - 1) / 2;
  if (pairs - tied_pairs > 0)
    m.tau = static_cast<double>(m.s) /
            std::sqrt(static_cast<double>(pairs) * static_cast<double>(pairs - tied_pairs));
  return m;
}

double sen_slope_by_counting(std::span<const int> t, std::span<const double> x, std::span<const double> guide,
                             std::size_t r) {
  // The value of rank r lies in (lower, upper] for neighbouring guide values
  // (or beyond the first or the last): found by bisection on counts, then
  // the slopes strictly between are selected.
  std::vector<double> d(guide.begin(), guide.end());
  std::sort(d.begin(), d.end());
  d.erase(std::unique(d.begin(), d.end()), d.end());
  const auto count_le = [&](double v) {
    std::size_t c = 0;
    each_slope(t, x, [&](double s) { c += s <= v ? 1 : 0; });
    return c;
  };
  std::size_t lo_j = 0, hi_j = d.size();
  while (lo_j < hi_j) {
    const std::size_t mid = lo_j + (hi_j - lo_j) / 2;
    if (count_le(d[mid]) > r) {
      hi_j = mid;
    } else {
      lo_j = mid + 1;
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  const double lower = lo_j == 0 ? -inf : d[lo_j - 1];
  const double upper = lo_j == d.size() ? inf : d[lo_j];
  std::size_t at_or_below = 0;
  std::vector<double> inside;
  each_slope(t, x, [&](double s) {
    if (s <= lower) {
      ++at_or_below;
    } else if (s < upper) {
      inside.push_back(s);
    }
  });
  const std::size_t q = r - at_or_below;
  if (q >= inside.size()) return upper;
  std::nth_element(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(q), inside.end());
  return inside[q];
}

double sen_slope(std::span<const int> t, std::span<const double> x, TaskPool* workers, int threads) {
  const std::size_t n = x.size();
  if (n < 2 || t.size() != n) throw std::invalid_argument("sen_slope: at least two points, as many times as values");
  const std::size_t pairs = n * (n - 1) / 2;
  const std::size_t k = (pairs - 1) / 2;  // the lower middle rank (0-based)
  const bool even = pairs % 2 == 0;
  if (pairs <= kSenDirectPairs) {
    std::vector<double> slopes;
    slopes.reserve(pairs);
    each_slope(t, x, [&](double s) { slopes.push_back(s); });
    std::nth_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(k), slopes.end());
    const double a = slopes[k];
    if (!even) return a;
    return 0.5 * (a + *std::min_element(slopes.begin() + static_cast<std::ptrdiff_t>(k) + 1, slopes.end()));
  }
  // A bracket [lo, hi] of the middle slopes from a sample, then one pass that
  // counts the slopes below it and at its ends and keeps those strictly
  // inside. A bracket that misses the middle ranks or holds too many slopes
  // (rare) leaves the selection to counting passes guided by the sample.
  std::vector<double> sample;
  sample.reserve(kSenSample);
  std::uint64_t state = 0x5eed5eedULL;
  while (sample.size() < kSenSample) {
    std::size_t i = static_cast<std::size_t>(next_random(state) % n);
    std::size_t j = static_cast<std::size_t>(next_random(state) % n);
    if (i == j) continue;
    if (i > j) std::swap(i, j);
    sample.push_back(pair_slope(t, x, i, j));
  }
  // The bracket's ends are two order statistics of the sample: selected,
  // not sorted (the counting fallback sorts its own copy of the guide).
  const double middle = static_cast<double>(k) / static_cast<double>(pairs);
  const double m = static_cast<double>(kSenSample);
  const std::size_t lo_rank = static_cast<std::size_t>(std::max(0.0, (middle - kSenBracket) * m));
  const std::size_t hi_rank = std::min(kSenSample - 1, static_cast<std::size_t>((middle + kSenBracket) * m) + 1);
  const auto at = [&](std::size_t r) { return sample.begin() + static_cast<std::ptrdiff_t>(r); };
  std::nth_element(sample.begin(), at(lo_rank), sample.end());
  const double lo = sample[lo_rank];
  std::nth_element(at(lo_rank), at(hi_rank), sample.end());
  const double hi = sample[hi_rank];
  SlopePartition part = partition_slopes(t, x, lo, hi, kSenInsideCap, workers, threads);
  if (!part.overflow) {
    const std::optional<double> a = slope_at(part, k, lo, hi);
    const std::optional<double> b = even ? slope_at(part, k + 1, lo, hi) : a;
    if (a && b) return even ? 0.5 * (*a + *b) : *a;
  }
  const double a = sen_slope_by_counting(t, x, sample, k);
  return even ? 0.5 * (a + sen_slope_by_counting(t, x, sample, k + 1)) : a;
}

PettittStatistics pettitt(std::span<const double> x) {
  const std::size_t n = x.size();
  if (n < 2) throw std::invalid_argument("pettitt: at least two points");
  // Twice the mid-rank of every point: a + b for a group of equal values at
  // ascending positions a..b (1-based).
  const std::vector<std::size_t> ord = value_order(x);
  std::vector<long long> rank2(n, 0);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    while (j + 1 < n && x[ord[j + 1]] == x[ord[i]]) ++j;
    for (std::size_t q = i; q <= j; ++q) rank2[ord[q]] = static_cast<long long>(i + 1 + j + 1);
    i = j + 1;
  }
  PettittStatistics p;
  const long long nn = static_cast<long long>(n);
  long long w2 = 0;
  for (std::size_t t = 1; t < n; ++t) {
    w2 += rank2[t - 1];
    const long long u = w2 - static_cast<long long>(t) * (nn + 1);
    const long long a = u < 0 ? -u : u;
    if (a > p.k) {
      p.k = a;
      p.index = static_cast<int>(t);
    }
  }
  if (p.index == 0) p.index = 1;  // every U_t is zero: no change anywhere
  const double kd = static_cast<double>(p.k);
  const double nd = static_cast<double>(n);
  p.p_value = std::min(1.0, 2.0 * std::exp(-6.0 * kd * kd / (nd * nd * nd + nd * nd)));
  return p;
}

}  // namespace morvelan
