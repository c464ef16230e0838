// The diagnostics sink: every kind's console text against the line the
// routine wrote itself before it recorded diagnostics (built here from the
// same free-form items), which of them are numerical trouble, the order and
// the values of a scope, and what is repeated or kept without the console.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/diagnostics.h"
#include "support/xerror.h"
#include "test_console.h"

namespace morvelan {
namespace {

// Checks diagnostics from two sides: the text made from a single Diagnostic, and what a context's
// sink prints and stores as diagnostics arrive. The first test needs no sink, since it passes
// hand-built values to console_text and trouble_line and compares them with text assembled here.
// The later tests write through the sink of a test::Console and compare its captured output with
// the stored list. Text depends on an XerrorState as well as on the diagnostic, so each comparison
// must start from the right reporter state.
std::string line(std::initializer_list<ConsoleItem> items) { return console_text(items) + '\n'; }

// Numbers are positional: console_text takes each by its index, so their order here must be that
// of the printed line. The where and console members keep their defaults, and a caller that needs
// another value sets it afterwards.
Diagnostic of(DiagnosticKind kind, std::vector<double> numbers = {}, std::string text = {}) {
  Diagnostic d;
  d.kind = kind;
  d.numbers = std::move(numbers);
  d.text = std::move(text);
  return d;
}

TEST(Diagnostics, EachKindPrintsTheLinesTheRoutineWrote) {
  using K = DiagnosticKind;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One round of the cycling text, four lines long. The two M_{i} lines are spelled out because
  // their value has a fixed number of decimals: 3.14159 from the case below appears as 3.142. The
  // kind prints this round three times, twelve lines in all.
  const std::string cycling = line({ci("(EMA): Convergence criteria not met, i = "), ci(31)}) +
                              line({ci(" -- Cycling likely: Correction implemented")}) +
                              " -- M_{i}      3.142\n -- M_{i}      3.142\n";
  struct Case {
    Diagnostic d;
    std::string lines;  // as the routine wrote them
    // Empty for a kind that is not numerical trouble. Otherwise it is the message without its
    // values and with blanks tidied: "DGAMDF:  A = " gives "DGAMDF: A", and both singular-matrix
    // kinds give the same text.
    std::string trouble;
  };
  // Counts travel as doubles in numbers but are expected as integer items, such as the 31 of
  // ema_cycling, so console_text must know which positions are integers.
  const std::vector<Case> cases = {
      {of(K::tnc_cdf_series, {12.5, 3.0, -0.25}),
       line({ci("TROUBLE IN FP_TNC_CDF:TP,NU,DELTA"), ci(12.5), ci(3.0), ci(-0.25)}), "TROUBLE IN FP_TNC_CDF"},
      {of(K::tnc_icdf_search, {4, 0.975, 1e-3, 0.0}),
       line({ci("ERROR IN FP_TNC_ICDF"), ci(4), ci(0.975), ci(1e-3), ci(0.0)}), "ERROR IN FP_TNC_ICDF"},
      {of(K::beta_icdf_status, {-3}), line({ci(" ERROR IN CDFBET/FP_B_ICDF"), ci(-3)}), "ERROR IN CDFBET/FP_B_ICDF"},
      {of(K::gser_negative_x, {-1.5, 2.0}), line({ci("GSER: X < 0"), ci(-1.5), ci(" A"), ci(2.0)}), "GSER: X < 0"},
      {of(K::gser_iterations, {1e6, 3e6, 10000}), line({ci("GSER: A,X,ITMAX"), ci(1e6), ci(3e6), ci(10000)}),
       "GSER: A,X,ITMAX"},
      {of(K::gcf_iterations, {1e7, 2e7, 100000}),
       line({ci("GCF: A,X,ITMAX"), ci(1e7), ci(2e7), ci(100000)}) + line({ci("A too large, ITMAX too small")}),
       "GCF: A,X,ITMAX"},
      {of(K::gammp_negative_x), line({ci("GAMMP: X < 0")}), "GAMMP: X < 0"},
      {of(K::gammp_domain, {-2.0, 1e-300}), line({ci("GAMMP: A "), ci(-2.0), ci(" X "), ci(1e-300)}), "GAMMP: A X"},
      {of(K::dgamdf_shape, {0.0}), line({ci("DGAMDF:  A = "), ci(0.0)}), "DGAMDF: A"},
      {of(K::singular_matrix), line({ci("SINGULAR MATRIX (DLINRG)")}), "SINGULAR MATRIX (DLINRG)"},
      {of(K::singular_matrix_inverse), line({ci("SINGULAR MATRIX (DLINRG)b")}), "SINGULAR MATRIX (DLINRG)"},
      {of(K::p3_zero_beta), line({ci("INVALID PARAMETERS;  BETA = 0")}), "INVALID PARAMETERS; BETA = 0"},
      {of(K::ema_no_convergence), line({ci(" failure to converge in p3_mom")}), "failure to converge in p3_mom"},
      {of(K::ema_iterate, {7, 3.25, 0.0625, -0.5, 1e-12}),
       line({ci(7), ci(3.25), ci(0.0625), ci(-0.5), ci(1e-12)}), ""},
      {of(K::ema_cycling, {31, 3.14159}), cycling + cycling + cycling, ""},
      {of(K::ci_small_nu, {0.01, 0.05}),
       line({ci("warning: ci_ema_m3")}) + line({ci("  estimated nu too small"), ci(0.01)}) +
           line({ci("  value replaced with   "), ci(0.05)}),
       ""},
      {of(K::screening_too_few, {5}), line({ci("inadequate data for grubbs-beck test"), ci(5)}), ""},
      {of(K::ggbcritp_invalid, {8, 5}), line({ci(" INVALID INPUT DATA/GGBCRITP (N,R): "), ci(8), ci(5)}), ""},
      {of(K::beta_fatal, {}, "X out of range"), "\nCDFBET - Fatal error!\nX out of range\n", ""},
      {of(K::beta_inc_fatal, {4}), "\nBETA_INC - Fatal error!\n  IERR =        4\n", ""},
      {of(K::normal_quantile_domain, {1.5}),
       " ***** FATAL ERROR--THE FIRST  INPUT ARGUMENT TO THE NORPPF SUBROUTINE IS OUTSIDE THE ALLOWABLE (0,1)"
       " INTERVAL *****\n ***** THE VALUE OF THE ARGUMENT IS  0.15000000E+01 *****\n",
       ""},
      {of(K::stop, {}, " (moms_p3): no observations to fit           0"),
       " (moms_p3): no observations to fit           0\n", ""},
  };
  for (const Case& c : cases) {
    // A new state for each case, so that the check below shows that this very kind left the
    // reporter untouched.
    XerrorState reporter;
    EXPECT_EQ(console_text(c.d, reporter), c.lines) << c.lines;
    EXPECT_EQ(trouble_line(c.d), c.trouble) << c.lines;
    EXPECT_TRUE(reporter == XerrorState{});
  }

  // The quantile-variance block: its numbers in the order of the lines.
  std::vector<double> x;
  // Distinct values, from -3.0 at x[0] to 8.0 at x[22], so a swapped or skipped index changes the
  // text.
  for (int k = 0; k < 23; ++k) x.push_back(0.5 * k - 3.0);
  // Replaces -2.5. The comparison is between strings, so NaN being unequal to itself does not
  // matter.
  x[1] = nan;
  std::string block = line({ci("============")}) + line({ci("sypf:"), ci(x[0]), ci(nan)}) +
                      line({ci("mc"), ci(x[2]), ci(x[3]), ci(x[4])}) + line({ci("tl"), ci(x[5]), ci(x[6])}) +
                      line({ci("tu"), ci(x[7]), ci(x[8])}) + line({ci("rmse"), ci(x[9])}) +
                      line({ci("q"), ci(x[10])}) + line({ci("jacq2"), ci(x[11]), ci(x[12]), ci(x[13])});
  // The last nine numbers are stored by column but printed by row: row 0 takes x[14], x[17] and
  // x[20], which are 4.0, 5.5 and 7.0.
  for (int r = 0; r < 3; ++r) block += line({ci("s_mc "), ci(x[14 + r]), ci(x[17 + r]), ci(x[20 + r])});
  block += line({ci("============")});
  XerrorState reporter;
  EXPECT_EQ(console_text(of(DiagnosticKind::quantile_variance, x), reporter), block);
}

// The console of a context is the concatenated text of its diagnostics, in
// the order recorded, each with the values being computed at the time; the
// error reporter's messages are counted by the sink's reporter state.
TEST(Diagnostics, RecordedInOrderWithTheValuesBeingComputed) {
  test::Console c;
  Diagnostics& sink = c.ctx.diagnostics;
  sink.record(DiagnosticKind::gammp_negative_x);
  {
    const DiagnosticScope scope(sink, "the confidence limits of AEP 0.01");
    sink.record(DiagnosticKind::tnc_icdf_search, {4, 0.975, 0.5, 0.0});
    {
      const DiagnosticScope inner(sink, "the moments");
      // Goes through the context, not through record, yet must land in the same list with the
      // innermost scope's name.
      xerror(c.ctx, "abnormal return from dqag", 1, 0);
    }
    // The inner scope has ended, so the outer name must be back, not an empty one.
    sink.record(DiagnosticKind::ci_small_nu, {0.01, 0.05});
  }
  sink.record(DiagnosticKind::singular_matrix);
  // Fatal on failure, because the loop and the checks below index by position.
  ASSERT_EQ(sink.size(), 5u);
  const std::vector<std::string> where = {"", "the confidence limits of AEP 0.01", "the moments",
                                          "the confidence limits of AEP 0.01", ""};
  std::string text;
  // The replay starts from an empty state, as the sink did; sink.reporter has already counted the
  // message by now.
  XerrorState fresh;
  for (std::size_t k = 0; k < sink.size(); ++k) {
    EXPECT_EQ(sink.all()[k].where, where[k]) << k;
    text += console_text(sink.all()[k], fresh);
  }
  EXPECT_EQ(c.out.str(), text);
  EXPECT_EQ(sink.all()[2].kind, DiagnosticKind::reporter_message);
  EXPECT_EQ(trouble_line(sink.all()[2]), "abnormal return from dqag");
  EXPECT_EQ(sink.reporter.table[0].count, 1);
  EXPECT_EQ(sink.where, "");
  // since(2) begins at the reporter message itself and since(3) just after it, which pins the
  // start index as inclusive.
  EXPECT_TRUE(involves_reporter(sink.since(2)));
  EXPECT_FALSE(involves_reporter(sink.since(3)));
}

// Repeated diagnostics print again; kept ones (shown elsewhere) do not, and
// keep their own values.
TEST(Diagnostics, RepeatedPrintAgainAndKeptDoNot) {
  test::Console c;
  Diagnostics& sink = c.ctx.diagnostics;
  sink.record(DiagnosticKind::ema_cycling, {31, 3.5});
  const std::string once = c.out.str();
  // A copy, because repeat adds to the very list that all() gives access to.
  const std::vector<Diagnostic> first(sink.all());
  sink.repeat(first);
  EXPECT_EQ(c.out.str(), once + once);
  Diagnostic elsewhere = of(DiagnosticKind::tnc_icdf_search, {4, 0.975, 0.5, 0.0});
  // Set by hand with no scope open, so the check below shows that keep does not overwrite it with
  // the sink's empty where.
  elsewhere.where = "the requested rows";
  sink.keep(std::vector<Diagnostic>{elsewhere});
  EXPECT_EQ(c.out.str(), once + once);
  // The recorded one, its repetition and the kept one: repeating stores a further entry as well as
  // printing it.
  ASSERT_EQ(sink.size(), 3u);
  EXPECT_FALSE(sink.all()[2].console);
  EXPECT_EQ(sink.all()[2].where, "the requested rows");
  // A kept diagnostic repeated stays off the console.
  sink.repeat(sink.since(2));
  EXPECT_EQ(c.out.str(), once + once);
}

}  // namespace
}  // namespace morvelan
