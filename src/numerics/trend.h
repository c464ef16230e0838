// Rank tests of a time series for a monotonic trend and for a change point,
// and the robust slope that goes with them:
//   Mann-Kendall test (Mann 1945; Kendall 1975, the variance of S corrected
//     for ties), with Kendall's tau-b;
//   Sen's slope (Sen 1968): the median of the slopes of all pairs;
//   Pettitt's change-point test (Pettitt 1979) and its approximate p-value.
// The series is given as times (strictly increasing) and values; none of
// the routines depends on the values other than through their order,
// except Sen's slope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morvelan {

class TaskPool;

struct MannKendallStatistics {
  long long s = 0;        // sum over pairs i < j of sign(x_j - x_i)
  double variance = 0.0;  // of S under no trend, corrected for tied values
  double z = 0.0;         // (S - sign(S)) / sqrt(variance); 0 for S = 0
  double p_value = 1.0;   // two-sided, from the standard normal distribution
  // Kendall's tau-b of the values against time; none when every value is
  // the same (its denominator is zero).
  std::optional<double> tau;
};

// Positions 0..n-1 of x in ascending order of value, equal values in time
// order: the ordering the rank statistics below start from, which a caller
// testing one record both ways computes once.
std::vector<std::size_t> value_order(std::span<const double> x);

// The test of x (in time order). n < 2 gives S = 0, variance 0, p = 1. With
// a zero variance (all values tied) z is 0 and p is 1. `order` is
// value_order(x).
MannKendallStatistics mann_kendall(std::span<const double> x);
MannKendallStatistics mann_kendall(std::span<const double> x, std::span<const std::size_t> order);

// Median of (x_j - x_i) / (t_j - t_i) over the pairs i < j (the mean of
// the two middle slopes for an even number of pairs), each slope as the
// division rounds it; at least two points. Exact for every n: up to 256
// points every slope is held at once; above that, for strictly increasing
// times and finite values, the slopes are counted on either side of a
// bracket of the median (O(n log n) per bracket, see split_slopes), the
// bracket narrowed from samples of the slopes inside it until few remain,
// and those are selected. Other records (repeated years, values beyond
// 2^1000, or a bracket that leaves more than 8 million slopes to look at
// one by one, as when they all lie within rounding of each other) take one
// pass over every pair,
// holding every slope up to about 1,450 points, else those inside a sampled
// bracket; that pass runs on up to `threads` threads, the calling one and
// workers of `workers` (threads of its own when null); the result is the
// same for any number.
double sen_slope(std::span<const int> t, std::span<const double> x, TaskPool* workers = nullptr, int threads = 1);

// The pairwise slope of rank r (0-based, ascending) by counting passes over
// the pairs (no slope is held but those between two neighbouring values of
// `guide`, any sample of the slopes): a bisection over the guide values,
// then a selection among the slopes strictly between the two that enclose
// rank r. Sen's slope falls back on it when its sampled bracket misses.
double sen_slope_by_counting(std::span<const int> t, std::span<const double> x, std::span<const double> guide,
                             std::size_t r);

// The pairwise slopes (x_j - x_i) / (t_j - t_i), i < j, split at lo <= hi
// by exact counting in O(n log n) steps plus those of the pairs near or
// between lo and hi: how many lie below lo, equal lo, equal hi (when hi >
// lo), and the slopes strictly between, in ascending order. None for times
// that do not strictly increase, values beyond 2^1000 in magnitude,
// non-finite or too large ends, or when more than `cap` pairs are to be
// looked at one by one. Sen's slope selects from such a split.
struct SlopeSplit {
  std::uint64_t below = 0, at_lo = 0, at_hi = 0;
  std::vector<double> inside;
};
std::optional<SlopeSplit> split_slopes(std::span<const int> t, std::span<const double> x, double lo, double hi,
                                       std::size_t cap);

struct PettittStatistics {
  long long k = 0;       // max over t of |U_t|
  int index = 0;         // the first t (1-based: the change follows point t) attaining it
  double p_value = 1.0;  // 2 exp(-6 K^2 / (n^3 + n^2)), at most 1
};

// U_t = sum over i <= t < j of sign(x_i - x_j), t = 1 .. n-1, of x in time
// order; at least two points. `order` is value_order(x).
PettittStatistics pettitt(std::span<const double> x);
PettittStatistics pettitt(std::span<const double> x, std::span<const std::size_t> order);

}  // namespace morvelan
