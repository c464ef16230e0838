// QUADPACK QAG over GSL: results, evaluation counts, error codes and their
// report, and the subinterval layout returned in the caller's storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cmath>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/beta.h"
#include "numerics/dqag.h"
#include "support/computation.h"
#include "support/run_stop.h"
#include "support/xerror.h"
#include "numerics/tnc.h"

// Counts operator new calls, to show that repeated integrations allocate
// nothing once the workspace exists.
namespace {
std::size_t g_news = 0;
}
void* operator new(std::size_t n) {
  ++g_news;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace morvelan;

namespace {

struct Quad {
  std::ostringstream out;
  Computation ctx{&out};
  int limit;
  std::vector<int> iwork;
  std::vector<double> work;
  double result = -1, abserr = -1;
  int neval = -1, ier = -1, last = -1;

  explicit Quad(int lim = 40000) : limit(lim), iwork(lim), work(4 * lim) {}

  // Takes a result as a caller does: a non-zero ier is reported through the
  // error reporter (ier 6 ends the run).
  void take(const QagResult& r) {
    if (r.ier != 0) {
      const SlatecMessage m = dqag_message(r.ier);
      xerror(ctx, m.text, r.ier, m.level);
    }
    result = r.value;
    abserr = r.abserr;
    neval = r.neval;
    ier = r.ier;
    last = r.last;
  }
  void run(const std::function<double(double)>& f, double a, double b, double epsabs,
           double epsrel, int key) {
    take(dqag(f, {a, b, epsabs, epsrel, key, limit}, iwork, work));
  }
};

}  // namespace

TEST(Dqag, PolynomialNeedsOneRuleApplication) {
  Quad q;
  double lo = 1.0, hi = 0.0;
  q.run(
      [&](double x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        return x * x;
      },
      0.0, 1.0, 1.0e-5, 1.0e-5, 3);
  EXPECT_NEAR(q.result, 1.0 / 3.0, 4e-16);
  EXPECT_EQ(q.neval, 31);
  EXPECT_EQ(q.last, 1);
  EXPECT_EQ(q.ier, 0);
  EXPECT_LE(q.abserr, 1e-5);
  // The rules use interior points only.
  EXPECT_GT(lo, 0.0);
  EXPECT_LT(hi, 1.0);
  EXPECT_EQ(q.out.str(), "");
}

TEST(Dqag, EvaluationCountPerRule) {
  const int points[] = {15, 15, 21, 31, 41, 51, 61, 61};  // key 0 .. 7
  for (int key = 0; key <= 7; ++key) {
    Quad q;
    q.run([](double x) { return 3.0 * x * x + 1.0; }, -1.0, 2.0, 1e-8, 1e-8, key);
    EXPECT_NEAR(q.result, 12.0, 1e-13) << key;
    EXPECT_EQ(q.neval, points[key]) << key;
    EXPECT_EQ(q.ier, 0);
  }
}

TEST(Dqag, AdaptiveSubdivisionAndWorkLayout) {
  struct Case {
    std::function<double(double)> f;
    double a, b, exact;
  };
  const Case cases[] = {
      {[](double x) { return std::sqrt(x); }, 0.0, 1.0, 2.0 / 3.0},
      {[](double x) { return 1.0 / std::sqrt(x); }, 0.0, 1.0, 2.0},
      {[](double x) { return std::log(x); }, 0.0, 1.0, -1.0},
      {[](double x) { return std::exp(-x * x); }, -5.0, 7.0,
       std::sqrt(std::numbers::pi) / 2.0 * (std::erf(7.0) + std::erf(5.0))},
      {[](double x) { return std::cos(40.0 * x); }, 0.0, 3.0, std::sin(120.0) / 40.0},
  };
  for (const auto& k : cases) {
    Quad q;
    q.run(k.f, k.a, k.b, 1e-10, 1e-10, 3);
    EXPECT_EQ(q.ier, 0);
    EXPECT_NEAR(q.result, k.exact, std::max(1e-10, 1e-10 * std::fabs(k.exact)) * 2);
    EXPECT_GT(q.last, 1);
    EXPECT_EQ(q.neval, 31 * (2 * q.last - 1));
    // Left ends, right ends, integrals and errors in blocks of `limit`: the
    // subintervals tile [a, b] and their integrals add up to the result.
    double length = 0.0, sum = 0.0, err = 0.0;
    for (int i = 0; i < q.last; ++i) {
      const double l = q.work[i], r = q.work[q.limit + i];
      EXPECT_LT(l, r);
      EXPECT_GE(l, k.a);
      EXPECT_LE(r, k.b);
      length += r - l;
      sum += q.work[2 * q.limit + i];
      err += q.work[3 * q.limit + i];
    }
    EXPECT_NEAR(length, k.b - k.a, 1e-12 * (k.b - k.a));
    EXPECT_NEAR(sum, q.result, 1e-12 * (1 + std::fabs(q.result)));
    EXPECT_NEAR(err, q.abserr, 1e-2 * q.abserr);
    // iwork[0] points at the subinterval with the largest error.
    const double* e = &q.work[3 * q.limit];
    EXPECT_EQ(*std::max_element(e, e + q.last), e[q.iwork[0]]);
  }
}

TEST(Dqag, SubdivisionLimitIsAWarning) {
  Quad q(3);
  q.run([](double x) { return 1.0 / std::sqrt(x); }, 0.0, 1.0, 1e-12, 1e-12, 3);
  EXPECT_EQ(q.ier, 1);
  EXPECT_EQ(q.last, 3);
  EXPECT_NEAR(q.result, 2.0, 0.1);  // still an estimate
  const std::string out = q.out.str();
  EXPECT_NE(out.find("WARNING IN..."), std::string::npos) << out;
  EXPECT_NE(out.find("abnormal return from dqag"), std::string::npos) << out;
  EXPECT_NE(out.find(" ERROR NUMBER =         1"), std::string::npos) << out;

  Quad one(1);  // a single application that is not good enough
  one.run([](double x) { return std::log(x); }, 0.0, 1.0, 1e-12, 1e-12, 3);
  EXPECT_EQ(one.ier, 1);
}

TEST(Dqag, NonFiniteIntegrandIsBadBehaviourNotInvalidInput) {
  // An integrand that is not a number on part of the interval (as when
  // points next to a singular end round onto the end) spoils the error sum.
  Quad q;
  q.run([](double x) { return x < 0.5 ? x : std::nan(""); }, 0.0, 1.0, 1e-8, 1e-8, 3);
  EXPECT_EQ(q.ier, 3);
  const std::string out = q.out.str();
  EXPECT_NE(out.find("WARNING IN..."), std::string::npos) << out;
  EXPECT_NE(out.find(" ERROR NUMBER =         3"), std::string::npos) << out;
}

TEST(Dqag, InvalidInputEndsTheRun) {
  struct Case {
    double epsabs, epsrel;
    int limit;
    std::size_t work_size;
  };
  const Case cases[] = {
      {0.0, 1.0e-30, 100, 400},   // no attainable accuracy requested
      {-1.0, 1.0e-15, 100, 400},  // below 50 machine epsilons
      {1e-6, 1e-6, 0, 400},       // limit < 1
      {1e-6, 1e-6, 100, 399},     // work shorter than 4 limit
  };
  for (const auto& k : cases) {
    Quad q(100);
    int calls = 0;
    EXPECT_THROW(q.take(dqag([&calls](double x) { ++calls; return x; },
                             {0.0, 1.0, k.epsabs, k.epsrel, 3, k.limit}, q.iwork,
                             std::span<double>(q.work).first(k.work_size))),
                 RunStop);
    // The run stops before the integrand is evaluated; the code is in the report.
    EXPECT_EQ(calls, 0);
    const std::string out = q.out.str();
    EXPECT_NE(out.find("abnormal return from dqag"), std::string::npos) << out;
    EXPECT_NE(out.find(" ERROR NUMBER =         6"), std::string::npos) << out;
  }
  // 50 machine epsilons relative is acceptable without an absolute target.
  Quad q;
  q.run([](double x) { return x; }, 0.0, 1.0, 0.0, 50.0 * 0x1p-52, 3);
  EXPECT_EQ(q.ier, 0);
}

TEST(Dqag, StorageSmallerThanDeclaredIsRejected) {
  Quad q(10);
  EXPECT_THROW(q.take(dqag([](double x) { return x; }, {0.0, 1.0, 1e-6, 1e-6, 3, 20},
                           q.iwork, q.work)),
               RunStop);
  EXPECT_NE(q.out.str().find(" ERROR NUMBER =         6"), std::string::npos) << q.out.str();
}

TEST(Dqag, RepeatedIntegrationsDoNotAllocate) {
  // An integrand of the kind the p-value integrals use: a Beta quantile fed
  // into the noncentral t distribution.
  Quad q;
  const auto integrand = [&q](double x) {
    const double b = fp_b_icdf(x, 2.0, 9.0).value;
    return fp_tnc_cdf(-3.0 * b, 7.5, -1.0 - b).value;
  };
  q.run(integrand, 0.0, 1.0, 1e-5, 1e-5, 3);  // first call sets up the workspace
  ASSERT_EQ(q.ier, 0);
  const double first = q.result;
  const std::size_t before = g_news;
  for (int i = 0; i < 20; ++i) q.run(integrand, 0.0, 1.0, 1e-5, 1e-5, 3);
  EXPECT_EQ(g_news, before);
  EXPECT_EQ(q.result, first);
  EXPECT_EQ(q.out.str(), "");
}
