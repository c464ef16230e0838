// The SLATEC-style error reporter: print limits, headers, summary table and
// the end of the run at levels 1 and 2.
#include <gtest/gtest.h>

#include <string>

#include "support/xerror.h"
#include "support/run_stop.h"
#include "test_console.h"

using namespace morvelan;

namespace {

using morvelan::test::Console;

// Checks what xerror prints and what it records in the reporter's table, by sending messages to a
// fresh Console and comparing the captured text and the counters. Clearing the stream with str("")
// drops only the text; the table lives in the context and carries on, which the later expectations
// in a test depend on. Levels 0 and -1 return to the caller, while levels 1 and 2 and invalid
// input leave through RunStop.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

const char* kSummaryHead =
    "0          ERROR MESSAGE SUMMARY\n"
    " MESSAGE START             NERR     LEVEL     COUNT\n";

}  // namespace

TEST(Xerror, WarningFormatAndTenTimesLimit) {
  Console c;
  xerror(c.ctx, "DQAG  WARNING TEXT", 4, 0);
  EXPECT_EQ(c.out.str(), " \n WARNING IN...\n DQAG  WARNING TEXT\n ERROR NUMBER =         4\n");
  for (int i = 0; i < 10; ++i) xerror(c.ctx, "DQAG  WARNING TEXT", 4, 0);
  EXPECT_EQ(count_of(c.out.str(), " DQAG  WARNING TEXT\n"), 10);  // 11 reports, 10 printed
  EXPECT_EQ(c.ctx.diagnostics.reporter.current_nerr, 4);
  ASSERT_EQ(c.ctx.diagnostics.reporter.ntable, 1);
  // Reports that are no longer printed still count.
  EXPECT_EQ(c.ctx.diagnostics.reporter.table[0].count, 11);
}

TEST(Xerror, OnceOnlyWarningAndDistinctEntries) {
  Console c;
  for (int i = 0; i < 3; ++i) xerror(c.ctx, "ONCE", 7, -1);
  EXPECT_EQ(c.out.str(),
            " \n WARNING MESSAGE...THIS MESSAGE WILL ONLY BE PRINTED ONCE.\n ONCE\n ERROR NUMBER =         7\n");
  // Same first 20 characters but another number or level: separate entries.
  xerror(c.ctx, "ONCE", 8, -1);
  xerror(c.ctx, "ONCE", 7, 0);
  EXPECT_EQ(c.ctx.diagnostics.reporter.ntable, 3);
  // Messages that agree in their first 20 characters share one entry.
  xerror(c.ctx, "ABCDEFGHIJKLMNOPQRST-one", 1, 0);
  xerror(c.ctx, "ABCDEFGHIJKLMNOPQRST-two", 1, 0);
  EXPECT_EQ(c.ctx.diagnostics.reporter.ntable, 4);
  EXPECT_EQ(c.ctx.diagnostics.reporter.table[3].count, 2);
  // Texts are compared blank-padded to 20 characters: trailing blanks do not
  // make a new message, so the once-only warning is not printed again.
  c.out.str("");
  xerror(c.ctx, "ONCE   ", 7, -1);
  EXPECT_EQ(c.out.str(), "");
  // Three calls from the loop and the padded one; the calls with number 8 and with level 0 went to
  // entries of their own.
  EXPECT_EQ(c.ctx.diagnostics.reporter.table[0].count, 4);
  EXPECT_EQ(c.ctx.diagnostics.reporter.ntable, 4);
}

TEST(Xerror, LongMessageIsSplitIn72CharacterPieces) {
  Console c;
  // 145 characters: two full pieces and a rest of one, which gets its own line.
  const std::string msg = std::string(72, 'A') + std::string(72, 'B') + "C";
  xerror(c.ctx, msg, 3, 0);
  EXPECT_EQ(c.out.str(), " \n WARNING IN...\n " + std::string(72, 'A') + "\n " + std::string(72, 'B') +
                             "\n C\n ERROR NUMBER =         3\n");
}

TEST(Xerror, FatalErrorPrintsSummaryAndEndsTheRun) {
  Console c;
  xerror(c.ctx, "FIRST WARNING MESSAGE IS LONG", 5, 0);
  xerror(c.ctx, "FIRST WARNING MESSAGE IS LONG", 5, 0);
  // Only the text is dropped; the two warnings must still appear in the summary below with a count
  // of 2.
  c.out.str("");
  try {
    xerror(c.ctx, "DCSEVL  NUMBER OF TERMS LE 0", 2, 2);
    // Without this line the test would pass if xerror returned, as the status is checked only in
    // the handler.
    FAIL() << "level 2 returned";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status(), 1);
  }
  // The fatal message is entered in the table before the summary is printed, so it is listed too,
  // and texts are cut to 20 characters.
  EXPECT_EQ(c.out.str(), std::string(" \n FATAL ERROR IN...\n DCSEVL  NUMBER OF TERMS LE 0\n"
                                     " ERROR NUMBER =         2\n"
                                     " JOB ABORT DUE TO FATAL ERROR.\n") +
                             kSummaryHead +
                             " FIRST WARNING MESSAG         5         0         2\n"
                             " DCSEVL  NUMBER OF TE         2         2         1\n"
                             " \n");
}

TEST(Xerror, RecoverableErrorIsFatalAndOverflowIsCounted) {
  Console c;
  // Text and number differ each time, so each call needs its own entry: ten fill the table, and
  // MSG11 and MSG12 only raise the overflow count.
  for (int k = 1; k <= 12; ++k) xerror(c.ctx, "MSG" + std::to_string(k), k, 0);
  EXPECT_EQ(c.ctx.diagnostics.reporter.ntable, 10);
  EXPECT_EQ(c.ctx.diagnostics.reporter.overflow, 2);
  // Messages that did not fit in the table are still printed.
  EXPECT_EQ(count_of(c.out.str(), " MSG12\n"), 1);
  c.out.str("");
  EXPECT_THROW(xerror(c.ctx, "DCSEVL  X OUTSIDE (-1,+1)", 1, 1), RunStop);
  const std::string s = c.out.str();
  // rfind from position 0 tests for a prefix, leaving the summary after it to the checks below.
  EXPECT_EQ(s.rfind(" \n RECOVERABLE ERROR IN...\n DCSEVL  X OUTSIDE (-1,+1)\n ERROR NUMBER =         1\n"
                    " JOB ABORT DUE TO UNRECOVERED ERROR.\n",
                    0),
            0u);
  EXPECT_NE(s.find(" MSG10                       10         0         1\n"), std::string::npos);
  // The recoverable error itself found the table full as well.
  EXPECT_NE(s.find("0OTHER ERRORS NOT INDIVIDUALLY TABULATED=         3\n \n"), std::string::npos);
  EXPECT_EQ(count_of(s, "\n M"), 11);  // heading + ten entries
}

TEST(Xerror, InvalidInputIsFatal) {
  struct Case {
    const char* msg;
    int nerr, level;
  };
  // One case for each rule: empty text, number zero, a level above 2 and a level below -1.
  for (const Case& k : {Case{"", 1, 0}, Case{"TEXT", 0, 0}, Case{"TEXT", 1, 3}, Case{"TEXT", 1, -2}}) {
    Console c;
    EXPECT_THROW(xerror(c.ctx, k.msg, k.nerr, k.level), RunStop);
    // The summary has its heading but no rows: the rejected call is not entered in the table.
    EXPECT_EQ(c.out.str(), std::string(" FATAL ERROR IN...\n XERROR -- INVALID INPUT\n"
                                       " JOB ABORT DUE TO FATAL ERROR.\n") +
                               kSummaryHead + " \n");
  }
}
