// Field-code formatter: every example of the field-code rules, and a table of
// expectations produced by gfortran's formatted WRITE of the same values with
// the same edit descriptors.
#include "support/fortran_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvelan {
namespace {

using Lines = std::vector<std::string>;

// Lets a test write its values as a braced list. The list's array lives until the call is over,
// and the result owns its strings, so the span does not dangle.
Lines fmt(std::string_view layout, std::initializer_list<FmtArg> args) {
  return fortran_format(layout, std::span<const FmtArg>(args.begin(), args.size()));
}

// Formats a single value and expects exactly one line. With no line at all it returns an empty
// string, so the test reports a failure instead of indexing an empty vector.
std::string one(std::string_view layout, const FmtArg& a) {
  Lines l = fortran_format(layout, std::span<const FmtArg>(&a, 1));
  EXPECT_EQ(l.size(), 1u) << layout;
  return l.empty() ? std::string() : l[0];
}

// One table row. The expected text is the entire field, so leading and trailing blanks count.
struct NumCase {
  const char* layout;
  double value;
  const char* expected;
};

// The worked examples of the field-code rules.
TEST(FortranFormat, DocumentedExamples) {
  // G10.5 keeps four trailing blanks for the exponent it omits, which leaves six columns for the
  // number. 3.5000 fits exactly; -0.3 needs seven even as -.30000, so the six columns become
  // asterisks and the blanks stay. 0.002 is below 0.1 and takes the exponent form.
  const NumCase cases[] = {
      {"(g10.5)", 3.5, "3.5000    "},
      {"(g10.5)", -0.3, "******    "},
      {"(g12.5)", 0.002, " 0.20000E-02"},
      {"(1p,g12.5)", 1e50, " 1.00000E+50"},
      {"(f9.1)", 1e-99, "      0.0"},
  };
  for (const NumCase& c : cases)
    EXPECT_EQ(one(c.layout, c.value), c.expected) << c.layout << " of " << c.value;
  // Version line of the report header: 0.95 in single precision, F6.3.
  EXPECT_EQ(fmt("(t33,a20,f6.3)", {"Computed by Morvelan", static_cast<double>(0.95f)}),
            Lines{std::string(32, ' ') + "Computed by Morvelan 0.950"});
  // T59 moves to column 59: 29 blanks and the 17-character text fill 46 columns, so 12 blanks
  // follow before the integer field.
  EXPECT_EQ(fmt("(t30,' Systematic Peaks',t59,i9)", {57}),
            Lines{std::string(29, ' ') + " Systematic Peaks" + std::string(12, ' ') + "       57"});
  EXPECT_EQ(fmt("(t10,65('-'))", {}), Lines{std::string(9, ' ') + std::string(65, '-')});
  EXPECT_EQ(fmt("(t10,'EMA',t45,3f10.6)", {3.25, 0.25, -0.125}),
            Lines{"         EMA" + std::string(32, ' ') + "  3.250000  0.250000 -0.125000"});
  // The repeat count applies to the whole group, comma included. 1000.0 still prints in fixed form
  // with five digits, while 1e6 is past that range and gets an exponent.
  EXPECT_EQ(fmt("(a12,5(',',g12.5))", {"PP", 0.5, 2.0, 0.0, 1000.0, 1e6}),
            Lines{"          PP, 0.50000    ,  2.0000    ,  0.0000    ,  1000.0    , 0.10000E+07"});
  // Slashes: a layout ending in / leaves one empty line; k slashes between
  // texts leave k - 1 empty lines.
  const std::string stars80(80, '*');
  // The three leading slashes each end an empty line. Of the last two, the first ends the stars
  // and the second ends an empty line, and the line it opens is kept as well.
  EXPECT_EQ(fmt("(///,80('*'),//)", {}), (Lines{"", "", "", stars80, "", ""}));
  EXPECT_EQ(fmt("(/,80('*'),//)", {}), (Lines{"", stars80, "", ""}));
  EXPECT_EQ(fmt("('a'///'b')", {}), (Lines{"a", "", "", "b"}));
  EXPECT_EQ(fmt("('x'/)", {}), (Lines{"x", ""}));
  // Text after the double slash fills the line that would otherwise stay empty, so one empty line
  // remains between stars and text.
  EXPECT_EQ(fmt("(///,80('*'),//,'1')", {}), (Lines{"", "", "", stars80, "", "1"}));
  // A: whole text; Aw: first w characters, or right-aligned.
  EXPECT_EQ(fmt("(a,'|',a5,'|',a3)", {"ab  ", "ab", "abcdef"}), Lines{"ab  |   ab|abc"});
  EXPECT_EQ(fmt("(5x,a80)", {"STATION"}), Lines{"     " + std::string(73, ' ') + "STATION"});
  // Codes in either case, blanks between codes without meaning.
  EXPECT_EQ(fmt("( T5 , I3 , 2X , F6 . 2 , ' Ab c' )", {7, 1.5}), Lines{"      7    1.50 Ab c"});
}

// Expectations written by gfortran 12 (formatted WRITE, default rounding) for
// the same literal values and edit descriptors.
TEST(FortranFormat, NumericFieldsMatchGfortran) {
  // Rounding works on the exact binary value: 0.25 is a true tie and goes to the even 0.2, 0.15
  // lies just below its tie and gives 0.1, and 123.45 lies just above and gives 123.5. Width is
  // judged after rounding: 9999999.96 becomes 10000000.0, ten characters, and overflows F9.1. A
  // three-digit exponent drops the letter E, as in 0.1000+101. Under 1P, F prints ten times the
  // value (6.5 as 65.000), E moves the point and lowers the exponent, and G in its fixed range is
  // unaffected.
  const NumCase cases[] = {
    {"(f9.1)", 0.05, "      0.1"},
    {"(f9.1)", 0.15, "      0.1"},
    {"(f9.1)", 0.25, "      0.2"},
    {"(f9.1)", -0.25, "     -0.2"},
    {"(f9.1)", 1234567.25, "1234567.2"},
    {"(f9.1)", 9999999.94, "9999999.9"},
    {"(f9.1)", 9999999.96, "*********"},
    {"(f9.1)", -999999.9, "-999999.9"},
    {"(f9.1)", -9999999.9, "*********"},
    {"(f9.1)", 1e-99, "      0.0"},
    {"(f9.1)", 123.45, "    123.5"},
    {"(f9.1)", 0.0, "      0.0"},
    {"(f6.4)", 0.99500000476837158, "0.9950"},
    {"(f6.4)", 0.66670000553131104, "0.6667"},
    {"(f6.4)", 0.42919999361038208, "0.4292"},
    {"(f6.4)", 0.00195, "0.0019"},
    {"(f6.4)", -0.05, "-.0500"},
    {"(f6.4)", 1.0, "1.0000"},
    {"(f6.4)", 9.99995, "******"},
    {"(f6.4)", 10.0, "******"},
    {"(f10.6)", 2.987654321, "  2.987654"},
    {"(f10.6)", -0.123456789, " -0.123457"},
    {"(f10.6)", 0.0000005, "  0.000000"},
    {"(f10.6)", -0.0000004, " -0.000000"},
    {"(f10.6)", 999.9999995, "999.999999"},
    {"(f13.2)", 123456789.125, " 123456789.12"},
    {"(f13.2)", 1234567890.5, "1234567890.50"},
    {"(f13.2)", -12.345, "       -12.35"},
    {"(f13.2)", 0.005, "         0.01"},
    {"(f13.2)", 0.015, "         0.01"},
    {"(f13.2)", 1e10, "*************"},
    {"(f12.6)", 0.0123455, "    0.012346"},
    {"(f12.6)", -0.0123455, "   -0.012346"},
    {"(f12.6)", 12345.6789125, "12345.678912"},
    {"(f10.2)", -12.3456, "    -12.35"},
    {"(f10.2)", 100.0, "    100.00"},
    {"(f10.2)", -1234567.891, "**********"},
    {"(f10.2)", -123456.785, "-123456.79"},
    {"(f9.4)", 0.00005, "   0.0001"},
    {"(f9.4)", 0.99995, "   1.0000"},
    {"(f9.4)", -0.5, "  -0.5000"},
    {"(f9.2)", -0.347, "    -0.35"},
    {"(f9.2)", 0.005, "     0.01"},
    {"(f6.3)", 0.95, " 0.950"},
    {"(e11.4)", 1e-99, " 0.1000E-98"},
    {"(e11.4)", 1e-98, " 0.1000E-97"},
    {"(e11.4)", 3.14159, " 0.3142E+01"},
    {"(e11.4)", -0.000123456, "-0.1235E-03"},
    {"(e11.4)", 99995.0, " 0.1000E+06"},
    {"(e11.4)", 1e100, " 0.1000+101"},
    {"(e11.4)", -1e-100, "-0.1000E-99"},
    {"(e11.4)", 5e-310, " 0.5000-309"},
    {"(e12.5)", 1.0, " 0.10000E+01"},
    {"(e12.5)", -1.0, "-0.10000E+01"},
    {"(e12.5)", 0.5, " 0.50000E+00"},
    {"(g12.5)", 0.995, " 0.99500    "},
    {"(g12.5)", 1.0050251256281408, "  1.0050    "},
    {"(g12.5)", -2.5758293035489004, " -2.5758    "},
    {"(g12.5)", 12345.6, "  12346.    "},
    {"(g12.5)", 123456.0, " 0.12346E+06"},
    {"(g12.5)", 0.0999996, " 0.10000    "},
    {"(g12.5)", 0.0999994, " 0.99999E-01"},
    {"(g12.5)", 99999.4, "  99999.    "},
    {"(g12.5)", 99999.6, " 0.10000E+06"},
    {"(g12.5)", -0.35, "-0.35000    "},
    {"(g12.5)", -12345.6, " -12346.    "},
    {"(g12.5)", -123456.0, "-0.12346E+06"},
    {"(g12.5)", 1e-99, " 0.10000E-98"},
    {"(g12.5)", 1e10, " 0.10000E+11"},
    {"(g12.5)", 0.02, " 0.20000E-01"},
    {"(g12.5)", 50.000001, "  50.000    "},
    {"(g12.5)", 500.00001192092896, "  500.00    "},
    {"(g10.5)", 3.2345, "3.2345    "},
    // gfortran fills the whole G field with asterisks when its fixed-point
    // part overflows; the report keeps the four trailing blanks of that form
    // (as for -0.3 above).
    {"(g10.5)", -3.2345, "******    "},
    {"(g10.5)", 0.35, ".35000    "},
    {"(g10.5)", -0.03, "**********"},
    {"(g10.5)", 0.12345, ".12345    "},
    {"(g10.5)", 12.5, "12.500    "},
    {"(g10.5)", -1.25, "******    "},
    {"(g14.5)", 1e-99, "   0.10000E-98"},
    {"(g14.5)", 1e10, "   0.10000E+11"},
    {"(g14.5)", 1e50, "   0.10000E+51"},
    {"(g14.5)", 0.0, "    0.0000    "},
    {"(g14.5)", 123.456, "    123.46    "},
    {"(g14.5)", -0.5, "  -0.50000    "},
    {"(g14.5)", 9.99999e6, "   0.10000E+08"},
    {"(g15.3)", 0.1225, "      0.122    "},
    {"(g15.3)", 0.0001, "      0.100E-03"},
    {"(g15.3)", -0.0101, "     -0.101E-01"},
    {"(g15.3)", 999.5, "      0.100E+04"},
    {"(g15.3)", 1.0, "       1.00    "},
    {"(1p,g12.5)", 1e50, " 1.00000E+50"},
    {"(1p,g12.5)", 1e10, " 1.00000E+10"},
    {"(1p,g12.5)", 0.0, "  0.0000    "},
    {"(1p,g12.5)", -1e-99, "-1.00000E-99"},
    {"(1p,g12.5)", 0.02, " 2.00000E-02"},
    {"(1p,g12.5)", 123456.7, " 1.23457E+05"},
    {"(1p,g12.5)", -0.00123, "-1.23000E-03"},
    {"(1p,g12.5)", 1e-100, " 1.00000-100"},
    {"(1p,g12.5)", 12.5, "  12.500    "},
    {"(1p,e12.4)", 1e50, "  1.0000E+50"},
    {"(1p,e12.4)", -2.5, " -2.5000E+00"},
    {"(1p,e12.4)", 0.0, "  0.0000E+00"},
    {"(1p,g14.5)", 1e10, "   1.00000E+10"},
    {"(1p,g14.5)", 1e-99, "   1.00000E-99"},
    {"(1p,f10.3)", 6.5, "    65.000"},
    {"(1p,f10.3)", -0.04, "    -0.400"},
    {"(e9.2)", -1.0, "-0.10E+01"},
    {"(e9.2)", 1.0, " 0.10E+01"},
    {"(g8.2)", -1.0, "-1.0    "},
    {"(g8.2)", 0.1, "0.10    "},
    {"(g8.2)", -0.1, "-.10    "},
  };
  // The message names layout and value, since all rows fail on the same source line.
  for (const NumCase& c : cases)
    EXPECT_EQ(one(c.layout, c.value), c.expected) << c.layout << " of " << c.value;
}

// The G range limits 10^(k-1) * (1 - 0.5 * 10^-d) are compared in double
// precision as gfortran compares them: a value whose decimal form lies on a
// rounding tie takes the wider form even when its binary value lies just
// below the tie (0.999995 is 0.99999499999999996...). Expectations written
// by gfortran 12 for the same literals.
TEST(FortranFormat, GeneralRangeLimitsMatchGfortran) {
  // One value with its expected text under three layouts: five digits, three digits, and five
  // digits with the scale factor 1P.
  struct Case {
    double value;
    const char* g14_5;
    const char* g15_3;
    const char* p1g12_5;
  };
  // With d = 5 the limit below 1 is 0.999995. The first value reaches it, takes four decimals and
  // prints 1.0000; 0.99999499999999985 stays below it, keeps five decimals and prints 0.99999.
  // With d = 3 the limit is 0.9995, so both print 1.00.
  const Case cases[] = {
    {0.999995, "    1.0000    ", "       1.00    ", "  1.0000    "},
    {99.9995, "    100.00    ", "       100.    ", "  100.00    "},
    {9999.949999999999, "    10000.    ", "      0.100E+05", "  10000.    "},
    {0.99999499999999985, "   0.99999    ", "       1.00    ", " 0.99999    "},
    {99.999499999999983, "    99.999    ", "       100.    ", "  99.999    "},
    {0.09999949999999999, "   0.99999E-01", "      0.100    ", " 9.99995E-02"},
    {99999.49999999999, "    99999.    ", "      0.100E+06", "  99999.    "},
    {999.995, "    1000.0    ", "      0.100E+04", "  1000.0    "},
    {0.0999995, "   0.10000    ", "      0.100    ", " 0.10000    "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(one("(g14.5)", c.value), c.g14_5) << c.value;
    EXPECT_EQ(one("(g15.3)", c.value), c.g15_3) << c.value;
    // In the exponent form 1P shows one significant digit more: 0.09999949999999999 gives
    // 9.99995E-02 here but 0.99999E-01 under G14.5.
    EXPECT_EQ(one("(1p,g12.5)", c.value), c.p1g12_5) << c.value;
  }
}

TEST(FortranFormat, NonFiniteValuesMatchGfortran) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The long word is used where it fits and the short one otherwise: -Infinity needs nine columns,
  // so F8.3 falls back to -Inf, and F3.3 has no room even for that and fills with asterisks. A NaN
  // never shows a sign. The last row is a finite value: -99.0000 needs eight columns, two more
  // than F6.4 has.
  const NumCase cases[] = {
      {"(f10.3)", nan, "       NaN"},   {"(f10.3)", inf, "  Infinity"},
      {"(f10.3)", -inf, " -Infinity"}, {"(f8.3)", inf, "Infinity"},
      {"(f8.3)", -inf, "    -Inf"},     {"(f9.3)", -inf, "-Infinity"},
      {"(f7.3)", -inf, "   -Inf"},      {"(f4.3)", -inf, "-Inf"},
      {"(f3.3)", -inf, "***"},          {"(f3.3)", inf, "Inf"},
      {"(f2.1)", inf, "**"},            {"(f2.1)", nan, "**"},
      {"(f3.1)", nan, "NaN"},           {"(g12.5)", nan, "         NaN"},
      {"(g12.5)", -inf, "   -Infinity"}, {"(e12.5)", inf, "    Infinity"},
      {"(1p,g12.5)", -nan, "         NaN"}, {"(f6.4)", -99.0, "******"},
  };
  for (const NumCase& c : cases)
    EXPECT_EQ(one(c.layout, c.value), c.expected) << c.layout << " of " << c.value;
}

TEST(FortranFormat, IntegerAndNegativeZeroFields) {
  // The sign takes a column: -1234 fills I5 exactly, while -12345 overflows into asterisks just as
  // 123456 does.
  EXPECT_EQ(fmt("(i5,'|',i5,'|',i5,'|',i3)", {123456, -1234, -12345, 0}), Lines{"*****|-1234|*****|  0"});
  // The value is beyond 32 bits, so integer items must be held in a wider type.
  EXPECT_EQ(fmt("(i12)", {9000000000LL}), Lines{"  9000000000"});
  // An integer under G is written as Iw, as gfortran does.
  EXPECT_EQ(fmt("(g12.5)", {7}), Lines{"           7"});
  // Negative values that round to zero keep their sign.
  EXPECT_EQ(one("(f9.1)", -1e-99), "     -0.0");
  EXPECT_EQ(one("(f9.1)", -0.04), "     -0.0");
  // Zero prints in fixed form with four decimals. In the six columns in front of the blanks,
  // -0.0000 is one too long and loses its leading zero, while the unsigned zero below fits whole.
  EXPECT_EQ(one("(g10.5)", -0.0), "-.0000    ");
  EXPECT_EQ(one("(g10.5)", 0.0), "0.0000    ");
  // Without room for the leading zero it is dropped; with d = 0 the point ends.
  const NumCase cases[] = {
      {"(f5.2)", -0.5, "-0.50"}, {"(f4.2)", -0.5, "-.50"}, {"(f3.2)", 0.5, ".50"},
      {"(f4.2)", 0.5, "0.50"},   {"(f3.2)", -0.5, "***"},  {"(f6.0)", 2.5, "    2."},
      {"(f6.0)", 0.4, "    0."}, {"(e10.4)", -123.456, "-.1235E+03"},
      {"(e9.4)", -123.456, "*********"}, {"(e11.4)", 1e200, " 0.1000+201"},
      {"(1p,e12.5)", 1e-200, " 1.00000-200"}, {"(g12.2)", 0.125, "    0.12    "},
      {"(g12.2)", 0.135, "    0.14    "}, {"(g15.3)", 999.4, "       999.    "},
  };
  // Dropping the zero does not always suffice: -.50 still needs four columns and overflows F3.2,
  // and -.1235E+03 needs ten and overflows E9.4.
  for (const NumCase& c : cases)
    EXPECT_EQ(one(c.layout, c.value), c.expected) << c.layout << " of " << c.value;
}

// Record structure, tabs, skips and format reversion (gfortran's output for
// the same layouts and items).
TEST(FortranFormat, RecordsTabsAndReversion) {
  // The values are a vector because the cases differ in how many they pass, from none to thirteen.
  struct Case {
    const char* layout;
    std::vector<FmtArg> args;
    Lines expected;
  };
  // When values remain at the end of a layout, a new line starts and the layout resumes at its
  // last outer group, repeat count included, or at the beginning if it has none. So
  // ('a',2(i3,'b'),i2) with seven values prints the a once. Once the values run out, output goes
  // on through literal text and stops at the next data code or colon, which is why the last line
  // there is "  7b".
  const std::vector<Case> cases = {
      {"(i3,2x)", {1}, {"  1"}},
      {"(i3,2x,'|')", {1}, {"  1  |"}},
      {"(i3,t10)", {1}, {"  1"}},
      {"(i3,t10,'|')", {1}, {"  1      |"}},
      {"(t10,'abc',t2,'XY')", {}, {" XY      abc"}},
      {"(t5,'ab',t3,'c')", {}, {"  c ab"}},
      {"(t5,'ab',t1,2x,'c')", {}, {"  c ab"}},
      {"(a3,t2,a1)", {"abc", "Z"}, {"aZc"}},
      {"(i3,' end',i3,' tail')", {1}, {"  1 end"}},
      {"(i5)", {}, {""}},
      {"(2i3)", {1, 2, 3, 4, 5}, {"  1  2", "  3  4", "  5"}},
      {"('a',2(i3,'b'),i2)", {1, 2, 3, 4, 5, 6, 7}, {"a  1b  2b 3", "  4b  5b 6", "  7b"}},
      {"('a',2(i3,'b'),(i2,'c'))", {1, 2, 3, 4, 5, 6, 7}, {"a  1b  2b 3c", " 4c", " 5c", " 6c", " 7c"}},
      {"('a',3(i3,2('d',i1)))", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4},
       {"a  1d2d3  4d5d6  7d8d9", "  1d2d3  4d"}},
      {"(i3,/)", {1}, {"  1", ""}},
      {"(i3,//,i3)", {1, 2}, {"  1", "", "  2"}},
      {"(i3,//,i3)", {1}, {"  1", "", ""}},
      {"(3(i2,','))", {1, 2, 3, 4}, {" 1, 2, 3,", " 4,"}},
      {"(1p,g12.5,/,g12.5)", {1e50, 2e50, 3e50}, {" 1.00000E+50", " 2.00000E+50", " 3.00000E+50", ""}},
      {"(1p,g12.5,0p,f8.3)", {6.5, 6.5}, {"  6.5000       6.500"}},
      {"(1pg12.5,0pe12.5)", {1e50, 1e50}, {" 1.00000E+50 0.10000E+51"}},
      {"(a10,a)", {"abc", "def  "}, {"       abcdef  "}},
      {"(3(',',a4))", {"x", "y"}, {",   x,   y,"}},
      {"(2('-'))", {}, {"--"}},
      {"(5x,a8)", {"abcdefghijk"}, {"     abcdefgh"}},
      {"(g12.5,5(','g12.5))", {1.0, 2.0}, {"  1.0000    ,  2.0000    ,"}},
      {"('it''s',\"q\"\"q\")", {}, {"it's" "q\"q"}},
      {"(i3,:,' more')", {1}, {"  1"}},
      {"(t11,a3,t21,i4,t30,i4,t45,1p,g12.5,3x,g12.5)", {"CLT", 1950, 2000, 25.0},
       {"          CLT       1950     2000" + std::string(11, ' ') + "  25.000    "}},
  };
  // Tabs and skips only move the position: a trailing 2X or T10 adds no blanks, and moving back
  // overwrites just the characters written there, so abc becomes aZc. A scale factor stays in
  // force across lines and reversion until another one replaces it.
  for (const Case& c : cases)
    EXPECT_EQ(fortran_format(c.layout, c.args), c.expected) << c.layout;
}

TEST(FortranFormat, RejectsMalformedLayoutsAndMismatchedValues) {
  // In order: no parentheses, one unclosed, one too many, an unknown code, F without decimals, an
  // unclosed text, a zero repeat count, G with zero digits, a negative skip, and a column before
  // the first.
  const char* bad[] = {"i5", "(i5", "(i5))", "(q5)", "(f9)", "('abc)", "(0i3)", "(g10.0)", "(-1x)", "(t0)"};
  for (const char* layout : bad) EXPECT_THROW(fmt(layout, {1}), std::invalid_argument) << layout;
  // A real is not truncated to suit an integer field, although the reverse conversion below is
  // allowed.
  EXPECT_THROW(fmt("(i5)", {1.5}), std::invalid_argument);
  EXPECT_THROW(fmt("(f5.1)", {"text"}), std::invalid_argument);
  EXPECT_THROW(fmt("(a5)", {2.0}), std::invalid_argument);
  // A layout without data codes can never use up a value, so going back to its start for the rest
  // would not end; it has to be refused.
  EXPECT_THROW(fmt("('no data codes')", {1}), std::invalid_argument);
  // An integer is accepted where a real is expected.
  EXPECT_EQ(fmt("(f6.1)", {3}), Lines{"   3.0"});
}

// The result of fortran_format, which starts from the layout text on each call, is the reference
// for the layout object that is reused.
TEST(CompiledLayout, RendersLikeAFreshParseEveryTime) {
  // One compiled layout rendered again and again: nothing of one rendering
  // (the scale factor, the tab position, the reversion point, the values
  // used, a refused value) carries into the next.
  struct Case {
    const char* layout;
    std::vector<FmtArg> args;
    std::vector<FmtArg> refused;  // values the layout refuses (none given: not tried)
  };
  // Some refused lists start with values that are accepted: in {1, 2.5} the first I3 succeeds and
  // the second fails, so the exception comes in the middle of a rendering.
  const std::vector<Case> cases = {
      {"(1p,g12.5,/,g12.5)", {1e50, 2e50, 3e50}, {}},
      {"('a',2(i3,'b'),(i2,'c'))", {1, 2, 3, 4, 5, 6, 7}, {1, 2.5}},
      {"(1x,i15,2f15.1,2(g14.5,1x),0p,a10)", {1931, 120.0, 120.0, 0.0, 1e10, "Syst"}, {"text"}},
      {"(t11,i2,t21,i4,t30,i4,t45,1p,g12.5,3x,g12.5)", {1, 1890, 1930, 5200.0, 1e50}, {1, 2, 3.0}},
      {"(i3,:,' more')", {1}, {"text"}},
  };
  for (const Case& c : cases) {
    const CompiledLayout layout(c.layout);
    const Lines fresh = fortran_format(c.layout, c.args);
    EXPECT_EQ(layout.format(c.args), fresh) << c.layout;
    // Passing only the first value makes the rendering stop early, with codes left over that must
    // not affect the next call. This needs at least one value in each case.
    EXPECT_EQ(layout.format(std::span<const FmtArg>(c.args.data(), 1)),
              fortran_format(c.layout, std::span<const FmtArg>(c.args.data(), 1)))
        << c.layout;
    if (!c.refused.empty()) {
      EXPECT_THROW(layout.format(c.refused), std::invalid_argument) << c.layout;
    }
    // The same object has to work again after the exception and still give the first result.
    EXPECT_EQ(layout.format(c.args), fresh) << c.layout;
  }
  std::ostringstream out;
  const CompiledLayout two("(i2,/,'x',/)");
  // Each call ends its lines itself, so two calls simply follow one another in the stream. The
  // layout's final slash accounts for the empty line after x.
  two.write(out, {5});
  two.write(out, {6});
  EXPECT_EQ(out.str(), " 5\nx\n\n 6\nx\n\n");
}

// A malformed layout is reported on construction, before there are values to format.
TEST(CompiledLayout, RefusesMalformedLayoutsWhenCompiled) {
  for (const char* layout : {"i5", "(i5", "(i5))", "(q5)", "(f9)", "('abc)", "(0i3)", "(t0)"})
    EXPECT_THROW(CompiledLayout{layout}, std::invalid_argument) << layout;
  // This layout is valid in itself and compiles; only a call that passes a value to it is refused.
  const CompiledLayout text("('no data codes')");
  EXPECT_EQ(text.format({}), Lines{"no data codes"});
  EXPECT_THROW(text.format(std::vector<FmtArg>{1}), std::invalid_argument);
}

// The layout gives the three lines " 5", "x" and an empty one. Each gets its newline, the last
// included, so the text ends in two.
TEST(FortranFormat, WriteFmtEndsEveryLine) {
  std::ostringstream out;
  write_fmt(out, "(i2,/,'x',/)", {5});
  EXPECT_EQ(out.str(), " 5\nx\n\n");
}

}  // namespace
}  // namespace morvelan
