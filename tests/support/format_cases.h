// Values and layouts on which the field-code formatter is compared with its
// former snprintf form (tests/support/fortran_format_compare_test.cpp and,
// in larger numbers, bench/format_check.cpp): every field code of the report
// and CSV layouts and many others, and values drawn where digit generation
// goes wrong: random bit patterns (subnormals, huge values, NaN and
// infinities among them), decimal-looking values and their neighbours,
// exact rounding ties of F and E fields, the edges of the G form's ranges,
// signed zeros and integers at their limits.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/fortran_format.h"
#include "support/printf_fortran_format.h"

namespace morvelan::format_cases {

// A layout and the kinds of its values, one letter each: d a double, n a
// double or an integer (F, E and D take both), g a double, an integer or a
// text (G takes all three), i an integer, a a text. More values than data
// codes make the layout revert.
struct LayoutCase {
  std::string layout;
  std::string kinds;
};

// One numeric field (F, E, D, G, with scale factors) in many widths, and the
// per-row layouts of the report and the CSV file.
inline std::vector<LayoutCase> layout_cases() {
  std::vector<LayoutCase> v;
  for (const char* f : {"(f9.1)", "(f6.4)", "(f13.2)", "(f15.1)", "(f10.2)", "(f12.6)", "(f10.6)", "(f9.2)",
                        "(f9.4)", "(f6.3)", "(f5.0)", "(f3.1)", "(f1.0)", "(f2.1)", "(f40.20)", "(f30.0)",
                        "(f60.30)", "(f8.8)", "(e11.4)", "(e15.8)", "(e9.1)", "(e12.5)", "(e30.17)", "(e8.4)",
                        "(e5.1)", "(d12.3)", "(d25.16)", "(1p,e12.4)", "(2p,e12.4)", "(-1p,e12.4)",
                        "(-3p,e14.5)", "(1p,f10.2)", "(-2p,f12.5)", "(3p,f12.2)", "(-8p,f12.2)", "(5p,e12.4)",
                        "(1p,d12.2)", "(0p,f9.3)", "(e120.100)", "(f200.120)", "(t30,f9.2)", "(t59,f9.4)",
                        "(t45,f12.6)"})
    v.push_back({f, "n"});
  for (const char* g : {"(g12.5)", "(g14.5)", "(g15.3)", "(g10.5)", "(g10.1)", "(g20.12)", "(g8.3)", "(g6.1)",
                        "(g30.17)", "(g4.1)", "(g5.2)", "(1p,g12.5)", "(1p,g14.5)", "(-2p,g13.4)", "(t53,g15.3)",
                        "(g40.25)"})
    v.push_back({g, "g"});
  v.push_back({"(t45,3f10.6)", "ddd"});
  v.push_back({"(f9.1)", "ddd"});
  v.push_back({"(g12.5,:,'|')", "gggg"});
  v.push_back({"('EMA-Q',1x,f6.4,3f13.2,2f13.2)", "dddddd"});
  v.push_back({"(1x,i15,f9.4,2(g14.5,1x),f10.2)", "idddd"});
  v.push_back({"(t11,i2,t21,i4,t30,i4,t45,1p,g12.5,3x,g12.5)", "iiidd"});
  v.push_back({"(t11,a3,t21,i4,t30,i4,t45,1p,g12.5,3x,g12.5)", "aiid"});
  v.push_back({"(g12.5,5(','g12.5))", "dddddd"});
  v.push_back({"(i12,5(',',g12.5))", "iddddd"});
  v.push_back({"(a12,3(',',g12.5),//)", "addd"});
  v.push_back({"(t32,' P-value obs:',i3,' (Q=',e11.4,')  p=',f6.4,a4)", "idda"});
  v.push_back({"(1x,i15,2f15.1,2(g14.5,1x),0p,a10)", "idddda"});
  v.push_back({"(t10,'Small-sample n',i5,' (exact obs.); ',a5,'; ',a4,' L-O',f10.1)", "iaad"});
  v.push_back({"(i3,tl2,f6.2,tr3,e10.3,t2,a3)", "idda"});
  v.push_back({"(i5,i3,i1)", "iii"});
  v.push_back({"(a,'|',a5,'|',a3)", "aaa"});
  return v;
}

// Random doubles of every kind, one draw per call.
class ValueSource {
 public:
  explicit ValueSource(std::uint64_t seed) : gen_(seed) {}

  double next() {
    switch (pick(13)) {
      case 12: return neighbour(power());
      case 0: return bits();
      case 1: return log_uniform(-12.0, 12.0);
      case 2: return log_uniform(-320.0, 308.0);
      case 3: return decimal_like();
      case 4: return neighbour(decimal_like());
      case 5: return tie();
      case 6: return neighbour(tie());
      case 7: return range_edge();
      case 8: return special();
      case 9: return integer_like();
      case 10: return log_uniform(-1.0, 7.0);  // flows and probabilities of a report
      default: return std::uniform_real_distribution<double>(-1.0, 1.0)(gen_);
    }
  }

  long long next_integer() {
    switch (pick(4)) {
      case 0: return static_cast<long long>(gen_());
      case 1: return std::uniform_int_distribution<long long>(-100000, 100000)(gen_);
      case 2: {
        const long long edges[] = {0, 1, -1, 9, 10, 99, 100, -99, 999999999, 2147483647, -2147483648LL,
                                   std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()};
        return edges[pick(sizeof edges / sizeof edges[0])];
      }
      default: return std::uniform_int_distribution<long long>(1000, 3000)(gen_);
    }
  }

  std::string next_text() {
    const char* texts[] = {"", "Syst", "HIST", "abcdefghijklmnopqrstuvwxyz", " ** ", "    ", "EMA", "1"};
    return texts[pick(sizeof texts / sizeof texts[0])];
  }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen_); }

 private:
  double bits() { return std::bit_cast<double>(static_cast<std::uint64_t>(gen_())); }

  double log_uniform(double lo, double hi) {
    const double x = std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(gen_));
    return pick(2) ? -x : x;
  }

  // A value as a data file or a computation's printed digits give it:
  // 1 to 17 significant digits read back.
  double decimal_like() {
    char buf[64];
    const int digits = static_cast<int>(pick(17)) + 1;
    std::snprintf(buf, sizeof buf, "%.*g", digits, log_uniform(-8.0, 10.0));
    return std::strtod(buf, nullptr);
  }

  // An exact tie of an F field of d decimals: an odd multiple of 2^-(d+1)
  // (times 10^d it ends in .5); of an E field: an odd integer over two.
  double tie() {
    if (pick(2)) {
      const int d = static_cast<int>(pick(10));
      const double j = static_cast<double>(2 * std::uniform_int_distribution<long long>(0, 1LL << 30)(gen_) + 1);
      const double x = std::ldexp(j, -(d + 1));
      return pick(2) ? -x : x;
    }
    const double j = static_cast<double>(2 * std::uniform_int_distribution<long long>(0, 1LL << 40)(gen_) + 1);
    return j / 2.0;
  }

  // Up to four representable values away.
  double neighbour(double x) {
    const int steps = static_cast<int>(pick(9)) - 4;
    for (int i = 0; i < std::abs(steps); ++i) x = std::nextafter(x, steps > 0 ? HUGE_VAL : -HUGE_VAL);
    return x;
  }

  // Where a G field changes its form: 10^(k-1) * (1 - 0.5 * 10^-d) and
  // 0.1 * (1 - 0.5 * 10^-d), and their neighbours.
  double range_edge() {
    const int d = static_cast<int>(pick(17)) + 1;
    const int k = static_cast<int>(pick(static_cast<std::size_t>(d) + 2));
    const double edge = (k == 0 ? 0.1 : std::pow(10.0, k - 1)) * (1.0 - 0.5 * std::pow(10.0, -d));
    const double x = neighbour(edge);
    return pick(2) ? -x : x;
  }

  // A power of ten or of two (where digit counts and the 64-bit range of
  // scaled values change).
  double power() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "1e%d", static_cast<int>(pick(61)) - 30);
    const double x = pick(2) ? std::strtod(buf, nullptr) : std::ldexp(1.0, static_cast<int>(pick(161)) - 80);
    return pick(2) ? -x : x;
  }

  double special() {
    const double v[] = {0.0,
                        -0.0,
                        std::numeric_limits<double>::denorm_min(),
                        -std::numeric_limits<double>::denorm_min(),
                        std::numeric_limits<double>::min(),
                        std::numeric_limits<double>::max(),
                        -std::numeric_limits<double>::max(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(),
                        -std::numeric_limits<double>::quiet_NaN(),
                        1e-99,
                        1e99,
                        1e10,
                        1e50,
                        0.5,
                        0.05,
                        0.25,
                        -0.25,
                        0.999995,
                        99.9995,
                        9.5,
                        0.95,
                        static_cast<double>(0.95f),
                        static_cast<double>(0.01f),
                        1e-5,
                        9999999.94,
                        -1e-300};
    return v[pick(sizeof v / sizeof v[0])];
  }

  double integer_like() {
    const double x = static_cast<double>(std::uniform_int_distribution<long long>(-(1LL << 53), 1LL << 53)(gen_));
    return pick(3) == 0 ? x : std::ldexp(x, static_cast<int>(pick(40)) - 20);
  }

  std::mt19937_64 gen_;
};

// Values for the kinds of a LayoutCase.
inline std::vector<FmtArg> draw_args(const std::string& kinds, ValueSource& src) {
  std::vector<FmtArg> args;
  for (char k : kinds) {
    const std::size_t r = src.pick(10);
    if (k == 'i' || ((k == 'n' || k == 'g') && r == 0))
      args.emplace_back(src.next_integer());
    else if (k == 'a' || (k == 'g' && r == 1))
      args.emplace_back(src.next_text());
    else
      args.emplace_back(src.next());
  }
  return args;
}

inline std::string describe(const std::vector<FmtArg>& args) {
  std::string s;
  for (const FmtArg& a : args) {
    char buf[80];
    if (const double* d = std::get_if<double>(&a.value))
      std::snprintf(buf, sizeof buf, " %.17g (0x%016llx)", *d,
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(*d)));
    else if (const long long* i = std::get_if<long long>(&a.value))
      std::snprintf(buf, sizeof buf, " %lld", *i);
    else
      std::snprintf(buf, sizeof buf, " '%s'", std::get<std::string>(a.value).c_str());
    s += buf;
  }
  return s;
}

// Empty when the library's formatter renders `args` as the snprintf form
// did (the same lines from format, the same lines ended by '\n' from
// append, or the same kind of refusal); otherwise what differs.
inline std::string compare(const std::string& layout, const CompiledLayout& compiled,
                           const std::vector<FmtArg>& args) {
  std::vector<std::string> before, after;
  std::string before_error, after_error, text;
  try {
    before = printf_reference::printf_fortran_format(layout, args);
  } catch (const std::exception& e) {
    before_error = e.what();
  }
  try {
    after = compiled.format(args);
    compiled.append(text, args);
  } catch (const std::exception& e) {
    after_error = e.what();
  }
  std::string joined;
  for (const std::string& l : before) joined += l + '\n';
  if (before == after && before_error == after_error && (after_error.empty() ? text == joined : text.empty()))
    return std::string();
  std::string why = layout + " of" + describe(args) + ":\n";
  for (const std::string& l : before) why += "  before [" + l + "]\n";
  for (const std::string& l : after) why += "  after  [" + l + "]\n";
  if (!before_error.empty() || !after_error.empty()) why += "  errors: [" + before_error + "] [" + after_error + "]\n";
  if (text != joined && after_error.empty()) why += "  append gave [" + text + "]\n";
  return why;
}

}  // namespace morvelan::format_cases
