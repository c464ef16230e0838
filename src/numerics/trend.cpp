// Mann-Kendall, Sen's slope and Pettitt's test. S and the U_t of Pettitt's
// test are integers computed exactly from ranks (O(n log n)); Sen's slope
// selects the median of the n(n-1)/2 pairwise slopes by exact counting in
// O(n log n) steps per bracket of it, without a pass over every pair.
#include "numerics/trend.h"

#include <algorithm>
#include <atomic>
#include <bit>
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

// Dense ranks 1..m of x (equal values share a rank) and the sizes of the
// groups of equal values, from the positions in ascending order.
void dense_ranks(std::span<const double> x, std::span<const std::size_t> ord, std::vector<int>& rank,
                 std::vector<long long>& group_sizes) {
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
// Up to this many pairs every slope is held at once whatever the record.
constexpr std::size_t kSenSmallPairs = std::size_t{1} << 15;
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

// The same partition by exact counting, in O(n log n) plus the pairs
// listed, for strictly increasing times and finite values.
//
// For a slope v, the key of point i is K_i = x_i - v (t_i - t_0) in exact
// arithmetic. For i < j the real quotient r = (x_j - x_i) / (t_j - t_i)
// lies below v exactly when K_j < K_i, equals it when K_j = K_i: the pairs
// with r < v are the inversions of the keys in time order, counted by a
// merge sort. Between two slopes a < b, the pairs with a < r < b are those
// whose keys are in ascending order at a and in descending order at b: the
// inversions of the keys at b in the order of the keys at a, listed by a
// merge sort in their number plus n log n steps.
//
// The slope that counts is the rounded quotient q = fl(fl(x_j - x_i) /
// (t_j - t_i)) of pair_slope, within 2.01 u |r| + 2^-1075 of r (u =
// 2^-53). For L = lo - |lo| 2^-45 - 1e-300 a pair with r <= L has q < lo,
// and for H = hi + |hi| 2^-45 + 1e-300 a pair with r >= H has q > hi. So the
// pairs are split at the cuts L < lo <= hi < H: those with r <= L are below
// lo, those with r >= H above hi; the few in the open intervals between the
// cuts are listed and their q classified as partition_rows does. A pair with
// r exactly equal to lo or hi (many, where values repeat) has q =
// fl(fl(v dt) / dt) for its time difference dt: when that gives v back for
// every dt of the record, they are counted; otherwise they are listed too.

// K = h + l - e exactly: v tau = p + e (the product's rounding error, exact
// because tau is an integer), x - p = h + l (the difference's). `small` is
// |l| + |e|, the bound on the part beyond h.
struct ExactKey {
  double h, l, e, small;
};

// The sum of the doubles in `terms` is negative (-1), zero (0) or positive
// (1), exactly: the terms are gathered into a nonoverlapping expansion by
// exact two-sums (Shewchuk 1997, grow-expansion) whose largest nonzero
// component has the sign of the sum.
int exact_sign(std::span<const double> terms) {
  double comp[8];
  std::size_t m = 0;
  for (double v : terms) {
    double q = v;
    std::size_t k = 0;
    for (std::size_t c = 0; c < m; ++c) {
      const double s = q + comp[c];
      const double bv = s - q;
      const double err = (q - (s - bv)) + (comp[c] - bv);
      if (err != 0.0) comp[k++] = err;
      q = s;
    }
    comp[k++] = q;
    m = k;
  }
  for (std::size_t c = m; c-- > 0;)
    if (comp[c] != 0.0) return comp[c] < 0.0 ? -1 : 1;
  return 0;
}

// The sign of K_a - K_b, exactly. When |fl(h_a - h_b)| exceeds twice the
// bound on the other parts (or they are zero) it has the sign of h_a - h_b,
// which rounding keeps; otherwise the six parts are summed exactly.
inline int compare_keys(const ExactKey& a, const ExactKey& b) {
  const double dh = a.h - b.h;
  const double rest = a.small + b.small;
  if (rest == 0.0 || std::fabs(dh) > 2.0 * rest) [[likely]]
    return static_cast<int>(dh > 0.0) - static_cast<int>(dh < 0.0);
  const double terms[6] = {a.h, -b.h, a.l, -b.l, -a.e, b.e};
  return exact_sign(terms);
}

// Keys within this magnitude (and the values and products) keep every
// two-sum and comparison above free of overflow.
constexpr double kKeyBound = 0x1p1000;

// The keys of every point at slope v; false when one would be too large.
bool slope_keys(std::span<const double> tau, std::span<const double> x, double v, std::vector<ExactKey>& keys) {
  keys.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double p = v * tau[i];
    if (!(std::fabs(p) <= kKeyBound)) return false;
    const double e = std::fma(v, tau[i], -p);
    const double h = x[i] - p;
    const double bv = h - x[i];
    const double l = (x[i] - (h - bv)) + (-p - bv);
    keys[i] = {h, l, e, std::fabs(l) + std::fabs(e)};
  }
  return true;
}

// An element of the sort: the key's leading part and bound beside the
// point, so that the merge reads its input in order.
struct SortItem {
  double h, small;
  std::uint32_t point;
};

// The sign of K_a - K_b for two items (compare_keys, the leading parts
// first).
inline int compare_items(const SortItem& a, const SortItem& b, const std::vector<ExactKey>& keys) {
  const double dh = a.h - b.h;
  const double rest = a.small + b.small;
  if (rest == 0.0 || std::fabs(dh) > 2.0 * rest) [[likely]]
    return static_cast<int>(dh > 0.0) - static_cast<int>(dh < 0.0);
  return compare_keys(keys[a.point], keys[b.point]);
}

// Sorts `ord` by the keys (stably, by a merge sort) and returns the number
// of pairs it puts the other way round: an element with a strictly smaller
// key than one before it. With `kList`, every such pair (earlier, later) is
// passed to `pair`, which returns false to stop the sort (the function then
// returns nullopt).
template <bool kList, class Pair>
std::optional<std::uint64_t> sort_keys(std::vector<std::uint32_t>& ord, std::vector<SortItem>& items,
                                       const std::vector<ExactKey>& keys, Pair&& pair) {
  const std::size_t n = ord.size();
  items.resize(2 * n);
  for (std::size_t q = 0; q < n; ++q) items[q] = {keys[ord[q]].h, keys[ord[q]].small, ord[q]};
  std::uint64_t inversions = 0;
  SortItem* src = items.data();
  SortItem* dst = items.data() + n;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t first = 0; first < n; first += 2 * width) {
      const std::size_t mid = std::min(n, first + width);
      const std::size_t last = std::min(n, first + 2 * width);
      std::size_t i = first, j = mid, o = first;
      while (i < mid && j < last) {
        const bool right = compare_items(src[j], src[i], keys) < 0;
        if constexpr (kList) {
          if (right) {
            for (std::size_t a = i; a < mid; ++a)
              if (!pair(src[a].point, src[j].point)) return std::nullopt;
          }
        }
        inversions += right ? mid - i : 0;
        dst[o++] = right ? src[j] : src[i];
        j += right ? 1 : 0;
        i += right ? 0 : 1;
      }
      while (i < mid) dst[o++] = src[i++];
      while (j < last) dst[o++] = src[j++];
    }
    std::swap(src, dst);
  }
  for (std::size_t q = 0; q < n; ++q) ord[q] = src[q].point;
  return inversions;
}

// Scratch of sort_keys_fast, kept across the brackets of one selection.
struct CountScratch {
  struct Item {
    std::uint64_t bits;
    std::uint32_t point, pos;
  };
  std::vector<Item> items, spare;
  std::vector<std::uint32_t> fenwick, input;
  std::vector<std::uint64_t> seen;
  std::vector<SortItem> merge;
};

// The bits of h (with -0 as +0) as an unsigned integer in the order of h.
inline std::uint64_t order_bits(double h) {
  const std::uint64_t b = std::bit_cast<std::uint64_t>(h + 0.0);
  return (b >> 63) != 0 ? ~b : b | (std::uint64_t{1} << 63);
}

// sort_keys, faster: a radix sort by the keys' leading parts, an insertion
// sort by the exact keys (ties in input order) for the few elements that
// this leaves out of order, and the pairs counted with a Fenwick tree over
// the input positions (listed from a bit set of them). When the insertion
// sort would move many elements (keys that agree in their leading parts),
// the merge sort does the work.
template <bool kList, class Pair>
std::optional<std::uint64_t> sort_keys_fast(std::vector<std::uint32_t>& ord, const std::vector<ExactKey>& keys,
                                            CountScratch& w, Pair&& pair) {
  const std::size_t n = ord.size();
  constexpr int kDigit = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
  w.items.resize(n);
  w.spare.resize(n);
  for (std::size_t q = 0; q < n; ++q)
    w.items[q] = {order_bits(keys[ord[q]].h), ord[q], static_cast<std::uint32_t>(q)};
  for (int shift = 0; shift < 64; shift += kDigit) {
    std::size_t count[kBuckets + 1] = {};
    for (const auto& it : w.items) ++count[((it.bits >> shift) & (kBuckets - 1)) + 1];
    if (*std::max_element(count + 1, count + kBuckets + 1) == n) continue;  // one digit: in order
    for (std::size_t b = 1; b <= kBuckets; ++b) count[b] += count[b - 1];
    for (const auto& it : w.items) w.spare[count[(it.bits >> shift) & (kBuckets - 1)]++] = it;
    w.items.swap(w.spare);
  }
  const auto before = [&](const CountScratch::Item& a, const CountScratch::Item& b) {
    const int c = compare_keys(keys[a.point], keys[b.point]);
    return c < 0 || (c == 0 && a.pos < b.pos);
  };
  const std::size_t budget = 16 * n + 64;
  std::size_t moves = 0;
  for (std::size_t q = 1; q < n && moves <= budget; ++q) {
    const CountScratch::Item it = w.items[q];
    std::size_t r = q;
    while (r > 0 && before(it, w.items[r - 1])) {
      w.items[r] = w.items[r - 1];
      --r;
      ++moves;
    }
    w.items[r] = it;
  }
  if (moves > budget) return sort_keys<kList>(ord, w.merge, keys, pair);
  // In sorted order, an element makes a pair with every element before it
  // (a key at most its own) that came after it in the input: the key is
  // then strictly smaller, since equal keys keep their input order.
  w.fenwick.assign(n + 1, 0);
  if constexpr (kList) {
    w.input.assign(ord.begin(), ord.end());
    w.seen.assign(n / 64 + 1, 0);
  }
  std::uint64_t inversions = 0;
  for (std::size_t q = 0; q < n; ++q) {
    const std::uint32_t pos = w.items[q].pos;
    std::uint64_t at_or_before = 0;  // elements seen with a position <= pos
    for (std::size_t f = pos + 1; f > 0; f -= f & (~f + 1)) at_or_before += w.fenwick[f];
    const std::uint64_t later = q - at_or_before;
    inversions += later;
    for (std::size_t f = pos + 1; f <= n; f += f & (~f + 1)) ++w.fenwick[f];
    if constexpr (kList) {
      // The seen positions above pos, from a bit set of them.
      std::uint64_t found = 0;
      for (std::size_t word = (pos + 1) / 64; found < later; ++word) {
        std::uint64_t bits = w.seen[word];
        if (word == (pos + 1) / 64) bits &= ~std::uint64_t{0} << ((pos + 1) % 64);
        for (; bits != 0 && found < later; bits &= bits - 1, ++found)
          if (!pair(w.input[pos], w.input[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))]))
            return std::nullopt;
      }
      w.seen[pos / 64] |= std::uint64_t{1} << (pos % 64);
    }
    ord[q] = w.items[q].point;
  }
  return inversions;
}

// The number of pairs sort_keys finds, by sort_keys_fast.
std::uint64_t count_inversions(std::vector<std::uint32_t>& ord, const std::vector<ExactKey>& keys,
                               CountScratch& w) {
  return *sort_keys_fast<false>(ord, keys, w, [](std::uint32_t, std::uint32_t) { return true; });
}

// Calls f(first, end) for every run of equal keys in `ord` (sorted by them).
template <class F>
void each_tie(const std::vector<std::uint32_t>& ord, const std::vector<ExactKey>& keys, F&& f) {
  for (std::size_t a = 0; a < ord.size();) {
    std::size_t b = a + 1;
    while (b < ord.size() && compare_keys(keys[ord[b]], keys[ord[a]]) == 0) ++b;
    if (b - a > 1) f(a, b);
    a = b;
  }
}

// Every time difference 1..span gives v back through fl(fl(v dt) / dt).
bool quotients_return(double v, long long span) {
  constexpr long long kLongestCheck = 1LL << 22;
  if (span > kLongestCheck) return false;
  for (long long dt = 1; dt <= span; ++dt) {
    const double d = static_cast<double>(dt);
    if ((v * d) / d != v) return false;
  }
  return true;
}

// A record the exact counting can take: strictly increasing times, values
// within kKeyBound; the times from the first as doubles (exact).
struct KeyedRecord {
  std::span<const int> t;
  std::span<const double> x;
  std::vector<double> tau;
  long long span = 0;
};

std::optional<KeyedRecord> keyed_record(std::span<const int> t, std::span<const double> x) {
  const std::size_t n = x.size();
  if (n < 2 || t.size() != n || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (t[i + 1] <= t[i]) return std::nullopt;
  for (double v : x)
    if (!(std::fabs(v) <= kKeyBound)) return std::nullopt;
  KeyedRecord r{t, x, std::vector<double>(n), static_cast<long long>(t[n - 1]) - t[0]};
  for (std::size_t i = 0; i < n; ++i) r.tau[i] = static_cast<double>(static_cast<long long>(t[i]) - t[0]);
  return r;
}

// The numbers of pairs whose real quotient r lies below v and equals v.
struct RealCounts {
  std::uint64_t below = 0, equal = 0;
};

std::optional<RealCounts> count_real_slopes(const KeyedRecord& rec, double v, std::vector<ExactKey>& keys,
                                            std::vector<std::uint32_t>& ord, CountScratch& buf) {
  if (!slope_keys(rec.tau, rec.x, v, keys)) return std::nullopt;
  ord.resize(rec.x.size());
  std::iota(ord.begin(), ord.end(), std::uint32_t{0});
  RealCounts c;
  c.below = count_inversions(ord, keys, buf);
  each_tie(ord, keys, [&](std::size_t a, std::size_t b) { c.equal += static_cast<std::uint64_t>(b - a) * (b - a - 1) / 2; });
  return c;
}

std::optional<SlopePartition> partition_by_keys(const KeyedRecord& rec, double lo, double hi, std::size_t cap) {
  const std::span<const int> t = rec.t;
  const std::span<const double> x = rec.x;
  const std::size_t n = x.size();
  if (!(lo <= hi)) return std::nullopt;
  const double wide_lo = lo - std::fabs(lo) * 0x1p-45 - 1e-300;
  const double wide_hi = hi + std::fabs(hi) * 0x1p-45 + 1e-300;
  if (!std::isfinite(wide_lo) || !std::isfinite(wide_hi)) return std::nullopt;
  const std::vector<double>& tau = rec.tau;
  const long long span = rec.span;

  SlopePartition p;
  std::size_t listed = 0;
  bool stopped = false;
  // A pair with lo - margin < r < hi + margin, or r equal to lo or hi.
  const auto classify = [&](std::uint32_t i, std::uint32_t j) {
    if (i >= j || ++listed > cap) {
      stopped = true;
      return false;
    }
    const double s = pair_slope(t, x, i, j);
    if (s < lo) {
      ++p.below;
    } else if (s == lo) {
      ++p.at_lo;
    } else if (s < hi) {
      p.inside.push_back(s);
    } else if (s == hi) {
      ++p.at_hi;
    }
    return true;
  };
  std::vector<double> cuts = {wide_lo, lo};
  if (hi > lo) cuts.push_back(hi);
  cuts.push_back(wide_hi);
  std::vector<std::uint32_t> ord(n);
  CountScratch scratch;
  std::iota(ord.begin(), ord.end(), std::uint32_t{0});
  std::vector<ExactKey> keys;
  for (std::size_t c = 0; c < cuts.size(); ++c) {
    const double v = cuts[c];
    if (!slope_keys(tau, x, v, keys)) return std::nullopt;
    if (c == 0) {
      // In time order: the inversions are the pairs with r < L.
      p.below += count_inversions(ord, keys, scratch);
    } else if (!sort_keys_fast<true>(ord, keys, scratch, classify)) {
      return std::nullopt;
    }
    // Runs of equal keys: the pairs with r = v, in time order within a run
    // (a stable sort keeps them so from the order of the previous cut).
    const bool count_ties = c == 0 || (c + 1 < cuts.size() && quotients_return(v, span));
    std::uint64_t tied = 0;
    each_tie(ord, keys, [&](std::size_t a, std::size_t b) {
      if (c + 1 == cuts.size()) return;  // r = H: above hi
      if (count_ties) {
        tied += static_cast<std::uint64_t>(b - a) * (b - a - 1) / 2;
        return;
      }
      for (std::size_t u = a; u < b && !stopped; ++u)
        for (std::size_t w = u + 1; w < b && !stopped; ++w) classify(std::min(ord[u], ord[w]), std::max(ord[u], ord[w]));
    });
    if (stopped) return std::nullopt;
    if (c == 0) {
      p.below += tied;  // r = L: below lo
    } else if (v == lo) {
      p.at_lo += tied;
    } else {
      p.at_hi += tied;
    }
    // For the next cut the runs go in reverse time order, so that no pair
    // with r = v is taken for one inside the next interval.
    each_tie(ord, keys, [&](std::size_t a, std::size_t b) {
      std::sort(ord.begin() + static_cast<std::ptrdiff_t>(a), ord.begin() + static_cast<std::ptrdiff_t>(b),
                std::greater<std::uint32_t>());
    });
  }
  return p;
}

// The slope of rank r (0-based) from a partition, when it lies in it. With
// `after`, the call follows one for rank r - 1, so that the slopes inside
// are already partitioned at r - 1 (when that rank lies inside).
std::optional<double> slope_at(SlopePartition& p, std::size_t r, double lo, double hi, bool after = false) {
  if (r < p.below) return std::nullopt;
  r -= p.below;
  if (r < p.at_lo) return lo;
  r -= p.at_lo;
  if (r < p.inside.size()) {
    const auto at = p.inside.begin() + static_cast<std::ptrdiff_t>(r);
    if (after) return *std::min_element(at, p.inside.end());
    std::nth_element(p.inside.begin(), at, p.inside.end());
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

// A pair i != j drawn uniformly from the stream, i < j.
std::pair<std::size_t, std::size_t> random_pair(std::uint64_t& state, std::size_t n) {
  for (;;) {
    const auto draw = [&] {
      return static_cast<std::size_t>((static_cast<unsigned __int128>(next_random(state)) * n) >> 64);
    };
    std::size_t i = draw(), j = draw();
    if (i == j) continue;
    if (i > j) std::swap(i, j);
    return {i, j};
  }
}

// Slopes drawn in a round of the narrowing (at most, and at least), the
// bracket's half-width in standard errors of the sample quantile, and the
// number of slopes between the bracket's ends below which it stops.
constexpr std::size_t kSenRoundSample = std::size_t{1} << 12;
constexpr double kSenRoundWidth = 5.0;
constexpr std::uint64_t kSenListTarget = std::uint64_t{1} << 15;
constexpr std::size_t kSenLeastSample = 256;

// Sen's slope by exact counting (nullopt for a record it cannot take, see
// KeyedRecord, or when its brackets miss the middle slopes).
//
// A bracket [lo, hi] of the middle ranks is narrowed in rounds: the pairs
// with real quotients below lo and up to hi are counted exactly, which
// tells whether the bracket holds the middle ranks and how many pairs lie
// in it; a sample of the slopes within it (drawn from every pair, those
// outside rejected) gives the next bracket from its quantiles about the
// middle's position. A bracket that misses is dropped for the last one that
// held. The partition at the last bracket then gives the exact slopes.
std::optional<double> sen_slope_by_keys(std::span<const int> t, std::span<const double> x, std::size_t k,
                                        bool even) {
  const std::optional<KeyedRecord> rec = keyed_record(t, x);
  if (!rec) return std::nullopt;
  const std::size_t n = x.size();
  const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
  const std::uint64_t last_rank = even ? k + 1 : k;
  std::vector<ExactKey> keys;
  std::vector<std::uint32_t> ord;
  CountScratch buf;
  std::vector<double> sample;
  sample.reserve(kSenRoundSample);
  std::uint64_t state = 0x5eed5eedULL;
  // The bracket's ends are the sample's quantiles about the fraction f of
  // the middle rank among the pairs the sample was drawn from (the current
  // ends where the bracket would reach past them).
  const auto bracket = [&](double f, double lo, double hi) {
    const double m = static_cast<double>(sample.size());
    const double half = kSenRoundWidth * std::sqrt(std::max(f * (1.0 - f), 1.0 / m) / m);
    const auto at = [&](std::size_t r) { return sample.begin() + static_cast<std::ptrdiff_t>(r); };
    double new_lo = lo, new_hi = hi;
    if (f - half > 0.0) {
      const std::size_t r = static_cast<std::size_t>((f - half) * m);
      std::nth_element(sample.begin(), at(r), sample.end());
      new_lo = sample[r];
    }
    if (f + half < 1.0) {
      const std::size_t r = std::min(sample.size() - 1, static_cast<std::size_t>((f + half) * m) + 1);
      std::nth_element(sample.begin(), at(r), sample.end());
      new_hi = sample[r];
    }
    return std::pair<double, double>{new_lo, new_hi};
  };
  while (sample.size() < kSenRoundSample) {
    const auto [i, j] = random_pair(state, n);
    sample.push_back(pair_slope(t, x, i, j));
  }
  const double inf = std::numeric_limits<double>::infinity();
  auto [lo, hi] = bracket(static_cast<double>(k) / static_cast<double>(pairs), -inf, inf);
  // The brackets that held, widest first.
  std::vector<std::pair<double, double>> held;
  std::uint64_t held_inside = 0;
  for (;;) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi)) break;
    const std::optional<RealCounts> at_lo = count_real_slopes(*rec, lo, keys, ord, buf);
    const std::optional<RealCounts> at_hi = count_real_slopes(*rec, hi, keys, ord, buf);
    if (!at_lo || !at_hi) break;
    const std::uint64_t below = at_lo->below;
    const std::uint64_t up_to = at_hi->below + at_hi->equal;
    if (below > k || up_to <= last_rank) break;  // missed
    const std::uint64_t inside = up_to - below;
    if (!held.empty() && inside > held_inside / 2) break;  // no narrower (ties)
    held.emplace_back(lo, hi);
    held_inside = inside;
    // A round of m slopes draws about m pairs / inside pairs, which should
    // cost at most a quarter of listing the pairs inside: m up to
    // inside^2 / (4 pairs), and no round with fewer than kSenLeastSample.
    const double in = static_cast<double>(inside);
    const double m = std::min(static_cast<double>(kSenRoundSample), in * in / (4.0 * static_cast<double>(pairs)));
    if (inside <= kSenListTarget || m < static_cast<double>(kSenLeastSample)) break;
    const std::size_t want = static_cast<std::size_t>(m);
    const std::uint64_t most_draws = static_cast<std::uint64_t>(in / 2.0) + want;
    sample.clear();
    for (std::uint64_t d = 0; sample.size() < want && d < most_draws; ++d) {
      const auto [i, j] = random_pair(state, n);
      const double s = pair_slope(t, x, i, j);
      if (s >= lo && s <= hi) sample.push_back(s);
    }
    if (sample.size() < want / 2) break;
    const double f = (static_cast<double>(k - below) + 0.5) / static_cast<double>(inside);
    std::tie(lo, hi) = bracket(f, lo, hi);
  }
  for (auto b = held.rbegin(); b != held.rend(); ++b) {
    std::optional<SlopePartition> part = partition_by_keys(*rec, b->first, b->second, kSenInsideCap);
    if (!part) return std::nullopt;
    const std::optional<double> a = slope_at(*part, k, b->first, b->second);
    const std::optional<double> c = even && a ? slope_at(*part, k + 1, b->first, b->second, true) : a;
    if (a && c) return even ? 0.5 * (*a + *c) : *a;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::size_t> value_order(std::span<const double> x) {
  // The pairs (value, position) sorted: the order of the positions by value
  // and then time, without looking the values up through the positions.
  std::vector<std::pair<double, std::size_t>> keyed(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) keyed[i] = {x[i], i};
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  });
  std::vector<std::size_t> ord(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) ord[i] = keyed[i].second;
  return ord;
}

MannKendallStatistics mann_kendall(std::span<const double> x) { return mann_kendall(x, value_order(x)); }

MannKendallStatistics mann_kendall(std::span<const double> x, std::span<const std::size_t> order) {
  if (order.size() != x.size()) throw std::invalid_argument("mann_kendall: the order does not match the values");
  MannKendallStatistics m;
  const long long n = static_cast<long long>(x.size());
  if (n < 2) return m;
  std::vector<int> rank;
  std::vector<long long> groups;
  dense_ranks(x, order, rank, groups);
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
  if (pairs > kSenSmallPairs) {
    if (const std::optional<double> s = sen_slope_by_keys(t, x, k, even)) return *s;
  }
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

std::optional<SlopeSplit> split_slopes(std::span<const int> t, std::span<const double> x, double lo, double hi,
                                       std::size_t cap) {
  const std::optional<KeyedRecord> rec = keyed_record(t, x);
  if (!rec) return std::nullopt;
  std::optional<SlopePartition> p = partition_by_keys(*rec, lo, hi, cap);
  if (!p) return std::nullopt;
  SlopeSplit s{p->below, p->at_lo, p->at_hi, std::move(p->inside)};
  std::sort(s.inside.begin(), s.inside.end());
  return s;
}

PettittStatistics pettitt(std::span<const double> x) {
  if (x.size() < 2) throw std::invalid_argument("pettitt: at least two points");
  return pettitt(x, value_order(x));
}

PettittStatistics pettitt(std::span<const double> x, std::span<const std::size_t> ord) {
  const std::size_t n = x.size();
  if (n < 2) throw std::invalid_argument("pettitt: at least two points");
  if (ord.size() != n) throw std::invalid_argument("pettitt: the order does not match the values");
  // Twice the mid-rank of every point: a + b for a group of equal values at
  // ascending positions a..b (1-based).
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
