// The field-code formatter against its former snprintf form (kept in
// tests/support/printf_fortran_format.cpp): the same lines for random values
// of every kind in every field code of the report and CSV layouts and many
// more; bench/format_check.cpp runs the same comparison on millions.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "support/format_cases.h"
#include "support/fortran_format.h"

namespace morvelan {
namespace {

TEST(FortranFormatCompare, RandomValuesRenderAsWithSnprintfDigits) {
  format_cases::ValueSource src(20270102u);
  int failures = 0;
  long long compared = 0;
  for (const format_cases::LayoutCase& c : format_cases::layout_cases()) {
    const CompiledLayout compiled(c.layout);
    for (int k = 0; k < 3000 && failures < 10; ++k) {
      const std::vector<FmtArg> args = format_cases::draw_args(c.kinds, src);
      const std::string why = format_cases::compare(c.layout, compiled, args);
      ++compared;
      if (!why.empty()) {
        ++failures;
        ADD_FAILURE() << why;
      }
    }
  }
  EXPECT_GT(compared, 100000);
}

// Every special value and exact tie in every single-field layout.
TEST(FortranFormatCompare, EdgeValuesInEveryField) {
  const double edges[] = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                          -1.7976931348623157e308, HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""),
                          0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 0.0625, 1.0625, 0.03125, 1e-99, 1e99, 1e100,
                          1e-100, 9.9999999999999995e-100, 0.99999, 0.999995, 0.9999995, 99.9995, 9999.95,
                          0.0999995, 0.09999995, 1e22, 1e23, 123456789012345678.0, 4503599627370496.5,
                          4503599627370497.0, 9007199254740993.0, 0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0};
  int failures = 0;
  for (const format_cases::LayoutCase& c : format_cases::layout_cases()) {
    if (c.kinds != "n" && c.kinds != "g") continue;
    const CompiledLayout compiled(c.layout);
    for (double x : edges) {
      const std::string why = format_cases::compare(c.layout, compiled, {FmtArg(x)});
      if (!why.empty() && ++failures <= 10) ADD_FAILURE() << why;
    }
  }
}

TEST(FortranFormatCompare, GeneralFieldTooNarrowForItsBlanksIsAsterisks) {
  // A G field in its fixed form needs four trailing blanks; a narrower one
  // is written as asterisks (the former formatter failed with
  // std::length_error).
  EXPECT_EQ(fortran_format("(g3.1)", std::vector<FmtArg>{2.0}), std::vector<std::string>{"***"});
  EXPECT_EQ(fortran_format("(g1.2,'|')", std::vector<FmtArg>{0.0}), std::vector<std::string>{"*|"});
  EXPECT_EQ(fortran_format("(g3.1)", std::vector<FmtArg>{2e9}), std::vector<std::string>{"***"});
}

TEST(FormattedOutput, WritesTheLinesOfManyLayoutsInBlocks) {
  // More than one block: the same text as the lines written one by one.
  std::ostringstream blocks, lines;
  {
    FormattedOutput out(blocks);
    out.put_line("first");
    for (int i = 0; i < 20000; ++i) {
      out.put<"(1x,i15,f9.4,2(g14.5,1x),f10.2)">({i, 1.0 / (i + 1), i * 1.5, -i * 0.25, 100.0 / (i + 3)});
      write_fmt(lines, "(1x,i15,f9.4,2(g14.5,1x),f10.2)", {i, 1.0 / (i + 1), i * 1.5, -i * 0.25, 100.0 / (i + 3)});
      if (i == 5) {
        out.empty_lines(2);
        lines << "\n\n";
      }
    }
    out.finish();
  }
  EXPECT_EQ(blocks.str(), "first\n" + lines.str());
  // A refused value leaves the text as it was; what is not finished is not
  // written.
  std::string text = "kept\n";
  EXPECT_THROW(fixed_layout<"(i3,'x',f5.1)">().append(text, {1, "text"}), std::invalid_argument);
  EXPECT_EQ(text, "kept\n");
  std::ostringstream dropped;
  {
    FormattedOutput out(dropped);
    out.put_line("never finished");
  }
  EXPECT_EQ(dropped.str(), "");
}

}  // namespace
}  // namespace morvelan
