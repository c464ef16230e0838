// Conditional moments of a Pearson Type III distribution truncated to an
// interval, as the Expected Moments Algorithm needs them.
#pragma once

#include <optional>
#include <span>

#include "support/computation.h"
#include "p3/p3types.h"

namespace morvelan {

struct Mp3Memo;

// Largest number of moments mp3 computes on an interval with probability.
inline constexpr int kMp3MaxMoments = 12;

// moms[k-1] = E[X^k | a <= X <= b], k = 1..n, for X with moments m. Bounds
// far outside the distribution (-99, +-999, +-1e19) act as infinite ones. An
// interval without probability gives the powers of the bound nearer the
// mean; n > 12 on an interval with probability writes
// "mP3: error; n too large: " n and ends the run. The gamma part is computed
// about the mean by the integration-by-parts recursion of the truncated
// central moments; near zero skew it is blended with the moments of the
// Wilson-Hilferty cubic of a truncated normal variate. Allocates nothing.
// The incomplete gamma functions of the gamma part are evaluated with
// Boost.Math's internal promotion of double to long double (extended, the
// default) or in double throughout (double_only, faster; the moments agree
// to a few units in the last place).
enum class Mp3Arithmetic { extended, double_only };
void mp3(Computation& ctx, double a, double b, const P3Moments& m, std::span<double> moms, int n,
         Mp3Arithmetic arithmetic = Mp3Arithmetic::extended);

// moms[k-1] = E[(X - centre)^k | a <= X <= b], k = 1..n for n the length of
// moms, as mp3 (which is this with centre 0). About a centre near the distribution (its mean, or
// the current fit's) the moments of a distribution of small spread keep
// their digits, which those about 0 lose to cancellation when turned into
// central moments.
// With a memo, each bound's normal deviate and probability and the
// incomplete gamma functions of extended arithmetic are taken from it (the
// same doubles), so that the calls of one fit on many intervals evaluate a
// bound they share once.
void mp3_about(Computation& ctx, double a, double b, const P3Moments& m, double centre, std::span<double> moms,
               Mp3Arithmetic arithmetic = Mp3Arithmetic::extended, Mp3Memo* memo = nullptr);

// E[Y^k | lower <= Y <= upper], Y standard gamma with shape alpha.
double fp_g1_mom_trc(Computation& ctx, double alpha, double lower, double upper, int k);

// E[W^k | lower <= W <= upper], W = beta*Y. beta = 0 writes
// " INVALID PARAMETERS;  BETA = 0" and gives the k-th power of the bound
// nearer to zero.
double fp_g2_mom_trc(Computation& ctx, double alpha, double beta, double lower, double upper, int k);

// Binomial coefficient C(n, k) as a double (factorial table below 170, the
// log-gamma function above); none when it would exceed e^500. n < max(k, 0)
// writes " ERROR IN CHOOSE: (N,K) " n k and ends the run. The form without a
// computation throws the stop without writing the line.
std::optional<double> choose(Computation& ctx, int n, int k);
std::optional<double> choose(int n, int k);

}  // namespace morvelan
