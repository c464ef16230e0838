// The field-code formatter as it was before its fields were written with
// std::to_chars: every number field's digits come from snprintf (glibc's
// exact decimal expansion), each field and line is a std::string of its
// own. Kept only as the reference the library's formatter is compared
// with (tests/support/fortran_format_compare_test.cpp and
// bench/format_check.cpp); nothing in the program uses it.
#include "support/printf_fortran_format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace morvelan::printf_reference {
namespace {

// Turns a Fortran-style layout into a tree of nodes, then walks that tree to build lines of text
// from the arguments. Parser strips blanks and lowers case outside literals, and recurses on
// parentheses, so the whole layout is checked before a field is written. Writer keeps the next
// argument, the scale factor and the column as shared state, which nested groups and repeated
// passes continue from. A number that does not fit its width becomes stars, while layout errors
// and arguments of the wrong type throw std::invalid_argument through bad_layout.
enum class Kind { Lit, Tab, TabLeft, TabRight, Skip, Slash, Colon, Scale, Group, I, F, E, D, G, A };

// The meaning of w follows the kind: a field width, the column of T, the distance of TL, TR and X,
// or the signed factor of P. X puts its count in w and leaves rep at 1, so 5X is one move by five
// columns.
struct Node {
  Kind kind = Kind::Lit;
  int rep = 1;
  int w = -1;  // field width (-1: none given, A only)
  int d = -1;  // decimals / significant digits
  std::string text;
  std::vector<Node> kids;
};

bool is_data(Kind k) {
  return k == Kind::I || k == Kind::F || k == Kind::E || k == Kind::D || k == Kind::G || k == Kind::A;
}

// Looks into nested groups too. Writer::run relies on it: repeating a tail that takes no value
// would add lines without end.
bool has_data(const std::vector<Node>& nodes) {
  for (const Node& n : nodes) {
    if (is_data(n.kind)) return true;
    if (n.kind == Kind::Group && has_data(n.kids)) return true;
  }
  return false;
}

[[noreturn]] void bad_layout(std::string_view layout, const char* why) {
  throw std::invalid_argument(std::string("field layout ") + std::string(layout) + ": " + why);
}

// ---------------------------------------------------------------- parsing

class Parser {
 public:
  Parser(std::string_view layout) : layout_(layout) {
    // Blanks outside literals carry no meaning.
    char quote = 0;
    for (char c : layout) {
      if (quote) {
        s_ += c;
        if (c == quote) quote = 0;  // a doubled mark reopens at once
      } else if (c == '\'' || c == '"') {
        quote = c;
        s_ += c;
      } else if (c != ' ' && c != '\t') {
        s_ += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    if (quote) fail("unterminated text");
  }

  // The opening parenthesis is consumed here and its partner by parse_list, so i_ must then stand
  // at the end of s_.
  std::vector<Node> parse() {
    if (s_.empty() || s_[0] != '(') fail("must begin with '('");
    i_ = 1;
    std::vector<Node> nodes = parse_list();
    if (i_ != s_.size()) fail("text after the closing ')'");
    return nodes;
  }

 private:
  [[noreturn]] void fail(const char* why) const { bad_layout(layout_, why); }

  bool digit() const { return i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])); }

  // The limit is tested after each digit, so v stays far below overflow however long the digit
  // string is; 100000 itself is accepted.
  int number() {
    if (!digit()) fail("number expected");
    long v = 0;
    while (digit()) {
      v = v * 10 + (s_[i_++] - '0');
      if (v > 100000) fail("number too large");
    }
    return static_cast<int>(v);
  }

  // Called with i_ just past a '(' and returns with i_ just past the matching ')'. Commas are
  // skipped wherever an item may start, so they are optional: i5f8.2 gives two fields.
  std::vector<Node> parse_list() {
    std::vector<Node> nodes;
    for (;;) {
      while (i_ < s_.size() && s_[i_] == ',') ++i_;
      if (i_ >= s_.size()) fail("missing ')'");
      if (s_[i_] == ')') {
        ++i_;
        return nodes;
      }
      int sign = 1;
      bool signed_count = false;
      if (s_[i_] == '-' || s_[i_] == '+') {
        sign = s_[i_] == '-' ? -1 : 1;
        signed_count = true;
        ++i_;
      }
      // -1 stands for "no count given", which must stay distinct from a written 0: 0P is valid and
      // resets the scale, while a zero count before other codes is refused.
      int count = -1;
      if (digit()) count = number();
      if (signed_count && count < 0) fail("number expected after sign");
      if (i_ >= s_.size()) fail("missing ')'");
      char c = s_[i_++];
      Node n;
      if (signed_count && c != 'p') fail("sign allowed only before P");
      if (count == 0 && c != 'p') fail("repeat count of zero");
      switch (c) {
        case '(':
          n.kind = Kind::Group;
          n.rep = count < 0 ? 1 : count;
          n.kids = parse_list();
          break;
        case '\'':
        case '"': {
          n.kind = Kind::Lit;
          n.rep = count < 0 ? 1 : count;
          for (;;) {
            if (i_ >= s_.size()) fail("unterminated text");
            char t = s_[i_++];
            if (t == c) {
              // Two marks in a row stand for one mark of the text, so 'it''s' yields it's; a
              // single one ends the literal.
              if (i_ < s_.size() && s_[i_] == c) {
                n.text += c;
                ++i_;
              } else {
                break;
              }
            } else {
              n.text += t;
            }
          }
          break;
        }
        case 'p':
          if (count < 0) fail("P needs a scale factor");
          n.kind = Kind::Scale;
          // Here a negative w is a real value: -2P stores -2.
          n.w = sign * count;
          break;
        case 'x':
          n.kind = Kind::Skip;
          n.w = count < 0 ? 1 : count;
          break;
        case '/':
          n.kind = Kind::Slash;
          n.rep = count < 0 ? 1 : count;
          break;
        case ':':
          n.kind = Kind::Colon;
          break;
        case 't':
          if (count >= 0) fail("repeat count before T");
          n.kind = Kind::Tab;
          if (i_ < s_.size() && (s_[i_] == 'l' || s_[i_] == 'r')) {
            n.kind = s_[i_] == 'l' ? Kind::TabLeft : Kind::TabRight;
            ++i_;
          }
          n.w = number();
          // The writer subtracts 1 and converts to an unsigned position, so column 0 would wrap to
          // a huge one.
          if (n.kind == Kind::Tab && n.w < 1) fail("T column must be at least 1");
          break;
        case 'i':
        case 'f':
        case 'e':
        case 'd':
        case 'g':
        case 'a':
          n.kind = c == 'i' ? Kind::I : c == 'f' ? Kind::F : c == 'e' ? Kind::E
                 : c == 'd' ? Kind::D : c == 'g' ? Kind::G : Kind::A;
          n.rep = count < 0 ? 1 : count;
          if (c == 'a') {
            // Without digits w stays -1, which fmt_a takes as the full length of the text.
            if (digit()) n.w = number();
            if (n.w == 0) fail("A field of width 0");
          } else {
            n.w = number();
            if (c == 'i') {
              if (i_ < s_.size() && s_[i_] == '.') fail("Iw.m is not supported");
            } else {
              if (i_ >= s_.size() || s_[i_] != '.') fail("decimal count expected");
              ++i_;
              n.d = number();
              // F may have no decimals, but fmt_g passes d - 1 to fmt_f for a zero value, and with
              // d = 0 that precision would be negative.
              if (c != 'f' && n.d < 1) fail("at least one significant digit needed");
            }
            if (n.w < 1) fail("field width must be at least 1");
          }
          break;
        default:
          fail("unknown field code");
      }
      nodes.push_back(std::move(n));
    }
  }

  // The layout as given, kept for error messages; i_ indexes the normalized copy s_ instead.
  std::string_view layout_;
  std::string s_;
  std::size_t i_ = 0;
};

// ------------------------------------------------------------- number fields

std::string stars(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

// The length test comes first, so the unsigned subtraction below it cannot wrap.
std::string right(std::string s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// NaN and infinities, as gfortran writes them in any numeric field.
std::string nonfinite(double x, int w) {
  if (std::isnan(x)) return w < 3 ? stars(w) : right("NaN", w);
  // The long word is used once it fits: width 8 gives "Infinity" and width 7 a right-aligned
  // "Inf". The minus sign moves each limit up by one.
  if (x > 0) return w < 3 ? stars(w) : right(w < 8 ? "Inf" : "Infinity", w);
  return w < 4 ? stars(w) : right(w < 9 ? "-Inf" : "-Infinity", w);
}

// Decimal digits of |x| rounded to `sig` significant digits, and the decimal
// exponent e10 with |x| ~ d.ddd * 10^e10. Zero gives zeros and e10 = -1, so
// that the common form 0.ddd * 10^(e10+1) has exponent 0.
void sig_digits(double ax, int sig, std::string& digits, int& e10) {
  if (ax == 0.0) {
    digits.assign(static_cast<std::size_t>(sig), '0');
    e10 = -1;
    return;
  }
  char buf[512];
  // The e form has one digit before the point, hence sig - 1. A carry is already in the exponent:
  // 9.996 with sig = 3 prints 1.00e+01, giving digits 100 and e10 = 1.
  std::snprintf(buf, sizeof buf, "%.*e", sig - 1, ax);
  digits.clear();
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) digits += *p;
  e10 = std::atoi(p + 1);
}

// Prints x * 10^scale with d decimals by moving the point in the digit string, without
// multiplying. For x = 1.25, d = 1, scale = 1 the precision is 2, the digits are 125 and the point
// moves from 1 to 2, giving 12.5.
std::string fmt_f(double x, int w, int d, int scale) {
  if (!std::isfinite(x)) return nonfinite(x, w);
  // signbit also sees the sign of -0.0, and a negative value that rounds to zero keeps its minus:
  // -0.001 in F6.2 gives " -0.00".
  const bool neg = std::signbit(x);
  const double ax = std::fabs(x);
  const int prec = d + scale;
  if (prec < 0) return stars(w);
  // printf rounds the exact binary value; a scale factor moves the point.
  std::string buf(static_cast<std::size_t>(prec) + 330, '\0');
  int len = std::snprintf(buf.data(), buf.size(), "%.*f", prec, ax);
  buf.resize(static_cast<std::size_t>(len));
  std::string digits;
  int int_digits = 0;
  for (char c : buf) {
    if (c == '.') {
      int_digits = static_cast<int>(digits.size());
      continue;
    }
    digits += c;
  }
  // With precision 0 printf writes no point, so all digits belong to the integer part.
  if (buf.find('.') == std::string::npos) int_digits = static_cast<int>(digits.size());
  int point = int_digits + scale;
  // A negative scale can move the point left of the first digit. For 0.5 with d = 3 and scale = -2
  // the digits are 05 and the point is -1; one zero is inserted and the result is .005.
  if (point < 0) {
    digits.insert(0, static_cast<std::size_t>(-point), '0');
    point = 0;
  }
  std::string ip = digits.substr(0, static_cast<std::size_t>(point));
  std::string fp = digits.substr(static_cast<std::size_t>(point));
  std::size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? std::string() : ip.substr(nz);
  std::string body = ip + "." + fp;
  const std::string sign = neg ? "-" : "";
  if (ip.empty()) {
    // The zero before the point is dropped when there is no room: 0.5 is "0.5" in F3.1 and ".5" in
    // F2.1. With d = 0 it stays, since a lone point would have no digit.
    if (static_cast<int>(sign.size() + body.size()) + 1 <= w || d == 0) body = "0" + body;
  }
  return right(sign + body, w);
}

// Both forms take four characters, because a three-digit exponent drops the letter: E+05, but
// +123. An empty result tells fmt_e to write stars.
std::string exponent_text(int e, char letter) {
  char buf[16];
  int ae = std::abs(e);
  if (ae <= 99)
    std::snprintf(buf, sizeof buf, "%c%c%02d", letter, e < 0 ? '-' : '+', ae);
  else if (ae <= 999)
    std::snprintf(buf, sizeof buf, "%c%03d", e < 0 ? '-' : '+', ae);
  else
    return std::string();
  return buf;
}

// A positive scale puts that many digits before the point and keeps d + 1 in all; otherwise -scale
// zeros follow the point and d + scale digits remain. For 1234 with d = 3, scale 0 gives
// 0.123E+04, scale 1 gives 1.234E+03 and scale -1 gives 0.012E+05.
std::string fmt_e(double x, int w, int d, int scale, char letter) {
  if (!std::isfinite(x)) return nonfinite(x, w);
  const bool neg = std::signbit(x);
  const double ax = std::fabs(x);
  int sig;
  if (scale > 0 && scale < d + 2)
    sig = d + 1;
  else if (scale <= 0 && scale > -d)
    sig = d + scale;
  else
    return stars(w);
  std::string digits;
  int e10 = 0;
  sig_digits(ax, sig, digits, e10);
  // Zero needs its own case: e10 = -1 would otherwise give an exponent of -scale.
  const int exponent = ax == 0.0 ? 0 : e10 + 1 - scale;
  std::string et = exponent_text(exponent, letter);
  if (et.empty()) return stars(w);
  std::string body;
  bool optional_zero = false;
  if (scale > 0) {
    body = digits.substr(0, static_cast<std::size_t>(scale)) + "." +
           digits.substr(static_cast<std::size_t>(scale));
  } else {
    body.assign(1, '.');
    body.append(static_cast<std::size_t>(-scale), '0');
    body.append(digits);
    optional_zero = true;
  }
  std::string s = (neg ? "-" : "") + body + et;
  if (optional_zero && static_cast<int>(s.size()) + 1 <= w) s = (neg ? "-0" : "0") + body + et;
  return right(s, w);
}

// 10^n as the double nearest to it: the literals of the table are rounded
// to nearest by the compiler, as strtod rounds the text outside it.
double exact_pow10(int n) {
  static constexpr int kLow = -24, kHigh = 24;
  static constexpr double kPowers[kHigh - kLow + 1] = {
      1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15,
      1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5,
      1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5,
      1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24};
  if (n >= kLow && n <= kHigh) return kPowers[n - kLow];
  const std::string text = "1e" + std::to_string(n);
  return std::strtod(text.c_str(), nullptr);
}

std::string fmt_g(double x, int w, int d, int scale) {
  if (!std::isfinite(x)) return nonfinite(x, w);
  const std::string pad(4, ' ');
  // The four blanks take the place of the exponent, so values in both forms line up. Zero in G10.3
  // is "  0.00    ".
  if (x == 0.0) return fmt_f(x, w - 4, d - 1, 0) + pad;
  // The form is chosen the way gfortran chooses it: the range limits
  // 10^(k-1) * (1 - 0.5 * 10^-d) are computed in double precision and
  // compared with the stored value, so a value at a rounding tie of its
  // decimal form (0.999995, 99.9995 with d = 5) takes the wider form.
  const double m = std::fabs(x);
  const double r = 0.5;
  const double rexp = exact_pow10(-d);
  // The second test amounts to m >= 10^d - 0.5. With d = 3, values from about 0.09995 to just
  // under 999.5 keep the F form; the scale factor acts on the E form alone.
  if (m < 0.1 - 0.1 * r * rexp || rexp * (m + r) >= 1.0) return fmt_e(x, w, d, scale, 'E');
  int k = 0;  // digits before the decimal point
  // The last limit passed gives k. With d = 3, 9.996 passes the limit 9.995 for s = 2, so k = 2
  // and one decimal is left: 10.0, still three digits.
  for (int s = 1; s <= d; ++s)
    if (m >= exact_pow10(s - 1) * (1.0 - r * rexp)) k = s;
  return fmt_f(x, w - 4, d - k, 0) + pad;
}

std::string fmt_i(long long v, int w) { return right(std::to_string(v), w); }

// Unlike a number, a text that is too long is cut to its first w characters: ABCDE in A3 gives
// ABC.
std::string fmt_a(const std::string& s, int w) {
  if (w < 0) return s;
  if (static_cast<int>(s.size()) >= w) return s.substr(0, static_cast<std::size_t>(w));
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// --------------------------------------------------------------- execution

class Writer {
 public:
  Writer(std::string_view layout, std::span<const FmtArg> args) : layout_(layout), args_(args) {}

  std::vector<std::string> run(const std::vector<Node>& nodes) {
    bool reached_end = exec(nodes);
    if (reached_end && next_ < args_.size()) {
      // Format reversion: reuse the layout from its last top-level group.
      std::size_t from = 0;
      // Without a group, from stays 0 and the whole layout is repeated. The group node keeps its
      // repeat count, and whatever follows it is repeated too.
      for (std::size_t j = 0; j < nodes.size(); ++j)
        if (nodes[j].kind == Kind::Group) from = j;
      std::vector<Node> tail(nodes.begin() + static_cast<std::ptrdiff_t>(from), nodes.end());
      if (!has_data(tail)) bad_layout(layout_, "more values than the layout can take");
      while (reached_end && next_ < args_.size()) {
        end_line();
        reached_end = exec(tail);
      }
    }
    // The line in progress is stored even when empty, so the layout () gives one empty line.
    end_line();
    return std::move(lines_);
  }

 private:
  // Returns false when a data code (or a colon) is reached with no value left.
  bool exec(const std::vector<Node>& nodes) {
    for (const Node& n : nodes) {
      for (int r = 0; r < n.rep; ++r) {
        switch (n.kind) {
          case Kind::Group:
            // A false result passes up through all levels, so output stops inside the innermost
            // group.
            if (!exec(n.kids)) return false;
            break;
          case Kind::Lit:
            put(n.text);
            break;
          case Kind::Tab:
            pos_ = static_cast<std::size_t>(n.w - 1);
            break;
          case Kind::TabLeft:
            // Moving left stops at the first column instead of wrapping below zero.
            pos_ = pos_ > static_cast<std::size_t>(n.w) ? pos_ - static_cast<std::size_t>(n.w) : 0;
            break;
          case Kind::TabRight:
          case Kind::Skip:
            pos_ += static_cast<std::size_t>(n.w);
            break;
          case Kind::Slash:
            end_line();
            break;
          case Kind::Colon:
            // Stops before text that would follow the last value: with one value, 2(i3,',') ends
            // in a comma and 2(i3,:,',') does not.
            if (next_ >= args_.size()) return false;
            break;
          case Kind::Scale:
            // Stays in force for later number fields, across lines and repeated passes, until
            // another P.
            scale_ = n.w;
            break;
          default:
            if (next_ >= args_.size()) return false;
            put(field(n, args_[next_++]));
            break;
        }
      }
    }
    return true;
  }

  std::string field(const Node& n, const FmtArg& a) {
    const long long* iv = std::get_if<long long>(&a.value);
    const double* dv = std::get_if<double>(&a.value);
    const std::string* sv = std::get_if<std::string>(&a.value);
    switch (n.kind) {
      case Kind::I:
        if (!iv) mismatch("I needs an integer");
        return fmt_i(*iv, n.w);
      case Kind::F:
        if (sv) mismatch("F needs a number");
        return fmt_f(iv ? static_cast<double>(*iv) : *dv, n.w, n.d, scale_);
      case Kind::E:
      case Kind::D:
        if (sv) mismatch("E needs a number");
        return fmt_e(iv ? static_cast<double>(*iv) : *dv, n.w, n.d, scale_,
                     n.kind == Kind::E ? 'E' : 'D');
      case Kind::G:
        if (iv) return fmt_i(*iv, n.w);
        if (sv) return fmt_a(*sv, n.w);
        return fmt_g(*dv, n.w, n.d, scale_);
      case Kind::A:
        if (!sv) mismatch("A needs a text");
        return fmt_a(*sv, n.w);
      default:
        return std::string();
    }
  }

  [[noreturn]] void mismatch(const char* why) const { bad_layout(layout_, why); }

  void put(const std::string& s) {
    // Tabs and skips only move pos_; blanks are filled in here when text follows, so a move at the
    // end of a line leaves no trailing blanks. After a move to the left, characters are
    // overwritten: ABC, TL2, x gives AxC.
    if (pos_ > line_.size()) line_.resize(pos_, ' ');
    for (char c : s) {
      if (pos_ < line_.size())
        line_[pos_] = c;
      else
        line_ += c;
      ++pos_;
    }
  }

  void end_line() {
    lines_.push_back(std::move(line_));
    // A moved-from string has an unspecified value, so it is cleared before the next line uses it.
    line_.clear();
    pos_ = 0;
  }

  std::string_view layout_;
  std::span<const FmtArg> args_;
  std::size_t next_ = 0;
  int scale_ = 0;
  std::string line_;
  std::size_t pos_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> printf_fortran_format(std::string_view layout, std::span<const FmtArg> args) {
  std::vector<Node> nodes = Parser(layout).parse();
  // The opposite case is allowed: data codes without values simply end the output at the first
  // such code.
  if (!args.empty() && !has_data(nodes)) bad_layout(layout, "values given to a layout without data codes");
  return Writer(layout, args).run(nodes);
}

}  // namespace morvelan::printf_reference
