// Log-gamma routines, digamma, factorials and machine constants. Reference
// values: mpmath at 40 digits (loggamma, digamma), Python's exact integer
// factorial, std::numeric_limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "numerics/special.h"
#include "support/computation.h"
#include "support/run_stop.h"
#include "support/xerror.h"

using namespace morvelan;

namespace {

// One argument with its expected result; the log-gamma and digamma tables below both use it.
struct Ref {
  double x, value;
};

// ln Gamma(x), mpmath.
constexpr Ref kLogGamma[] = {
    {0.5, 0.57236494292470008707},  {0.75, 0.20328095143129537148}, {1.0, 0.0},
    {1.5, -0.12078223763524522235}, {2.0, 0.0},                     {2.5, 0.28468287047291915963},
    {3.7, 1.4280723266653881292},   {7.25, 7.0521854507385394449},  {10.0, 12.801827480081469611},
    {15.0, 25.1912211827386815},    {23.5, 50.033494105019152166},  {37.0, 95.719694542143202485},
    {50.0, 144.56574394634488601},
};

}  // namespace

TEST(LogGamma, LanczosSeriesStaysWithinItsPublishedErrorBound) {
  for (const Ref& r : kLogGamma) {
    SCOPED_TRACE(r.x);
    EXPECT_NEAR(log_gamma_lanczos(r.x), r.value, 2.1e-10);
  }
}

TEST(LogGamma, FirstEditionSeriesIsNotExactAtOneAndTwo) {
  // The first-edition formula evaluated independently in double precision
  // gives -3.41e-11 at 1 and -7.82e-11 at 2; a second-edition series or
  // std::lgamma would give other values (0 exactly for lgamma).
  EXPECT_NEAR(log_gamma_lanczos(1.0), -3.4136249382754613e-11, 1e-24);
  EXPECT_NEAR(log_gamma_lanczos(2.0), -7.818812264304142e-11, 1e-24);
  EXPECT_NEAR(log_gamma_lanczos(0.5), 0.5723649429133815, 1e-15);
  EXPECT_NEAR(log_gamma_lanczos(10.0), 12.801827479880082, 1e-14);
}

TEST(LogGamma, FullPrecisionValuesAndTheirFaults) {
  constexpr Ref full[] = {{1e-05, 11.512919692895825626}, {0.3, 1.0957979948180755606},
                          {2.5, 0.28468287047291915963},  {11.5, 16.29200047656724132},
                          {123.456, 469.6055471299294835}, {1e10, 220258509288.81058147},
                          {1e300, 6.8977552789821374147e+302}};
  for (const Ref& r : full) {
    SCOPED_TRACE(r.x);
    const FlaggedValue a = log_gamma(r.x);
    EXPECT_NEAR(a.value, r.value, 4e-15 * std::fabs(r.value) + 1e-15);
    EXPECT_EQ(a.fault, 0);
  }
  // The faults, each with the value 0.
  struct Fault {
    FlaggedValue got;
    int fault;
  };
  const Fault faults[] = {{log_gamma(0.0), 1}, {log_gamma(-2.5), 1}, {log_gamma(-3.5), 1},
                          {log_gamma(1e305), 2}, {log_gamma(INFINITY), 2}};
  for (const Fault& f : faults) {
    EXPECT_EQ(f.got.value, 0.0);
    EXPECT_EQ(f.got.fault, f.fault);
  }
  EXPECT_EQ(log_gamma(1.0).value, 0.0);
  EXPECT_EQ(log_gamma(2.0).value, 0.0);
  EXPECT_EQ(log_gamma(9.9e304).fault, 0);
}

TEST(Digamma, ValuesAndFatalDomain) {
  constexpr Ref psi[] = {{1.0, -0.57721566490153286061}, {0.25, -4.2274535333762654081},
                         {2.5, 0.70315664064524318723},  {9.75, 2.225109535044576012},
                         {10.5, 2.3030010342976863753},  {150.0, 5.00729825707567927},
                         {-0.5, 0.036489973978576520559}, {-2.75, -1.9590552649779970098},
                         {-11.3, 4.75089906880332595}};
  std::istringstream in;
  for (const Ref& r : psi) {
    const FlaggedValue v = dpsi(r.x);
    EXPECT_NEAR(v.value, r.value, 1e-14 * std::fabs(r.value)) << r.x;
    EXPECT_EQ(v.fault, 0) << r.x;
  }

  struct Bad {
    double x;
    const char* message;
    int nerr, level;
    const char* abort_line;
  };
  const Bad bad[] = {
      {0.0, "DPSI    X IS 0", 2, 2, "JOB ABORT DUE TO FATAL ERROR."},
      {-3.0, "DPSI    X IS A NEGATIVE INTEGER", 3, 2, "JOB ABORT DUE TO FATAL ERROR."},
      {-3.0 + 1e-12, "DPSI    ANSWER LT HALF PRECISION BECAUSE X TOO NEAR NEGATIVE INTEGER", 1, 1,
       "JOB ABORT DUE TO UNRECOVERED ERROR."},
  };
  for (const Bad& b : bad) {
    std::ostringstream o;
    Computation c(&o);
    // The fault and its message; the error reporter then ends the run.
    const FlaggedValue v = dpsi(b.x);
    EXPECT_EQ(v.fault, b.nerr) << b.x;
    const SlatecMessage m = dpsi_message(v.fault);
    EXPECT_EQ(m.text, b.message);
    EXPECT_EQ(m.level, b.level);
    try {
      xerror(c, m.text, v.fault, m.level);
      ADD_FAILURE() << "xerror returned for dpsi(" << b.x << ")";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status(), 1);
    }
    const std::string head = std::string(b.message).substr(0, 20);
    char row[80];
    std::snprintf(row, sizeof row, " %-20s%10d%10d%10d\n", head.c_str(), b.nerr, b.level, 1);
    const std::string level_line = b.level == 2 ? " FATAL ERROR IN...\n" : " RECOVERABLE ERROR IN...\n";
    char nerr_line[40];
    std::snprintf(nerr_line, sizeof nerr_line, " ERROR NUMBER =%10d\n", b.nerr);
    EXPECT_EQ(o.str(), " \n" + level_line + " " + b.message + "\n" + nerr_line + " " + b.abort_line +
                           "\n0          ERROR MESSAGE SUMMARY\n"
                           " MESSAGE START             NERR     LEVEL     COUNT\n" +
                           row + " \n");
  }
}

TEST(Factorial, TableMatchesExactFactorials) {
  EXPECT_EQ(dfac(0), 1.0);
  EXPECT_EQ(dfac(1), 1.0);
  EXPECT_EQ(dfac(5), 120.0);
  // 22! is the largest factorial that a double holds exactly.
  EXPECT_EQ(dfac(22), 1124000727777607680000.0);
  // 170! = 7.257415615307999e306 (exact integer, rounded once); the table's
  // running product differs by a few units in the last place.
  EXPECT_NEAR(dfac(170), 7.257415615307999e+306, 1e-14 * 7.257415615307999e+306);
  // The table is the running product entry(i) = i * entry(i - 1) in double
  // precision (the same recurrence evaluated in Python), not the correctly
  // rounded factorials (100! rounds to 9.332621544394415e157).
  EXPECT_EQ(dfac(100), 9.33262154439441e+157);
  EXPECT_EQ(dfac(170), 7.257415615307994e+306);
  // 171! is about 1.24e309, above the largest double of about 1.8e308, so 170 is the last finite
  // entry.
  EXPECT_TRUE(std::isinf(dfac(171)));
  EXPECT_TRUE(std::isnan(dfac(-1)));
}

TEST(MachineConstants, IeeeDoubleAndIntegerCharacteristics) {
  using L = std::numeric_limits<double>;
  // L::min() is the smallest normal double, not the smallest subnormal one.
  EXPECT_EQ(d1mach(1), L::min());
  EXPECT_EQ(d1mach(2), L::max());
  // Constants 3 and 4 differ by a factor of two, 2^-53 against 2^-52, and must not be swapped.
  EXPECT_EQ(d1mach(3), L::epsilon() / 2);
  EXPECT_EQ(d1mach(4), L::epsilon());
  EXPECT_EQ(d1mach(5), std::log10(2.0));
  const int expected[16] = {5, 6, 7, 6, 32, 4, 2, 31, std::numeric_limits<int>::max(), 2,
                            std::numeric_limits<float>::digits, std::numeric_limits<float>::min_exponent,
                            std::numeric_limits<float>::max_exponent, L::digits, L::min_exponent,
                            L::max_exponent};
  // The routine counts from 1 and the array from 0, hence i - 1.
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(i1mach(i), expected[i - 1]) << i;
}

TEST(MachineConstants, BadIndexIsAProgrammingError) {
  EXPECT_THROW(d1mach(0), std::out_of_range);
  EXPECT_THROW(i1mach(17), std::out_of_range);
}
