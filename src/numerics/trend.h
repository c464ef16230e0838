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

#include <optional>
#include <span>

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

// The test of x (in time order). n < 2 gives S = 0, variance 0, p = 1. With
// a zero variance (all values tied) z is 0 and p is 1.
MannKendallStatistics mann_kendall(std::span<const double> x);

// Median of (x_j - x_i) / (t_j - t_i) over the pairs i < j (the mean of
// the two middle slopes for an even number of pairs); t strictly
// increasing, at least two points. Exact for every n: up to about 1,450
// points every slope is held at once, above that only those strictly inside
// a bracket of the median found from a deterministic sample of the slopes
// (the slopes equal to its ends are counted, so a record of many equal
// values holds few). The pass over the pairs of a long record runs on up to
// `threads` threads, the calling one and workers of `workers` (threads of
// its own when null); the result is the same for any number.
double sen_slope(std::span<const int> t, std::span<const double> x, TaskPool* workers = nullptr, int threads = 1);

// The pairwise slope of rank r (0-based, ascending) by counting passes over
// the pairs (no slope is held but those between two neighbouring values of
// `guide`, any sample of the slopes): a bisection over the guide values,
// then a selection among the slopes strictly between the two that enclose
// rank r. Sen's slope falls back on it when its sampled bracket misses.
double sen_slope_by_counting(std::span<const int> t, std::span<const double> x, std::span<const double> guide,
                             std::size_t r);

struct PettittStatistics {
  long long k = 0;       // max over t of |U_t|
  int index = 0;         // the first t (1-based: the change follows point t) attaining it
  double p_value = 1.0;  // 2 exp(-6 K^2 / (n^3 + n^2)), at most 1
};

// U_t = sum over i <= t < j of sign(x_i - x_j), t = 1 .. n-1, of x in time
// order; at least two points.
PettittStatistics pettitt(std::span<const double> x);

}  // namespace morvelan
