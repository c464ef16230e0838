// Confidence limits across the conditions where they used to collapse onto
// their quantiles: a log standard deviation through 0.05 sqrt(2/N), where the
// variance step of the standard-error derivative reaches the variance, and
// degrees of freedom of the limits below about 1.1 (a large at-site skew, or
// a large regional skew MSE imposed with GENERAL/VAR), where the t quantile
// lies beyond the first search bracket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "numerics/normal.h"
#include "p3/p3.h"
#include "support/computation.h"

namespace morvelan {
namespace {

// 60 standard normal scores (mean 0, sample standard deviation 1).
std::vector<double> normal_scores() {
  std::vector<double> z;
  // A fixed, irregular sample: the normal quantiles of a scrambled grid.
  for (int i = 0; i < 60; ++i) {
    const double u = (((i * 37) % 60) + 0.5) / 60.0;
    z.push_back(normal_quantile(u) + 0.3 * std::sin(1.7 * i));
  }
  double m = 0.0;
  for (double v : z) m += v;
  m /= 60.0;
  double ss = 0.0;
  for (double v : z) ss += (v - m) * (v - m);
  const double sd = std::sqrt(ss / 59.0);
  for (double& v : z) v = (v - m) / sd;
  return z;
}

struct Fit {
  std::ostringstream out;
  Computation ctx{&out};
  FitResults r;
};

void run(Fit& f, const std::vector<double>& logs, const FitOptions& opt) {
  ObservationSet obs;
  for (double v : logs) {
    obs.ql.push_back(v);
    obs.qu.push_back(v);
    obs.tl.push_back(0.0);
    obs.tu.push_back(20.0);
    obs.wy.push_back(1900 + obs.n());
    obs.q_type.push_back(ObservationType::systematic);
  }
  f.r = emafit(f.ctx, obs, opt);
}

FitOptions at_site_options() {
  FitOptions o;
  o.low_outlier_method = LowOutlierMethod::none;
  return o;
}

FitOptions general_var_options(double genskew, double skewsd) {
  FitOptions o;
  o.low_outlier_method = LowOutlierMethod::none;
  o.genskew = genskew;
  o.skew_use = RegionalSkewUse::imposed;
  o.skewmse = skewsd * skewsd;
  return o;
}

// Every limit finite, strictly outside its quantile, and both limits
// non-decreasing in the probability; no trouble line of the t quantile.
void expect_sound_limits(const Fit& f) {
  const FitResults& r = f.r;
  for (int i = 0; i < kNumProbabilities; ++i) {
    SCOPED_TRACE(testing::Message() << "probability " << kPqd[i]);
    ASSERT_TRUE(std::isfinite(r.ci_low[i]) && std::isfinite(r.ci_high[i]));
    EXPECT_LT(r.ci_low[i], r.yp[i]);
    EXPECT_GT(r.ci_high[i], r.yp[i]);
    if (i > 0) {
      EXPECT_GE(r.ci_low[i], r.ci_low[i - 1]);
      EXPECT_GE(r.ci_high[i], r.ci_high[i - 1]);
    }
  }
  EXPECT_EQ(f.out.str().find("FP_TNC"), std::string::npos) << f.out.str();
}

TEST(LimitsSweep, SpreadThroughTheVarianceStep) {
  const std::vector<double> z = normal_scores();
  const double edge = 0.05 * std::sqrt(2.0 / 60.0);  // 0.0091287
  std::array<double, kNumProbabilities> last_low{}, last_high{};
  double last_s = 0.0;
  for (int k = 0; k <= 40; ++k) {
    const double s = edge * (0.7 + 0.015 * k);
    SCOPED_TRACE(testing::Message() << "standard deviation " << s);
    std::vector<double> logs;
    for (double v : z) logs.push_back(3.0 + s * v);
    Fit f;
    run(f, logs, at_site_options());
    expect_sound_limits(f);
    // Continuous in the spread: the limits, in units of the spread, move by
    // less than 2 % of their distance from the quantile between neighbours.
    for (int i = 0; k > 0 && i < kNumProbabilities; ++i) {
      const double lo = (f.r.ci_low[i] - f.r.yp[i]) / s, lo0 = last_low[i] / last_s;
      const double hi = (f.r.ci_high[i] - f.r.yp[i]) / s, hi0 = last_high[i] / last_s;
      EXPECT_NEAR(lo, lo0, 0.02 * std::fabs(lo0)) << "probability " << kPqd[i];
      EXPECT_NEAR(hi, hi0, 0.02 * std::fabs(hi0)) << "probability " << kPqd[i];
    }
    for (int i = 0; i < kNumProbabilities; ++i) {
      last_low[i] = f.r.ci_low[i] - f.r.yp[i];
      last_high[i] = f.r.ci_high[i] - f.r.yp[i];
    }
    last_s = s;
  }
}

// At-site skews from 1.5 to 3 on 60 years: the degrees of freedom of the
// upper quantiles fall below 1.1 from an at-site skew of about 2.35.
TEST(LimitsSweep, DegreesOfFreedomFromTheAtSiteSkew) {
  const std::vector<double> z = normal_scores();
  double largest_skew = 0.0;
  for (double g = 1.5; g <= 3.51; g += 0.25) {
    SCOPED_TRACE(testing::Message() << "shape skew " << g);
    std::vector<double> logs;
    for (double v : z) logs.push_back(3.0 + 0.3 * (2.0 / g) * (std::pow(1.0 + g * v / 6.0 - g * g / 36.0, 3) - 1.0));
    Fit f;
    run(f, logs, at_site_options());
    expect_sound_limits(f);
    largest_skew = std::max(largest_skew, f.r.final_fit.skew);
  }
  EXPECT_GT(largest_skew, 2.5);
}

// GENERAL/VAR with regional skew -0.3 and a standard error from 1 to 3: the
// degrees of freedom of the limits fall below 1.1 (on this record from a
// standard error of about 1.5), and the t quantile must still be found.
TEST(LimitsSweep, DegreesOfFreedomFromGeneralVarStandardError) {
  const std::vector<double> z = normal_scores();
  std::vector<double> logs;
  for (double v : z) logs.push_back(3.6 + 0.25 * v);
  for (double sd = 1.0; sd <= 3.01; sd += 0.25) {
    SCOPED_TRACE(testing::Message() << "SKEWSD " << sd);
    Fit f;
    run(f, logs, general_var_options(-0.3, sd));
    EXPECT_EQ(f.r.final_fit.skew, -0.3);
    expect_sound_limits(f);
  }
}

}  // namespace
}  // namespace morvelan
