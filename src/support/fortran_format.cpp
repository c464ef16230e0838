// Field-code formatter (see fortran_format.h). Output follows the formatted
// WRITE of gfortran: digits come from the exact decimal expansion of the
// stored double (std::to_chars with a precision: round to nearest, ties to
// even, the digits of glibc's printf), the leading zero of a fraction is
// written only where the field has room, a negative value that rounds to
// zero keeps its minus sign, an exponent of three digits drops the letter E,
// and NaN/Inf/Infinity are right-aligned. Fields are written straight into
// the output text: no string per field or per line.
#include "support/fortran_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace morvelan {
namespace {

enum class Kind { Lit, Tab, TabLeft, TabRight, Skip, Slash, Colon, Scale, Group, I, F, E, D, G, A };

struct Node {
  Kind kind = Kind::Lit;
  int rep = 1;
  int w = -1;  // field width (-1: none given, A only)
  int d = -1;  // decimals / significant digits
  std::string text;
  std::vector<Node> kids;
  // A G field of up to kGeneralTable digits: 10^-d, the least value of the
  // fixed form 0.1 * (1 - 0.5 * 10^-d), and the limits 10^(s-1) * (1 - 0.5 *
  // 10^-d) for s = 1..d, computed once as fmt_g would compute them.
  std::vector<double> general;
};

constexpr int kGeneralTable = 24;

bool is_data(Kind k) {
  return k == Kind::I || k == Kind::F || k == Kind::E || k == Kind::D || k == Kind::G || k == Kind::A;
}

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

// The range limits of a G field of d significant digits (see Node::general).
std::vector<double> general_limits(int d) {
  const double r = 0.5;
  const double rexp = exact_pow10(-d);
  std::vector<double> g = {rexp, 0.1 - 0.1 * r * rexp};
  for (int s = 1; s <= d; ++s) g.push_back(exact_pow10(s - 1) * (1.0 - r * rexp));
  return g;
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

  int number() {
    if (!digit()) fail("number expected");
    long v = 0;
    while (digit()) {
      v = v * 10 + (s_[i_++] - '0');
      if (v > 100000) fail("number too large");
    }
    return static_cast<int>(v);
  }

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
              if (c != 'f' && n.d < 1) fail("at least one significant digit needed");
              if (c == 'g' && n.d <= kGeneralTable) n.general = general_limits(n.d);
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

  std::string_view layout_;
  std::string s_;
  std::size_t i_ = 0;
};

// --------------------------------------------------------------- execution

// Room for the digits of one number field: on the stack for the usual
// precisions, on the heap for the rare field of many decimals.
class DigitBuffer {
 public:
  char* get(std::size_t n) {
    size_ = n;
    if (n <= sizeof small_) return small_;
    big_.resize(n);
    return big_.data();
  }
  std::size_t size() const { return size_; }

 private:
  char small_[416];
  std::string big_;
  std::size_t size_ = 0;
};

// The digits of |x| (finite) as std::to_chars writes them with a precision:
// the exact binary value rounded to nearest, ties to even, the same digits
// as glibc's printf with %.*f / %.*e. Returns the end of the text.
char* to_chars_checked(char* first, char* last, double ax, std::chars_format form, int precision) {
  const std::to_chars_result r = std::to_chars(first, last, ax, form, precision);
  if (r.ec != std::errc()) throw std::logic_error("field-code formatter: digit buffer too small");
  return r.ptr;
}

// ---- exact digits without std::to_chars where 128-bit integers suffice
//
// A finite x >= 0 is m * 2^e2 with an integer m < 2^53. Its value times
// 10^p, rounded to the nearest integer with ties to even, is what the
// printf forms round to; for |p| <= 27 and results below 2^64 it is found
// exactly with 128-bit integer arithmetic (m * 5^p shifted, or m over
// 5^-p shifted), which is several times faster than the general digit
// generator. Every other case goes to std::to_chars.

using Uint128 = unsigned __int128;

constexpr int kMaxPow5 = 27;  // 5^27 < 2^63

constexpr std::array<std::uint64_t, kMaxPow5 + 1> kPow5 = [] {
  std::array<std::uint64_t, kMaxPow5 + 1> t{};
  t[0] = 1;
  for (int i = 1; i <= kMaxPow5; ++i) t[static_cast<std::size_t>(i)] = t[static_cast<std::size_t>(i - 1)] * 5;
  return t;
}();

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
  std::array<std::uint64_t, 20> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();

int bit_width(Uint128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  return hi != 0 ? 64 + std::bit_width(hi) : std::bit_width(static_cast<std::uint64_t>(v));
}

void binary_parts(double ax, std::uint64_t& m, int& e2) {
  const auto bits = std::bit_cast<std::uint64_t>(ax);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) {
    m = fraction;
    e2 = -1074;
  } else {
    m = fraction | (std::uint64_t{1} << 52);
    e2 = biased - 1075;
  }
}

// q / den rounded to nearest, ties to even, given q's integer part and
// the remainder r (twice r compared with den).
Uint128 round_quotient(Uint128 q, Uint128 r, Uint128 den) {
  const Uint128 r2 = r << 1;  // r < den <= 2^127
  if (r2 > den || (r2 == den && (q & 1) != 0)) ++q;
  return q;
}

// The integer nearest to m * 2^e2 * 10^p (ties to even), when the exact
// computation fits; nullopt otherwise.
std::optional<std::uint64_t> scaled_nearest(std::uint64_t m, int e2, int p) {
  Uint128 q = 0;
  if (p >= 0) {
    if (p > kMaxPow5) return std::nullopt;
    const Uint128 scaled = static_cast<Uint128>(m) * kPow5[static_cast<std::size_t>(p)];  // < 2^116
    const int s = e2 + p;
    if (s >= 0) {
      if (bit_width(scaled) + s > 64) return std::nullopt;
      return static_cast<std::uint64_t>(scaled << s);
    }
    const int k = -s;
    if (k >= 120) return std::uint64_t{0};  // scaled < 2^116 < half of 2^k
    const Uint128 unit = static_cast<Uint128>(1) << k;
    q = round_quotient(scaled >> k, scaled & (unit - 1), unit);
  } else {
    const int k = -p;
    if (k > kMaxPow5) return std::nullopt;
    const std::uint64_t pow5 = kPow5[static_cast<std::size_t>(k)];
    const int s = e2 - k;  // m * 2^s / 5^k
    Uint128 num = m, den = pow5;
    if (s >= 0) {
      if (std::bit_width(m) + s > 127) return std::nullopt;
      num <<= s;
    } else {
      if (std::bit_width(pow5) - s > 127) return std::nullopt;
      den <<= -s;
    }
    q = round_quotient(num / den, num % den, den);
  }
  if ((q >> 64) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(q);
}

// The digits of x >= 0 (finite) as printf's %.*f writes them with `prec`
// decimals, without the point, at buf (room for prec + 330); returns their
// end and sets int_digits to the count before the point.
char* fixed_digits(char* buf, std::size_t size, double ax, int prec, int& int_digits) {
  std::uint64_t m = 0;
  int e2 = 0;
  binary_parts(ax, m, e2);
  if (const std::optional<std::uint64_t> q = scaled_nearest(m, e2, prec)) {
    char digits[24];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, *q).ptr - digits);
    const int total = std::max(n, prec + 1);
    char* p = std::fill_n(buf, total - n, '0');
    p = std::copy_n(digits, n, p);
    int_digits = total - prec;
    return p;
  }
  char* end = to_chars_checked(buf, buf + size, ax, std::chars_format::fixed, prec);
  char* dot = std::find(buf, end, '.');
  int_digits = static_cast<int>(dot - buf);
  if (dot != end) {
    std::memmove(dot, dot + 1, static_cast<std::size_t>(end - dot - 1));
    --end;
  }
  return end;
}

// The sig significant digits of x > 0 (finite) as printf's %.*e writes
// them (without the point) at buf (room for sig + 16), and the decimal
// exponent e10 with x ~ d.ddd * 10^e10.
void scientific_digits(char* buf, std::size_t size, double ax, int sig, int& e10) {
  std::uint64_t m = 0;
  int e2 = 0;
  binary_parts(ax, m, e2);
  if (sig <= 17) {
    // floor(log10(2^(top bit))) is e10 or one less; a rounding that
    // carries into another digit moves it too: both corrected below.
    int guess = ((e2 + std::bit_width(m) - 1) * 78913) >> 18;
    for (int tries = 0; tries < 4; ++tries) {
      const std::optional<std::uint64_t> q = scaled_nearest(m, e2, sig - 1 - guess);
      if (!q) break;
      if (*q >= kPow10[static_cast<std::size_t>(sig)]) {
        ++guess;
      } else if (*q < kPow10[static_cast<std::size_t>(sig - 1)]) {
        --guess;
      } else {
        std::to_chars(buf, buf + size, *q);
        e10 = guess;
        return;
      }
    }
  }
  char* end = to_chars_checked(buf, buf + size, ax, std::chars_format::scientific, sig - 1);
  char* e = std::find(buf, end, 'e');
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, e10);
  if (sig > 1) std::memmove(buf + 1, buf + 2, static_cast<std::size_t>(sig - 1));  // drop the point
}

// Renders the lines of one layout at the end of `out`, each followed by
// '\n'. The line being written is the tail of `out` from line_start_; the
// column pos_ may lie beyond its end (after T or X), where blanks are
// written only when something follows.
class Writer {
 public:
  Writer(std::string_view layout, std::span<const FmtArg> args, std::string& out,
         std::vector<std::size_t>* line_ends)
      : layout_(layout), args_(args), out_(out), line_start_(out.size()), line_ends_(line_ends) {}

  void run(const std::vector<Node>& nodes, std::size_t reversion_from, bool reversion_has_data) {
    bool reached_end = exec(nodes, 0);
    if (reached_end && next_ < args_.size()) {
      // Format reversion: reuse the layout from its last top-level group.
      if (!reversion_has_data) bad_layout(layout_, "more values than the layout can take");
      while (reached_end && next_ < args_.size()) {
        end_line();
        reached_end = exec(nodes, reversion_from);
      }
    }
    end_line();
  }

 private:
  // Returns false when a data code (or a colon) is reached with no value left.
  bool exec(const std::vector<Node>& nodes, std::size_t from) {
    for (std::size_t j = from; j < nodes.size(); ++j) {
      const Node& n = nodes[j];
      for (int r = 0; r < n.rep; ++r) {
        switch (n.kind) {
          case Kind::Group:
            if (!exec(n.kids, 0)) return false;
            break;
          case Kind::Lit:
            put(n.text.data(), n.text.size());
            break;
          case Kind::Tab:
            pos_ = static_cast<std::size_t>(n.w - 1);
            break;
          case Kind::TabLeft:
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
            if (next_ >= args_.size()) return false;
            break;
          case Kind::Scale:
            scale_ = n.w;
            break;
          default:
            if (next_ >= args_.size()) return false;
            field(n, args_[next_++]);
            break;
        }
      }
    }
    return true;
  }

  void field(const Node& n, const FmtArg& a) {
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
        return fmt_e(iv ? static_cast<double>(*iv) : *dv, n.w, n.d, scale_, n.kind == Kind::E ? 'E' : 'D');
      case Kind::G:
        if (iv) return fmt_i(*iv, n.w);
        if (sv) return fmt_a(*sv, n.w);
        return fmt_g(*dv, n.w, n.d, scale_, n.general);
      case Kind::A:
        if (!sv) mismatch("A needs a text");
        return fmt_a(*sv, n.w);
      default:
        return;
    }
  }

  [[noreturn]] void mismatch(const char* why) const { bad_layout(layout_, why); }

  // ---- writing at the current column

  // Makes the line reach pos_ (blanks) and returns its length.
  std::size_t reach_pos() {
    std::size_t len = out_.size() - line_start_;
    if (pos_ > len) {
      out_.append(pos_ - len, ' ');
      len = pos_;
    }
    return len;
  }

  // n columns from the current one, which the caller then writes in full.
  char* slot(std::size_t n) {
    const std::size_t len = reach_pos();
    const std::size_t end = pos_ + n;
    if (end > len) out_.resize(line_start_ + end);
    char* p = out_.data() + line_start_ + pos_;
    pos_ = end;
    return p;
  }

  void put(const char* s, std::size_t n) { std::memcpy(slot(n), s, n); }
  void fill(char c, std::size_t n) { std::memset(slot(n), c, n); }

  static char* copy_to(char* q, const char* s, std::size_t n) {
    std::memcpy(q, s, n);
    return q + n;
  }
  static char* set_to(char* q, char c, std::size_t n) {
    std::memset(q, c, n);
    return q + n;
  }

  void end_line() {
    if (line_ends_) line_ends_->push_back(out_.size());
    out_.push_back('\n');
    line_start_ = out_.size();
    pos_ = 0;
  }

  // ---- number fields

  void stars(int w) { fill('*', static_cast<std::size_t>(std::max(w, 0))); }

  // The n characters of s right-aligned in w columns, or w asterisks when
  // they do not fit.
  void right(const char* s, std::size_t n, int w) {
    if (static_cast<long long>(n) > w) return stars(w);
    copy_to(set_to(slot(static_cast<std::size_t>(w)), ' ', static_cast<std::size_t>(w) - n), s, n);
  }

  // NaN and infinities, as gfortran writes them in any numeric field.
  void nonfinite(double x, int w) {
    const auto text = [&](std::string_view t) { right(t.data(), t.size(), w); };
    if (std::isnan(x)) return w < 3 ? stars(w) : text("NaN");
    if (x > 0) return w < 3 ? stars(w) : text(w < 8 ? "Inf" : "Infinity");
    return w < 4 ? stars(w) : text(w < 9 ? "-Inf" : "-Infinity");
  }

  void fmt_f(double x, int w, int d, int scale) {
    if (!std::isfinite(x)) return nonfinite(x, w);
    const bool neg = std::signbit(x);
    const double ax = std::fabs(x);
    const int prec = d + scale;
    if (prec < 0) return stars(w);
    // The digits of the rounded value; a scale factor then moves the point.
    char* buf = digits_.get(static_cast<std::size_t>(prec) + 330);
    int int_digits = 0;
    char* end = fixed_digits(buf, digits_.size(), ax, prec, int_digits);
    const int ndigits = static_cast<int>(end - buf);
    int point = int_digits + scale;
    int zeros = 0;  // zeros before the digits, all in the fraction
    if (point < 0) {
      zeros = -point;
      point = 0;
    }
    int ip = 0;  // integer part: digits [ip, point) without leading zeros
    while (ip < point && buf[ip] == '0') ++ip;
    const int ip_len = point - ip;
    const int fp_len = zeros + ndigits - point;
    const int sign = neg ? 1 : 0;
    const bool lead_zero = ip_len == 0 && (sign + 1 + fp_len + 1 <= w || d == 0);
    const long long len = sign + (lead_zero ? 1 : 0) + ip_len + 1 + fp_len;
    if (len > w) return stars(w);
    char* q = set_to(slot(static_cast<std::size_t>(w)), ' ', static_cast<std::size_t>(w - len));
    if (neg) *q++ = '-';
    if (lead_zero) *q++ = '0';
    q = copy_to(q, buf + ip, static_cast<std::size_t>(ip_len));
    *q++ = '.';
    q = set_to(q, '0', static_cast<std::size_t>(zeros));
    copy_to(q, buf + point, static_cast<std::size_t>(ndigits - point));
  }

  void fmt_e(double x, int w, int d, int scale, char letter) {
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
    // Digits of |x| rounded to sig significant digits, and the decimal
    // exponent e10 with |x| ~ d.ddd * 10^e10. Zero gives zeros and
    // e10 = -1, so that the form 0.ddd * 10^(e10+1) has exponent 0.
    char* buf = digits_.get(static_cast<std::size_t>(sig) + 16);
    int e10 = -1;
    if (ax == 0.0) {
      std::memset(buf, '0', static_cast<std::size_t>(sig));
    } else {
      scientific_digits(buf, digits_.size(), ax, sig, e10);
    }
    const int exponent = ax == 0.0 ? 0 : e10 + 1 - scale;
    char et[8];
    int et_len = 0;
    const int ae = std::abs(exponent);
    if (ae <= 99) {
      et[0] = letter;
      et[1] = exponent < 0 ? '-' : '+';
      et[2] = static_cast<char>('0' + ae / 10);
      et[3] = static_cast<char>('0' + ae % 10);
      et_len = 4;
    } else if (ae <= 999) {
      et[0] = exponent < 0 ? '-' : '+';
      et[1] = static_cast<char>('0' + ae / 100);
      et[2] = static_cast<char>('0' + ae / 10 % 10);
      et[3] = static_cast<char>('0' + ae % 10);
      et_len = 4;
    } else {
      return stars(w);
    }
    const int sign = neg ? 1 : 0;
    if (scale > 0) {
      const long long len = sign + sig + 1 + et_len;
      if (len > w) return stars(w);
      char* q = set_to(slot(static_cast<std::size_t>(w)), ' ', static_cast<std::size_t>(w - len));
      if (neg) *q++ = '-';
      q = copy_to(q, buf, static_cast<std::size_t>(scale));
      *q++ = '.';
      q = copy_to(q, buf + scale, static_cast<std::size_t>(sig - scale));
      copy_to(q, et, static_cast<std::size_t>(et_len));
    } else {
      const long long bare = sign + 1 + (-scale) + sig + et_len;
      const bool lead_zero = bare + 1 <= w;
      const long long len = bare + (lead_zero ? 1 : 0);
      if (len > w) return stars(w);
      char* q = set_to(slot(static_cast<std::size_t>(w)), ' ', static_cast<std::size_t>(w - len));
      if (neg) *q++ = '-';
      if (lead_zero) *q++ = '0';
      *q++ = '.';
      q = set_to(q, '0', static_cast<std::size_t>(-scale));
      q = copy_to(q, buf, static_cast<std::size_t>(sig));
      copy_to(q, et, static_cast<std::size_t>(et_len));
    }
  }

  void fmt_g(double x, int w, int d, int scale, const std::vector<double>& general) {
    if (!std::isfinite(x)) return nonfinite(x, w);
    // The fixed form is F(w-4) followed by four blanks; a field narrower
    // than those blanks cannot hold it.
    const auto fixed = [&](int decimals) {
      if (w < 4) return stars(w);
      fmt_f(x, w - 4, decimals, 0);
      fill(' ', 4);
    };
    if (x == 0.0) return fixed(d - 1);
    // The form is chosen the way gfortran chooses it: the range limits
    // 10^(k-1) * (1 - 0.5 * 10^-d) are computed in double precision and
    // compared with the stored value, so a value at a rounding tie of its
    // decimal form (0.999995, 99.9995 with d = 5) takes the wider form.
    const double m = std::fabs(x);
    const double r = 0.5;
    const std::vector<double> computed = general.empty() ? general_limits(d) : std::vector<double>();
    const std::vector<double>& g = general.empty() ? computed : general;
    const double rexp = g[0];
    if (m < g[1] || rexp * (m + r) >= 1.0) return fmt_e(x, w, d, scale, 'E');
    int k = 0;  // digits before the decimal point
    for (int s = 1; s <= d; ++s)
      if (m >= g[static_cast<std::size_t>(s) + 1]) k = s;
    fixed(d - k);
  }

  void fmt_i(long long v, int w) {
    char buf[24];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    right(buf, static_cast<std::size_t>(r.ptr - buf), w);
  }

  void fmt_a(const std::string& s, int w) {
    if (w < 0) return put(s.data(), s.size());
    const std::size_t uw = static_cast<std::size_t>(w);
    if (s.size() >= uw) return put(s.data(), uw);
    copy_to(set_to(slot(uw), ' ', uw - s.size()), s.data(), s.size());
  }

  std::string_view layout_;
  std::span<const FmtArg> args_;
  std::size_t next_ = 0;
  int scale_ = 0;
  std::string& out_;
  std::size_t line_start_;
  std::size_t pos_ = 0;
  std::vector<std::size_t>* line_ends_;
  DigitBuffer digits_;
};

}  // namespace

struct CompiledLayout::Tree {
  std::vector<Node> nodes;
  bool data = false;            // the layout has a data code
  std::size_t reversion = 0;    // where format reversion resumes: the last top-level group
  bool reversion_data = false;  // the nodes from there on have a data code
};

CompiledLayout::CompiledLayout(std::string_view layout) : layout_(layout) {
  auto tree = std::make_shared<Tree>();
  tree->nodes = Parser(layout_).parse();
  tree->data = has_data(tree->nodes);
  for (std::size_t j = 0; j < tree->nodes.size(); ++j)
    if (tree->nodes[j].kind == Kind::Group) tree->reversion = j;
  const std::vector<Node> tail(tree->nodes.begin() + static_cast<std::ptrdiff_t>(tree->reversion), tree->nodes.end());
  tree->reversion_data = has_data(tail);
  tree_ = std::move(tree);
}

void CompiledLayout::render(std::string& out, std::span<const FmtArg> args, std::vector<std::size_t>* line_ends) const {
  if (!args.empty() && !tree_->data) bad_layout(layout_, "values given to a layout without data codes");
  const std::size_t start = out.size();
  try {
    Writer(layout_, args, out, line_ends).run(tree_->nodes, tree_->reversion, tree_->reversion_data);
  } catch (...) {
    out.resize(start);
    throw;
  }
}

void CompiledLayout::append(std::string& out, std::span<const FmtArg> args) const { render(out, args, nullptr); }

void CompiledLayout::append(std::string& out, std::initializer_list<FmtArg> args) const {
  render(out, std::span<const FmtArg>(args.begin(), args.size()), nullptr);
}

std::vector<std::string> CompiledLayout::format(std::span<const FmtArg> args) const {
  std::string text;
  std::vector<std::size_t> ends;
  render(text, args, &ends);
  std::vector<std::string> lines;
  lines.reserve(ends.size());
  std::size_t begin = 0;
  for (std::size_t end : ends) {
    lines.emplace_back(text, begin, end - begin);
    begin = end + 1;
  }
  return lines;
}

void CompiledLayout::write(std::ostream& out, std::initializer_list<FmtArg> args) const {
  std::string text;
  append(text, args);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::vector<std::string> fortran_format(std::string_view layout, std::span<const FmtArg> args) {
  return CompiledLayout(layout).format(args);
}

void write_fmt(std::ostream& out, std::string_view layout, std::initializer_list<FmtArg> args) {
  CompiledLayout(layout).write(out, args);
}

void FormattedOutput::put(const CompiledLayout& layout, std::initializer_list<FmtArg> args) {
  layout.append(text_, args);
  if (text_.size() >= kBlockBytes) drain();
}

void FormattedOutput::put_line(std::string_view line) {
  text_.append(line);
  text_.push_back('\n');
  if (text_.size() >= kBlockBytes) drain();
}

void FormattedOutput::empty_lines(int k) {
  for (int i = 0; i < k; ++i) text_.push_back('\n');
}

void FormattedOutput::drain() {
  out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  text_.clear();
}

void FormattedOutput::finish() {
  drain();
  out_.flush();
}

}  // namespace morvelan
