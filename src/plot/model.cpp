#include "plot/model.h"

#include "morvelan/option_texts.h"
#include "support/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace morvelan::plot {

// ---------------------------------------------------------------------------
// Normal quantile and the monotone interpolant

double axis_normal_quantile(double p) {
  if (std::isnan(p) || p < 0.0 || p > 1.0) return std::numeric_limits<double>::quiet_NaN();
  if (p == 0.0) return -std::numeric_limits<double>::infinity();
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  // P. J. Acklam, "An algorithm for computing the inverse normal cumulative
  // distribution function" (2003): rational approximations in the central
  // region and in the tails.
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01,  -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  constexpr double p_low = 0.02425;
  double x;
  if (p < p_low) {
    const double q = std::sqrt(-2.0 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  } else if (p <= 1.0 - p_low) {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  } else {
    const double q = std::sqrt(-2.0 * std::log1p(-p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  }
  // One Halley step on e = Phi(x) - p with Phi from erfc (Acklam's
  // refinement); in the upper half e is formed as (1 - p) - (1 - Phi(x)), so
  // that small 1 - p keep their digits.
  constexpr double kSqrt2 = 1.4142135623730950488;
  constexpr double kSqrt2Pi = 2.5066282746310005024;
  const double e = p <= 0.5 ? 0.5 * std::erfc(-x / kSqrt2) - p : (1.0 - p) - 0.5 * std::erfc(x / kSqrt2);
  const double u = e * kSqrt2Pi * std::exp(0.5 * x * x);
  return x - u / (1.0 + 0.5 * x * u);
}

// Builds the node slopes once, so that evaluation only looks up an interval. Throws
// std::invalid_argument for unequal lengths, fewer than two nodes or x values that do not strictly
// increase; the negated comparison also rejects a NaN in x. Callers must therefore sort and remove
// duplicates first.
MonotoneCubic::MonotoneCubic(std::vector<double> x, std::vector<double> y)
    : x_(std::move(x)), y_(std::move(y)) {
  const std::size_t n = x_.size();
  if (n != y_.size() || n < 2) throw std::invalid_argument("MonotoneCubic: need two or more nodes");
  for (std::size_t i = 1; i < n; ++i)
    if (!(x_[i] > x_[i - 1])) throw std::invalid_argument("MonotoneCubic: nodes must increase");
  // Secant slope of each interval. The strict increase checked above keeps the divisor from being
  // zero.
  std::vector<double> delta(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) delta[i] = (y_[i + 1] - y_[i]) / (x_[i + 1] - x_[i]);
  // Starting slopes: the end nodes take the slope of their only interval, inner nodes the mean of
  // both neighbours. Where the neighbours differ in sign or one is flat, the slope is zero, so a
  // local extreme of the data stays an extreme of the curve.
  m_.assign(n, 0.0);
  m_[0] = delta[0];
  m_[n - 1] = delta[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i)
    m_[i] = delta[i - 1] * delta[i] <= 0.0 ? 0.0 : 0.5 * (delta[i - 1] + delta[i]);
  // Fritsch-Carlson: zero slopes on flat pieces; scale (alpha, beta) back
  // into the circle of radius 3, which is sufficient for monotonicity.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (delta[i] == 0.0) {
      m_[i] = 0.0;
      m_[i + 1] = 0.0;
      continue;
    }
    // Slopes relative to the secant. For nodes (0,0), (1,1), (2,10) the secants are 1 and 9 and
    // the starting slopes 1, 5, 9. In the first interval al = 1, be = 5 and s = 26, so t = 0.588
    // and the slopes fall to 0.588 and 2.94. The second interval then reads the lowered 2.94;
    // lowering a shared slope again cannot push the earlier interval outside the circle.
    const double al = m_[i] / delta[i];
    const double be = m_[i + 1] / delta[i];
    if (al < 0.0) m_[i] = 0.0;
    if (be < 0.0) m_[i + 1] = 0.0;
    const double s = al * al + be * be;
    if (s > 9.0) {
      const double t = 3.0 / std::sqrt(s);
      m_[i] = t * al * delta[i];
      m_[i + 1] = t * be * delta[i];
    }
  }
}

// Cubic Hermite evaluation on the interval holding x. Outside the nodes the end values are held,
// not extrapolated.
double MonotoneCubic::operator()(double x) const {
  const std::size_t n = x_.size();
  if (x <= x_.front()) return y_.front();
  if (x >= x_.back()) return y_.back();
  // For x strictly between the end nodes this gives k from 0 to n - 2.
  const std::size_t k = static_cast<std::size_t>(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin()) - 1;
  // The limit matters for a NaN x, which passes both end tests and makes upper_bound return the
  // end; k is then n - 1, and without the limit k + 1 would read past the nodes. The result is
  // NaN.
  const std::size_t k1 = std::min(k + 1, n - 1);
  const double h = x_[k1] - x_[k];
  const double t = (x - x_[k]) / h;
  const double t2 = t * t, t3 = t2 * t;
  // The slopes are per unit of x, while t runs from 0 to 1, hence the factor h on both slope
  // terms.
  return (2 * t3 - 3 * t2 + 1) * y_[k] + (t3 - 2 * t2 + t) * h * m_[k] + (-2 * t3 + 3 * t2) * y_[k1] +
         (t3 - t2) * h * m_[k1];
}

// ---------------------------------------------------------------------------
// Axes

double ProbAxis::x_of_aep(double aep) const { return x_of_z(axis_normal_quantile(1.0 - aep)); }

// Needs q > 0, since the logarithm of zero or less has no place on the axis. Callers here test
// usable_flow first.
double LogAxis::y_of(double q) const { return y_of_log(std::log10(q)); }

// Estimates the width without a font, byte by byte, so a multi-byte UTF-8 character counts once
// per byte and comes out wide. "1,000" at size 9 gives (4 * 0.636 + 0.318) * 9 = 25.8 points.
double default_text_width(const std::string& text, double size, bool bold) {
  // DejaVu Sans advance widths (units of the em) of the characters of tick
  // labels; other characters take a generous average so that estimated
  // texts are never narrower than the drawn ones.
  double em = 0.0;
  for (const char ch : text) {
    if (ch >= '0' && ch <= '9')
      em += 0.636;
    else if (ch == '.' || ch == ',' || ch == ' ')
      em += 0.318;
    else if (ch == '-')
      em += 0.361;
    else
      em += 0.70;
  }
  return em * size * (bold ? 1.08 : 1.0);
}

namespace {

constexpr double kNoneAbove = 1e19;  // upper bounds at or above this are "none"
constexpr double kZeroBelow = 1e-50; // flows at or below this count as zero

// Gate for every flow that goes through a logarithm here: zero, negative, infinite, NaN and "none"
// values all fail it.
bool usable_flow(double q) { return std::isfinite(q) && q > kZeroBelow && q < kNoneAbove; }

// The largest 1-2-5 value not above q, and the smallest not below it.
double floor125(double q) {
  // The small offset keeps an exact power of ten in its own decade when log10 lands a hair below
  // the integer. For q = 730, e = 2 and m = 7.3, giving 500.
  const double e = std::floor(std::log10(q) + 1e-9);
  const double p = std::pow(10.0, e);
  const double m = q / p;
  return (m >= 5.0 - 1e-9 ? 5.0 : m >= 2.0 - 1e-9 ? 2.0 : 1.0) * p;
}
double ceil125(double q) {
  // The offset goes the other way here: q = 1000 gets e = 2 and m = 10, and the last case returns
  // 1000 again. For q = 730 the result is also 1000.
  const double e = std::floor(std::log10(q) - 1e-9);
  const double p = std::pow(10.0, e);
  const double m = q / p;
  return (m <= 1.0 + 1e-9 ? 1.0 : m <= 2.0 + 1e-9 ? 2.0 : m <= 5.0 + 1e-9 ? 5.0 : 10.0) * p;
}

// A text placed at an anchor, with the page box it covers (DejaVu Sans
// ascent 0.76 em, descent 0.24 em).
Text make_text(const TextMeasure& measure, std::string s, double x, double y, double size, Anchor anchor,
               bool bold = false, bool vertical = false) {
  // The anchor shifts the box, not the stored position: t.x and t.y stay the anchor point, and off
  // says how much of the width lies before it. Width is measured with the same size and weight the
  // text carries, so box and text agree.
  Text t;
  t.text = std::move(s);
  t.x = x;
  t.y = y;
  t.size = size;
  t.anchor = anchor;
  t.bold = bold;
  t.vertical = vertical;
  const double w = measure(t.text, size, bold);
  const double off = anchor == Anchor::start ? 0.0 : anchor == Anchor::middle ? w / 2 : w;
  if (!vertical) {
    t.box = Box{x - off, y - 0.76 * size, w, size};
  } else {
    // Rotated counter-clockwise: the baseline runs upward from (x, y).
    t.box = Box{x - 0.76 * size, y - w + off, size, w};
  }
  return t;
}

// Labels the positions in `order` (indices into pos/labels by priority)
// greedily, keeping only those that do not come within `gap` of one already
// kept.
std::vector<bool> thin_labels(const std::vector<Text>& candidates, const std::vector<std::size_t>& order,
                              double gap) {
  // Earlier entries of order win: a label is tested only against those already kept, so a dropped
  // label blocks nothing. Indices missing from order stay unlabelled.
  std::vector<bool> keep(candidates.size(), false);
  for (const std::size_t i : order) {
    bool free = true;
    for (std::size_t j = 0; j < candidates.size() && free; ++j)
      if (keep[j] && candidates[i].box.overlaps(candidates[j].box, gap)) free = false;
    keep[i] = free;
  }
  return keep;
}

// snprintf limits the result to the buffer, so a very large value is cut instead of overrunning
// it.
std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// The 1-2-5 ticks of a log axis with labels thinned to the space there is.
void log_ticks(const LogAxis& ax, double label_size, double x_label, const TextMeasure& measure,
               std::vector<Tick>& ticks, std::vector<Text>& labels) {
  // Relies on lmax > lmin, which flow_range ensures by spanning at least one decade; a zero span
  // would divide by zero. Over three decades the 452-point frequency panel has 150.7 points per
  // decade, so the 1 to 2 step takes 45 points against the 12.15 needed at label size 9, and all
  // 1-2-5 ticks are labelled.
  const double px_per_decade = std::abs(ax.y_top - ax.y_bottom) / (ax.lmax - ax.lmin);
  const double need = 1.35 * label_size;  // page distance between labelled ticks
  // Mantissas of the ticks: 1-2-5 where the 1->2 step (log 2) has room,
  // otherwise decades with unlabelled 2 and 5 ticks, and for very wide
  // ranges every k-th decade.
  const bool all125 = std::log10(2.0) * px_per_decade >= need;
  // Smallest spacing in decades that leaves room for a label; it stays 1 while a single decade is
  // tall enough.
  int every = 1;
  while (every * px_per_decade < need) ++every;
  const bool minor125 = std::log10(2.0) * px_per_decade >= 4.0;
  // The tolerance here and in the range test below keeps ticks that fall exactly on an axis end
  // despite rounding in the logarithms.
  const int e0 = static_cast<int>(std::floor(ax.lmin + 1e-9));
  const int e1 = static_cast<int>(std::ceil(ax.lmax - 1e-9));
  for (int e = e0; e <= e1; ++e) {
    for (const double m : {1.0, 2.0, 5.0}) {
      const double l = e + std::log10(m);
      if (l < ax.lmin - 1e-9 || l > ax.lmax + 1e-9) continue;
      const bool decade = m == 1.0;
      if (!decade && !minor125) continue;
      Tick t;
      t.pos = ax.y_of_log(l);
      t.value = m * std::pow(10.0, e);
      // Labelled decades are those whose exponent is a multiple of every, so they stay aligned
      // with 10^0 wherever the axis starts; the added term brings negative remainders into range.
      t.labelled = all125 || (decade && ((e % every) + every) % every == 0);
      t.major = t.labelled;
      ticks.push_back(t);
      // The baseline sits 0.3 of the label size below the tick, which centres the digits on it.
      if (t.labelled)
        labels.push_back(make_text(measure, flow_label(t.value), x_label, t.pos + 0.3 * label_size, label_size,
                                   Anchor::end));
    }
  }
}

// Year ticks: the smallest of 1, 2, 5, 10, 20, 25, 50, ... whose labels do
// not touch.
void year_ticks(const YearAxis& ax, double y_label, double label_size, const TextMeasure& measure,
                std::vector<Tick>& ticks, std::vector<Text>& labels) {
  // Needs y_max > y_min; build_model pads the year range by at least one year on each side.
  const double px_per_year = (ax.x1 - ax.x0) / (ax.y_max - ax.y_min);
  const double widest = std::max(measure(std::to_string(static_cast<long long>(std::floor(ax.y_min))), label_size, false),
                                  measure(std::to_string(static_cast<long long>(std::ceil(ax.y_max))), label_size, false));
  // Room per label: the wider of the two end years plus a gap of twice the label size. An axis of
  // 104 years over 612 points has 5.9 points per year. With default_text_width a four-digit year
  // at size 9 needs 22.9 + 18 = 40.9 points, so step 5 (29 points) fails and step 10 (59 points)
  // is taken.
  const double need = widest + 2.0 * label_size;
  static constexpr int steps[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000, 10000};
  int step = 10000;
  for (const int s : steps)
    if (s * px_per_year >= need) {
      step = s;
      break;
    }
  // First multiple of step inside the axis: from 1898 with step 10, ceil(189.8) * 10 = 1900.
  const int first = static_cast<int>(std::ceil(ax.y_min / step)) * step;
  for (int yr = first; yr <= ax.y_max; yr += step) {
    Tick t;
    t.pos = ax.x_of(yr);
    t.value = yr;
    t.labelled = true;
    t.major = true;
    ticks.push_back(t);
    labels.push_back(make_text(measure, std::to_string(yr), t.pos, y_label, label_size, Anchor::middle));
  }
}

// Running minimum and maximum of the usable flows. It starts inverted, so lo > hi means that
// nothing usable was added, and the first flow sets both ends.
struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double q) {
    if (!usable_flow(q)) return;
    lo = std::min(lo, q);
    hi = std::max(hi, q);
  }
  bool empty() const { return lo > hi; }
};

// log10 range of a flow axis holding the flows of `r`: widened to 1-2-5
// values and to at least one decade, at most twelve decades below the top.
std::pair<double, double> axis_range(const Range& r) {
  if (r.empty()) return {0.0, 1.0};
  double lo = floor125(r.lo), hi = ceil125(r.hi);
  if (hi <= lo) hi = ceil125(lo * 1.0001);
  while (std::log10(hi) - std::log10(lo) < 1.0 - 1e-9) {
    lo = floor125(lo * 0.999);
    if (std::log10(hi) - std::log10(lo) < 1.0 - 1e-9) hi = ceil125(hi * 1.001);
  }
  double llo = std::log10(lo), lhi = std::log10(hi);
  llo = std::max(llo, lhi - 12.0);
  return {llo, lhi};
}

// How far (a share of the decades of the data and the curve, at least
// kMinLimitRoom decades) the confidence limits may widen the frequency
// plot's flow axis; a limit beyond is marked at the edge instead.
constexpr double kLimitRoom = 0.25;
constexpr double kMinLimitRoom = 0.3;  // a factor of two

// The frequency plot's flows: the drawn observations, the curve and the
// thresholds in full, the limits as far as the room allows.
Range frequency_range(const Range& core, const Range& limits) {
  if (core.empty()) return limits;
  Range r = core;
  if (limits.empty()) return r;
  const double span = std::log10(core.hi) - std::log10(core.lo);
  const double room = std::max(kMinLimitRoom, kLimitRoom * span);
  r.lo = std::min(r.lo, std::max(limits.lo, core.lo / std::pow(10.0, room)));
  r.hi = std::max(r.hi, std::min(limits.hi, core.hi * std::pow(10.0, room)));
  return r;
}

// Vertical extent of a range of flows. Page y grows downward, so top is the smaller number, as
// std::clamp requires of its lower limit. A lower bound of zero or an upper bound of "none" runs
// to the frame edge and is flagged open, as is a bound beyond the axis.
Bar make_bar(double x, double lower, double upper, const LogAxis& ax, ObsKind kind) {
  Bar b;
  b.x = x;
  b.kind = kind;
  const double top = ax.y_top, bottom = ax.y_bottom;
  if (usable_flow(upper)) {
    b.y_top = std::clamp(ax.y_of(upper), top, bottom);
    b.open_top = ax.y_of(upper) < top;
  } else {
    b.y_top = top;
    b.open_top = true;
  }
  if (usable_flow(lower)) {
    b.y_bottom = std::clamp(ax.y_of(lower), top, bottom);
    b.open_bottom = ax.y_of(lower) > bottom;
  } else {
    b.y_bottom = bottom;
    b.open_bottom = true;
  }
  return b;
}

// Kinds normally drawn as a point. build_model still checks the bounds and draws such an
// observation as an interval when they differ.
bool exact(ObsKind k) { return k == ObsKind::systematic || k == ObsKind::historic || k == ObsKind::low_outlier; }

// Texts for cairo must be UTF-8 (bytes that are not become U+FFFD, a
// character cut at the end of a name is dropped), and a NUL would end a
// text early.
std::string as_utf8(std::string_view s) {
  std::string out = utf8_text(s);
  out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
  return out;
}

// Text of nothing but blanks gives an empty string, which build_model relies on to choose its
// default units and station name.
std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Page layout, points.
constexpr double kPageW = 720.0;
constexpr double kPageH = 1000.0;
constexpr double kLeft = 84.0;
constexpr double kRight = 696.0;
// The gap between the panels, 570 to 672, holds the frequency plot's tick labels at 585 and axis
// title at 604, then the record plot's heading at 662. These come from offsets in build_model, so
// moving a panel edge means checking them too.
constexpr double kFreqTop = 118.0;
constexpr double kFreqBottom = 570.0;
constexpr double kRecTop = 672.0;
constexpr double kRecBottom = 928.0;
constexpr double kTick = 9.0;   // tick label size
constexpr double kAxisTitle = 10.0;

}  // namespace

namespace {

std::string with_separators(long long v) {
  const std::string digits = std::to_string(v < 0 ? -v : v);
  std::string s = v < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s.push_back(',');
    s.push_back(digits[i]);
  }
  return s;
}

}  // namespace

std::string flow_label(double q) {
  if (!(q > 0.0) || !std::isfinite(q)) return "0";
  const double l = std::log10(q);
  // Beyond 10^8 (larger than any river's flood in cfs) and below 10^-3
  // the labels take the short exponent form, 5e8 or 2e-4.
  if (l >= 8.0 - 1e-9 || l < -3.0 - 1e-9) {
    const int e = static_cast<int>(std::floor(l + 1e-9));
    const long m = std::lround(q / std::pow(10.0, e));
    return std::to_string(m) + "e" + std::to_string(e);
  }
  if (l < -1e-9) {
    const int digits = static_cast<int>(std::ceil(-l - 1e-9));
    return fixed(q, digits);
  }
  return with_separators(std::llround(q));
}

std::string flow_text(double q) {
  if (!std::isfinite(q)) return "none";
  if (std::abs(q) >= 99.5 && std::abs(q) < 1e15) return with_separators(std::llround(q));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", q);
  return buf;
}

namespace {

// Page layout of the legend, points.
constexpr double kLegendLine = 14.0;
constexpr double kLegendSize = 9.0;
constexpr double kLegendPad = 7.0;
constexpr double kLegendInset = 8.0;   // from the frame of the plot area
constexpr double kLegendGap = 2.0;     // clearance kept from every drawn element
constexpr double kColumnGap = 18.0;

// Splits the segment a-b into pieces no longer than 4 points and adds the
// box of each, widened by `pad`.
void segment_boxes(Pt a, Pt b, double pad, std::vector<Box>& out) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  const int pieces = std::max(1, static_cast<int>(std::ceil(len / 4.0)));
  for (int k = 0; k < pieces; ++k) {
    const Pt p{a.x + (b.x - a.x) * k / pieces, a.y + (b.y - a.y) * k / pieces};
    const Pt q{a.x + (b.x - a.x) * (k + 1) / pieces, a.y + (b.y - a.y) * (k + 1) / pieces};
    out.push_back({std::min(p.x, q.x) - pad, std::min(p.y, q.y) - pad, std::abs(q.x - p.x) + 2 * pad,
                   std::abs(q.y - p.y) + 2 * pad});
  }
}

void polyline_boxes(const std::vector<Pt>& pts, double pad, std::vector<Box>& out) {
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) segment_boxes(pts[i], pts[i + 1], pad, out);
  if (pts.size() == 1) segment_boxes(pts[0], pts[0], pad, out);
}

Box widened(const Box& b, double d) { return {b.x - d, b.y - d, b.w + 2 * d, b.h + 2 * d}; }

// Which cells (one point square) of a plot area some drawn element covers,
// with sums over rectangles so that a box is tested in constant time.
class Occupancy {
 public:
  Occupancy(const Box& area, const std::vector<Box>& boxes) : area_(area) {
    nx_ = std::max(1, static_cast<int>(std::ceil(area.w)));
    ny_ = std::max(1, static_cast<int>(std::ceil(area.h)));
    std::vector<int> cell(static_cast<std::size_t>(nx_) * ny_, 0);
    for (const Box& b : boxes) {
      const auto [x0, x1] = cells(b.x - area.x, b.right() - area.x, nx_);
      const auto [y0, y1] = cells(b.y - area.y, b.bottom() - area.y, ny_);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) cell[static_cast<std::size_t>(y) * nx_ + x] = 1;
    }
    sum_.assign(static_cast<std::size_t>(nx_ + 1) * (ny_ + 1), 0);
    for (int y = 0; y < ny_; ++y)
      for (int x = 0; x < nx_; ++x)
        at(x + 1, y + 1) = cell[static_cast<std::size_t>(y) * nx_ + x] + at(x, y + 1) + at(x + 1, y) - at(x, y);
  }
  // Whether no covered cell meets the box (the part of it inside the area).
  bool free(const Box& b) const {
    const auto [x0, x1] = cells(b.x - area_.x, b.right() - area_.x, nx_);
    const auto [y0, y1] = cells(b.y - area_.y, b.bottom() - area_.y, ny_);
    if (x0 >= x1 || y0 >= y1) return true;
    return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) == 0;
  }

 private:
  // The cells [first, last) that the interval [a, b] of area coordinates meets.
  static std::pair<int, int> cells(double a, double b, int n) {
    const double lo = std::floor(a), hi = std::ceil(b);
    const int first = static_cast<int>(std::clamp(lo, 0.0, static_cast<double>(n)));
    int last = static_cast<int>(std::clamp(hi, 0.0, static_cast<double>(n)));
    if (last == first && hi > lo && first < n && lo >= 0.0) last = first + 1;
    return {first, last};
  }
  int& at(int x, int y) { return sum_[static_cast<std::size_t>(y) * (nx_ + 1) + x]; }
  int at(int x, int y) const { return sum_[static_cast<std::size_t>(y) * (nx_ + 1) + x]; }
  Box area_;
  int nx_ = 1, ny_ = 1;
  std::vector<int> sum_;
};

// One line of the legend: an item with its symbol, or a note.
struct LegendLine {
  std::optional<LegendItem> item;
  std::string text;
};

double line_width(const LegendLine& l, const TextMeasure& measure) {
  return (l.item ? 28.0 : 0.0) + measure(l.text, kLegendSize, false);
}

// The size of the legend box in `columns` columns (filled top to bottom).
std::pair<double, double> legend_size(const std::vector<LegendLine>& lines, int columns, const TextMeasure& measure) {
  const std::size_t per = (lines.size() + columns - 1) / std::max(columns, 1);
  double w = 0.0;
  for (std::size_t c = 0; c * per < lines.size(); ++c) {
    double cw = 0.0;
    for (std::size_t i = c * per; i < std::min(lines.size(), (c + 1) * per); ++i)
      cw = std::max(cw, line_width(lines[i], measure));
    w += cw + (c > 0 ? kColumnGap : 0.0);
  }
  return {w + 2 * kLegendPad, 2 * kLegendPad + kLegendLine * static_cast<double>(per)};
}

void lay_out_legend(PlotModel& m, const std::vector<LegendLine>& lines, double x, double y, int columns,
                    const TextMeasure& measure) {
  const std::size_t per = (lines.size() + columns - 1) / std::max(columns, 1);
  double cx = x + kLegendPad;
  for (std::size_t c = 0; c * per < lines.size(); ++c) {
    double cw = 0.0;
    for (std::size_t i = c * per; i < std::min(lines.size(), (c + 1) * per); ++i) {
      const LegendLine& l = lines[i];
      const double mid = y + kLegendPad + kLegendLine * static_cast<double>(i - c * per) + kLegendLine / 2;
      const double base = mid + 0.35 * kLegendSize;
      if (l.item) {
        LegendEntry e{*l.item, {cx + 11.0, mid}, {}};
        e.label = make_text(measure, l.text, cx + 28.0, base, kLegendSize, Anchor::start);
        m.legend.push_back(std::move(e));
      } else {
        m.legend_notes.push_back(make_text(measure, l.text, cx, base, kLegendSize, Anchor::start));
      }
      cw = std::max(cw, line_width(l, measure));
    }
    cx += cw + kColumnGap;
  }
  const auto [w, h] = legend_size(lines, columns, measure);
  m.legend_box = Box{x, y, w, h};
}

// The place of a w x h legend in the plot area clear of everything drawn:
// the corner with the most room around it, else the place along an edge
// with the most room; none when there is no such place.
std::optional<Pt> legend_place(const Box& area, const Occupancy& occ, double w, double h) {
  const double x0 = area.x + kLegendInset, x1 = area.right() - kLegendInset - w;
  const double y0 = area.y + kLegendInset, y1 = area.bottom() - kLegendInset - h;
  if (x1 < x0 || y1 < y0) return std::nullopt;
  // Room: the widest margin (0 to 20 points) the box keeps free.
  auto room = [&](Pt p) {
    const Box b{p.x, p.y, w, h};
    if (!occ.free(b)) return -1.0;
    double d = 0.0;
    while (d < 20.0 && occ.free(widened(b, d + 2.0))) d += 2.0;
    return d;
  };
  std::optional<Pt> best;
  double best_room = -1.0;
  auto consider = [&](Pt p) {
    const double r = room(p);
    if (r > best_room) {
      best_room = r;
      best = p;
    }
  };
  for (const Pt p : {Pt{x0, y0}, Pt{x1, y0}, Pt{x1, y1}, Pt{x0, y1}}) consider(p);
  if (best) return best;
  constexpr double step = 2.0;
  for (double x = x0; x <= x1; x += step) consider({x, y0});
  for (double x = x0; x <= x1; x += step) consider({x, y1});
  for (double y = y0; y <= y1; y += step) consider({x0, y});
  for (double y = y0; y <= y1; y += step) consider({x1, y});
  return best;
}

LegendItem legend_of(ObsKind k) {
  switch (k) {
    case ObsKind::systematic: return LegendItem::systematic;
    case ObsKind::historic: return LegendItem::historic;
    case ObsKind::low_outlier: return LegendItem::low_outlier;
    case ObsKind::censored: return LegendItem::censored;
    case ObsKind::interval: return LegendItem::interval;
  }
  return LegendItem::interval;
}

std::string aep_text(double aep) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", aep);  // 1 - pq: 0.002, not 0.00199997
  return buf;
}

std::string skew_text(const PlotData& d) {
  auto mse = [&] {
    if (!d.regional_skew_mse) return std::string();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", *d.regional_skew_mse);
    return ", MSE " + std::string(buf);
  };
  switch (d.skew_used) {
    case SkewUsed::station: return "Skew: station skew";
    case SkewUsed::weighted: {
      std::string s = "Skew: weighted";
      if (d.station_skew) s += ", station skew " + fixed(*d.station_skew, 3);
      if (d.regional_skew) s += ", regional skew " + fixed(*d.regional_skew, 3) + mse();
      return s;
    }
    case SkewUsed::regional: {
      std::string s = "Skew: regional skew";
      if (d.regional_skew) s += " " + fixed(*d.regional_skew, 3) + mse();
      if (d.station_skew) s += " (station skew " + fixed(*d.station_skew, 3) + ", not used)";
      return s;
    }
  }
  return {};
}

std::string low_outlier_text(LowOutlierTest t, int count) {
  const std::string found = count == 0 ? "no low outliers" : count == 1 ? "1 low outlier"
                                                                       : std::to_string(count) + " low outliers";
  std::string text(enum_text(t).legend);
  if (const std::size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, found);
  return text;
}

// A number to `digits` significant digits (%g).
std::string number_text(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// A two-sided level as a percentage: "90 %", "99.9 %".
std::string percent_text(double level) { return number_text(100.0 * level, 4) + " %"; }

// The deviate range of the probability axis.
constexpr double kMaxDeviate = 6.0;

bool within(const Box& area, double y) { return y >= area.y - 1e-9 && y <= area.bottom() + 1e-9; }

// An observation of the frequency plot, in flows.
struct FreqObs {
  double aep, lower, upper;
  ObsKind kind;
  bool bar;
};

}  // namespace

std::vector<Box> drawn_boxes(const Panel& p, double r, double gap, bool band) {
  std::vector<Box> out;
  const double mk = 1.4 * r + gap;  // the triangle reaches 1.35 r from its centre
  for (const Marker& m : p.markers) out.push_back({m.at.x - mk, m.at.y - mk, 2 * mk, 2 * mk});
  const double cap = std::max(0.7 * r, 0.5 * std::max(0.5, 0.4 * r)) + gap;
  for (const Bar& b : p.bars) out.push_back({b.x - cap, b.y_top - gap, 2 * cap, b.y_bottom - b.y_top + 2 * gap});
  for (const auto* segs : {&p.thresholds, &p.low_outlier})
    for (const Segment& s : *segs) segment_boxes(s.a, s.b, 0.7 + gap, out);
  polyline_boxes(p.curve, 0.9 + gap, out);
  if (band && !p.band.empty()) {
    // Upper edge then the lower edge backwards: the quadrilaterals between
    // neighbouring samples.
    const std::size_t n = p.band.size(), half = n / 2;
    for (std::size_t i = 0; i + 1 < half; ++i) {
      const Pt a = p.band[i], b = p.band[i + 1], c = p.band[n - 1 - i], d = p.band[n - 2 - i];
      const double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
      const double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
      out.push_back({x0 - gap - 0.3, y0 - gap - 0.3, x1 - x0 + 2 * gap + 0.6, y1 - y0 + 2 * gap + 0.6});
    }
  }
  for (const ClipMark& c : p.clipped) out.push_back({c.at.x - 4.0 - gap, c.at.y - 7.0 - gap, 8.0 + 2 * gap, 14.0 + 2 * gap});
  for (const Box& b : p.spans) out.push_back(widened(b, gap));
  for (const Box& b : p.shades) out.push_back(widened(b, gap));
  for (const Line& l : p.extra_lines) polyline_boxes(l.points, 0.5 * l.width + gap, out);
  for (const Text& t : p.extra_texts) out.push_back(widened(t.box, gap));
  return out;
}

namespace {

// The page under construction, drawn part by part in a fixed order: each
// part adds what it draws to the model and marks the legend items it shows.
// The order matters where a part looks at what is already drawn (the
// change point's label and the legend avoid it), so build_model calls the
// parts in the order of the page.
struct PageBuilder {
  PageBuilder(const PlotData& d, const TextMeasure& mea)
      : data(d), measure(mea), units(trim(d.units).empty() ? std::string("cfs") : as_utf8(trim(d.units))) {
    m.width = kPageW;
    m.height = kPageH;
  }

  const PlotData& data;
  const TextMeasure& measure;
  const std::string units;
  PlotModel m;
  bool has[static_cast<int>(LegendItem::change_year) + 1] = {};
  // The frequency plot's observations, the zero flows it leaves out, the
  // record by year, the distinct perception thresholds.
  std::vector<FreqObs> fobs;
  int zero_flows = 0;
  std::vector<PlotObs> years;
  std::vector<double> distinct;
  bool lo_threshold = false;
  // log10 flow ranges of the frequency and record plots.
  double llo = 0.0, lhi = 1.0, rlo = 0.0, rhi = 1.0;
  // Legend lines of the limits beyond the axis.
  std::vector<LegendLine> clip_lines;

  void mark(LegendItem it) { has[static_cast<int>(it)] = true; }

  static bool usable_request(const FreqRow& q) {
    return q.aep > 0.0 && q.aep < 1.0 && axis_normal_quantile(1.0 - q.aep) > -kMaxDeviate &&
           axis_normal_quantile(1.0 - q.aep) < kMaxDeviate && usable_flow(q.estimate);
  }

  // Title: the station, the fitted moments and the skew used, shrunk to
  // the page width.
  void title() {
    std::string station = as_utf8(trim(data.station));
    if (station.empty()) station = "(station without a name)";
    const double room = kRight - kLeft + 60.0;
    double size = 14.0;
    while (size > 8.0 && measure(station, size, true) > room) size -= 0.5;
    // A name too long even then is cut, and the cut is shown.
    if (measure(station, size, true) > room) {
      while (!station.empty() && measure(station + "...", size, true) > room) {
        while (!station.empty() && (static_cast<unsigned char>(station.back()) & 0xC0) == 0x80) station.pop_back();
        if (!station.empty()) station.pop_back();
      }
      station += "...";
    }
    m.title.push_back(make_text(measure, station, kPageW / 2, 30.0, size, Anchor::middle, true));
    const std::string moments = "Log-Pearson Type III by EMA, log10 moments: mean " + fixed(data.mean, 4) +
                                ", standard deviation " + fixed(data.sd, 4) + ", skew " + fixed(data.skew, 3);
    const std::string skew = skew_text(data);
    for (const auto& [text, y] : {std::pair{moments, 48.0}, std::pair{skew, 62.0}}) {
      double msize = 10.0;
      while (msize > 6.0 && measure(text, msize, false) > kRight - kLeft + 60.0) msize -= 0.5;
      m.title.push_back(make_text(measure, text, kPageW / 2, y, msize, Anchor::middle));
    }
  }

  // What each panel shows. The frequency plot: observations with a plotting
  // position (peaks, low outliers, ranges with both bounds); censored years
  // and open ranges are left to the record plot and counted.
  void gather_observations() {
    for (const PlotPoint& p : data.sorted) {
      if (!(p.aep > 0.0 && p.aep < 1.0)) continue;
      if (exact(p.kind) && (p.upper == p.flow || !std::isfinite(p.upper))) {
        if (!usable_flow(p.flow)) {
          ++zero_flows;
          continue;
        }
        fobs.push_back({p.aep, p.flow, p.flow, p.kind, false});
      } else if (p.kind == ObsKind::censored) {
        ++m.censored_left_out;
      } else if (!usable_flow(p.flow) || !usable_flow(p.upper)) {
        ++m.open_left_out;
      } else {
        fobs.push_back({p.aep, p.flow, p.upper, ObsKind::interval, true});
      }
    }
    years = data.years;
    std::stable_sort(years.begin(), years.end(), [](const PlotObs& a, const PlotObs& b) { return a.year < b.year; });
    // Perception thresholds: every distinct value (frequency plot), and the
    // runs of consecutive years that share them (record plot).
    for (const PlotObs& o : years)
      for (const double q : {o.threshold_lower, o.threshold_upper})
        if (usable_flow(q) && std::find(distinct.begin(), distinct.end(), q) == distinct.end()) distinct.push_back(q);
    lo_threshold = usable_flow(data.low_outlier_threshold);
  }

  // The flow ranges of both plots.
  void flow_ranges() {
    Range core, limits, record;
    for (const FreqObs& o : fobs) {
      core.add(o.lower);
      core.add(o.upper);
    }
    for (const FreqRow& q : data.requested) {
      if (!usable_request(q)) continue;
      core.add(q.estimate);
      limits.add(q.ci_low);
      limits.add(q.ci_high);
    }
    for (const FreqRow& row : data.rows) {
      if (!(row.aep > 0.0 && row.aep < 1.0) || !usable_flow(row.estimate)) continue;
      core.add(row.estimate);
      if (usable_flow(row.ci_low) && usable_flow(row.ci_high)) {
        limits.add(row.ci_low);
        limits.add(row.ci_high);
      }
    }
    for (const double q : distinct) {
      core.add(q);
      record.add(q);
    }
    if (lo_threshold) {
      core.add(data.low_outlier_threshold);
      record.add(data.low_outlier_threshold);
    }
    for (const PlotObs& o : years) {
      record.add(o.lower);
      record.add(o.upper);
    }
    std::tie(llo, lhi) = axis_range(frequency_range(core, limits));
    std::tie(rlo, rhi) = record.empty() ? std::pair{llo, lhi} : axis_range(record);
  }

  // The frequency plot's area, its flow axis and its probability axis (the
  // ticks, the observations and the requested rows with some room).
  void frequency_axes() {
    Panel& f = m.freq;
    f.area = Box{kLeft, kFreqTop, kRight - kLeft, kFreqBottom - kFreqTop};
    m.freq_y = LogAxis{llo, lhi, f.area.bottom(), f.area.y};

    double z_lo = axis_normal_quantile(1.0 - kProbTicks.front().aep) - 0.25;
    double z_hi = axis_normal_quantile(1.0 - kProbTicks.back().aep) + 0.25;
    for (const FreqObs& o : fobs) {
      const double z = axis_normal_quantile(1.0 - o.aep);
      z_lo = std::min(z_lo, z - 0.1);
      z_hi = std::max(z_hi, z + 0.1);
    }
    for (const FreqRow& q : data.requested) {
      if (!usable_request(q)) continue;
      const double z = axis_normal_quantile(1.0 - q.aep);
      z_lo = std::min(z_lo, z - 0.2);
      z_hi = std::max(z_hi, z + 0.2);
    }
    z_lo = std::max(z_lo, -kMaxDeviate);
    z_hi = std::min(z_hi, kMaxDeviate);
    m.prob = ProbAxis{z_lo, z_hi, f.area.x, f.area.right()};
  }

  // Probability ticks; labels by priority where they do not collide.
  void probability_ticks() {
    Panel& f = m.freq;
    static constexpr std::size_t priority[] = {5, 10, 7, 1, 12, 3, 6, 9, 4, 8, 11, 2, 0};
    std::vector<ProbTick> ticks(kProbTicks.begin(), kProbTicks.end());
    std::vector<std::size_t> order(std::begin(priority), std::end(priority));
    // With requested rows, those of the further ticks that lie inside the
    // axis, after the fixed ones.
    for (const ProbTick& pt : kFarProbTicks) {
      if (data.requested.empty()) break;
      const double z = axis_normal_quantile(1.0 - pt.aep);
      if (z <= m.prob.z_min || z >= m.prob.z_max) continue;
      order.push_back(ticks.size());
      ticks.push_back(pt);
    }
    std::vector<Text> bottom, top;
    for (const ProbTick& pt : ticks) {
      Tick t;
      t.pos = m.prob.x_of_aep(pt.aep);
      t.value = pt.aep;
      t.major = true;
      f.x_ticks.push_back(t);
      bottom.push_back(make_text(measure, pt.label, t.pos, f.area.bottom() + 6.0 + kTick, kTick, Anchor::middle));
      top.push_back(make_text(measure, pt.return_period, t.pos, f.area.y - 7.0, kTick, Anchor::middle));
    }
    const auto kb = thin_labels(bottom, order, 4.0);
    const auto kt = thin_labels(top, order, 4.0);
    f.top_ticks = f.x_ticks;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      f.x_ticks[i].labelled = kb[i];
      f.top_ticks[i].labelled = kt[i];
      f.top_ticks[i].major = false;
      if (kb[i]) f.x_labels.push_back(bottom[i]);
      if (kt[i]) f.top_labels.push_back(top[i]);
    }
  }

  // The frequency plot's flow ticks and axis titles.
  void frequency_titles() {
    Panel& f = m.freq;
    log_ticks(m.freq_y, kTick, f.area.x - 5.0, measure, f.y_ticks, f.y_labels);
    f.titles.push_back(make_text(measure, "Annual exceedance probability", f.area.x + f.area.w / 2,
                                 f.area.bottom() + 34.0, kAxisTitle, Anchor::middle));
    f.titles.push_back(make_text(measure, "Return period, in years", f.area.x + f.area.w / 2, f.area.y - 24.0,
                                 kAxisTitle, Anchor::middle));
    f.titles.push_back(make_text(measure, "Annual peak discharge, in " + units, f.area.x - 62.0,
                                 f.area.y + f.area.h / 2, kAxisTitle, Anchor::middle, false, true));
  }

  // Fitted curve and band: monotone cubic in (normal deviate, log10 Q);
  // limits beyond the flow axis marked at its edge.
  void curve_and_band() {
    Panel& f = m.freq;
    struct Node {
      double aep, z, est, lo, hi;
      bool ci;
    };
    std::vector<Node> nodes;
    for (const FreqRow& r : data.rows) {
      if (!(r.aep > 0.0 && r.aep < 1.0) || !usable_flow(r.estimate)) continue;
      const bool ci = usable_flow(r.ci_low) && usable_flow(r.ci_high);
      nodes.push_back({r.aep, axis_normal_quantile(1.0 - r.aep), std::log10(r.estimate), ci ? std::log10(r.ci_low) : 0.0,
                       ci ? std::log10(r.ci_high) : 0.0, ci});
    }
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.z < b.z; });
    nodes.erase(std::unique(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.z == b.z; }),
                nodes.end());
    constexpr int kSteps = 24;  // samples per interval between quantiles
    auto sample = [&](const std::vector<double>& zs, const std::vector<double>& ls, std::vector<Pt>& out) {
      const MonotoneCubic c(zs, ls);
      for (std::size_t i = 0; i + 1 < zs.size(); ++i)
        for (int k = 0; k < kSteps; ++k) {
          const double z = zs[i] + (zs[i + 1] - zs[i]) * k / kSteps;
          out.push_back({m.prob.x_of_z(z), m.freq_y.y_of_log(c(z))});
        }
      out.push_back({m.prob.x_of_z(zs.back()), m.freq_y.y_of_log(ls.back())});
    };
    if (nodes.size() >= 2) {
      std::vector<double> zs, es;
      for (const Node& n : nodes) {
        zs.push_back(n.z);
        es.push_back(n.est);
      }
      sample(zs, es, f.curve);
    }
    std::vector<double> zc, lo, hi;
    for (const Node& n : nodes)
      if (n.ci) {
        zc.push_back(n.z);
        lo.push_back(n.lo);
        hi.push_back(n.hi);
      }
    if (zc.size() >= 2) {
      std::vector<Pt> upper, lower;
      sample(zc, hi, upper);
      sample(zc, lo, lower);
      f.band = upper;
      f.band.insert(f.band.end(), lower.rbegin(), lower.rend());
    }
    // Limits beyond the axis: a mark at the edge, the value in the legend.
    for (const Node& n : nodes) {
      if (!n.ci) continue;
      const double x = m.prob.x_of_z(n.z);
      if (n.hi > lhi + 1e-12) {
        f.clipped.push_back({{x, f.area.y}, true, n.aep, std::pow(10.0, n.hi)});
        clip_lines.push_back({LegendItem::limit_above, "Upper limit off the scale, AEP " + aep_text(n.aep) + ": " +
                                                            flow_text(std::pow(10.0, n.hi)) + " " + units});
        mark(LegendItem::limit_above);
      }
      if (n.lo < llo - 1e-12) {
        f.clipped.push_back({{x, f.area.bottom()}, false, n.aep, std::pow(10.0, n.lo)});
        clip_lines.push_back({LegendItem::limit_below, "Lower limit off the scale, AEP " + aep_text(n.aep) + ": " +
                                                            flow_text(std::pow(10.0, n.lo)) + " " + units});
        mark(LegendItem::limit_below);
      }
    }
    if (!f.curve.empty()) mark(LegendItem::curve);
    if (!f.band.empty()) mark(LegendItem::band);
  }

  // Observations at their plotting positions.
  void frequency_points() {
    Panel& f = m.freq;
    const std::size_t npts = fobs.size();
    m.marker_radius = npts <= 100 ? 3.5 : std::max(1.2, 3.5 * std::sqrt(std::sqrt(100.0 / npts)));
    m.marker_alpha = npts <= 300 ? 1.0 : std::max(0.3, std::sqrt(300.0 / npts));
    for (const FreqObs& o : fobs) {
      const double x = m.prob.x_of_aep(o.aep);
      if (!o.bar) {
        f.markers.push_back({{x, m.freq_y.y_of(o.lower)}, o.kind});
      } else {
        f.bars.push_back(make_bar(x, o.lower, o.upper, m.freq_y, o.kind));
      }
      mark(legend_of(o.kind));
    }
  }

  // Requested rows: the estimate as an open diamond on the bar of its
  // limits (capped where the limit lies inside the axis; a limit beyond it
  // marked at the edge with its value in the legend, as the band's are).
  void requested_rows() {
    Panel& f = m.freq;
    for (const FreqRow& q : data.requested) {
      if (!usable_request(q)) continue;
      const double x = m.prob.x_of_aep(q.aep);
      const double y = m.freq_y.y_of(q.estimate);
      if (!within(f.area, y)) continue;
      if (usable_flow(q.ci_low) && usable_flow(q.ci_high)) {
        const Bar b = make_bar(x, q.ci_low, q.ci_high, m.freq_y, ObsKind::interval);
        const auto stroke = [&](std::vector<Pt> pts) {
          f.extra_lines.push_back({std::move(pts), LineStyle::solid, Ink::requested, 1.2});
        };
        stroke({{x, b.y_bottom}, {x, b.y_top}});
        if (!b.open_top) stroke({{x - 2.5, b.y_top}, {x + 2.5, b.y_top}});
        if (!b.open_bottom) stroke({{x - 2.5, b.y_bottom}, {x + 2.5, b.y_bottom}});
        const std::string level = percent_text(data.requested_confidence);
        if (b.open_top) {
          f.clipped.push_back({{x, f.area.y}, true, q.aep, q.ci_high});
          clip_lines.push_back({LegendItem::limit_above, "Requested " + level + " upper limit off the scale, AEP " +
                                                             aep_text(q.aep) + ": " + flow_text(q.ci_high) + " " +
                                                             units});
          mark(LegendItem::limit_above);
        }
        if (b.open_bottom) {
          f.clipped.push_back({{x, f.area.bottom()}, false, q.aep, q.ci_low});
          clip_lines.push_back({LegendItem::limit_below, "Requested " + level + " lower limit off the scale, AEP " +
                                                             aep_text(q.aep) + ": " + flow_text(q.ci_low) + " " +
                                                             units});
          mark(LegendItem::limit_below);
        }
      }
      constexpr double d = 3.5;
      f.extra_lines.push_back({{{x, y - d}, {x + d, y}, {x, y + d}, {x - d, y}, {x, y - d}}, LineStyle::solid,
                               Ink::requested, 1.2});
      mark(LegendItem::requested);
    }
  }

  // The record plot's area, its year and flow axes and titles.
  void record_axes() {
    Panel& r = m.record;
    r.area = Box{kLeft, kRecTop, kRight - kLeft, kRecBottom - kRecTop};
    m.record_y = LogAxis{rlo, rhi, r.area.bottom(), r.area.y};
    {
      const double y0 = years.empty() ? 0.0 : years.front().year;
      const double y1 = years.empty() ? 1.0 : years.back().year;
      const double pad = std::max(1.0, 0.02 * (y1 - y0));
      m.years = YearAxis{y0 - pad, y1 + pad, r.area.x, r.area.right()};
    }
    // Without a record the panel stays an empty frame (no made-up years).
    if (!years.empty()) year_ticks(m.years, r.area.bottom() + 6.0 + kTick, kTick, measure, r.x_ticks, r.x_labels);
    log_ticks(m.record_y, kTick, r.area.x - 5.0, measure, r.y_ticks, r.y_labels);
    r.titles.push_back(make_text(measure, "Water year", r.area.x + r.area.w / 2, r.area.bottom() + 34.0, kAxisTitle,
                                 Anchor::middle));
    r.titles.push_back(make_text(measure, "Annual peak discharge, in " + units, r.area.x - 62.0,
                                 r.area.y + r.area.h / 2, kAxisTitle, Anchor::middle, false, true));
    r.titles.push_back(make_text(measure, "Record: peaks, ranges and perception thresholds by water year", r.area.x,
                                 r.area.y - 10.0, kAxisTitle, Anchor::start, true));
  }

  // The record by year: the years without information, the censored runs,
  // the peaks and ranges.
  void record_observations() {
    Panel& r = m.record;
    // Years without information: the gaps between the years of the record.
    for (std::size_t i = 0; i + 1 < years.size(); ++i)
      if (years[i + 1].year > years[i].year + 1) {
        const double xa = m.years.x_of(years[i].year + 0.5), xb = m.years.x_of(years[i + 1].year - 0.5);
        r.shades.push_back({xa, r.area.y, xb - xa, r.area.h});
        mark(LegendItem::no_information);
      }
    // Runs of consecutive censored years with the same range: one span over
    // the run (a bar for a single year).
    auto same_censored = [](const PlotObs& a, const PlotObs& b) {
      return a.kind == ObsKind::censored && b.kind == ObsKind::censored && b.year == a.year + 1 &&
             a.lower == b.lower && a.upper == b.upper;
    };
    for (std::size_t i = 0; i < years.size(); ++i) {
      std::size_t j = i;
      while (j + 1 < years.size() && same_censored(years[j], years[j + 1])) ++j;
      if (j > i) {
        const Bar b = make_bar(0.0, years[i].lower, years[i].upper, m.record_y, ObsKind::censored);
        const double xa = m.years.x_of(years[i].year - 0.5), xb = m.years.x_of(years[j].year + 0.5);
        r.spans.push_back({xa, b.y_top, xb - xa, b.y_bottom - b.y_top});
        mark(LegendItem::censored);
        i = j;
        continue;
      }
      const PlotObs& o = years[i];
      const double x = m.years.x_of(o.year);
      if (exact(o.kind) && o.lower == o.upper) {
        if (!usable_flow(o.lower)) continue;  // counted once, on the frequency plot
        r.markers.push_back({{x, m.record_y.y_of(o.lower)}, o.kind});
        mark(legend_of(o.kind));
      } else {
        const ObsKind k = exact(o.kind) ? ObsKind::interval : o.kind;
        r.bars.push_back(make_bar(x, o.lower, o.upper, m.record_y, k));
        mark(legend_of(k));
      }
    }
  }

  // Perception thresholds (the record plot's by runs of years that share
  // them, the frequency plot's across) and the low-outlier threshold.
  void thresholds() {
    Panel& f = m.freq;
    Panel& r = m.record;
    for (std::size_t i = 0; i < years.size();) {
      std::size_t j = i;
      while (j + 1 < years.size() && years[j + 1].year == years[j].year + 1 &&
             years[j + 1].threshold_lower == years[i].threshold_lower &&
             years[j + 1].threshold_upper == years[i].threshold_upper)
        ++j;
      const double xa = m.years.x_of(years[i].year - 0.5), xb = m.years.x_of(years[j].year + 0.5);
      for (const double q : {years[i].threshold_lower, years[i].threshold_upper}) {
        if (!usable_flow(q)) continue;
        const double y = m.record_y.y_of(q);
        if (!within(r.area, y)) continue;
        r.thresholds.push_back({{xa, y}, {xb, y}, LineStyle::dashed});
      }
      i = j + 1;
    }
    for (const double q : distinct) {
      const double y = m.freq_y.y_of(q);
      if (!within(f.area, y)) continue;  // beyond the twelve decades of the axis
      f.thresholds.push_back({{f.area.x, y}, {f.area.right(), y}, LineStyle::dashed});
    }
    if (!distinct.empty()) mark(LegendItem::threshold);
    if (lo_threshold) {
      const double yf = m.freq_y.y_of(data.low_outlier_threshold);
      const double yr = m.record_y.y_of(data.low_outlier_threshold);
      if (within(f.area, yf)) f.low_outlier.push_back({{f.area.x, yf}, {f.area.right(), yf}, LineStyle::dotted});
      if (within(r.area, yr)) r.low_outlier.push_back({{r.area.x, yr}, {r.area.right(), yr}, LineStyle::dotted});
      if (!f.low_outlier.empty() || !r.low_outlier.empty()) mark(LegendItem::low_outlier_threshold);
    }
  }

  // Sen's line over the years of the tested record, where its flows are on
  // the axis.
  void trend_line() {
    Panel& r = m.record;
    if (!(data.trend && data.trend->last_year > data.trend->first_year)) return;
    const PlotData::TrendLine& t = *data.trend;
    constexpr int kSamples = 64;
    std::vector<Pt> run;
    auto flush = [&] {
      if (run.size() >= 2) r.extra_lines.push_back({run, LineStyle::solid, Ink::trend, 1.6});
      run.clear();
    };
    for (int k = 0; k <= kSamples; ++k) {
      const double year = t.first_year + (t.last_year - t.first_year) * static_cast<double>(k) / kSamples;
      const double q = t.intercept + t.slope * year;
      const double y = usable_flow(q) ? m.record_y.y_of(q) : 0.0;
      if (!usable_flow(q) || !within(r.area, y)) {
        flush();
        continue;
      }
      run.push_back({m.years.x_of(year), y});
    }
    flush();
    if (!r.extra_lines.empty()) mark(LegendItem::trend_line);
  }

  // The change point as a dashed line after its year, labelled where the
  // label covers nothing drawn in the record plot.
  void change_point() {
    Panel& r = m.record;
    if (!(data.change && !years.empty())) return;
    const double x = m.years.x_of(data.change->year + 0.5);
    if (!(x > r.area.x && x < r.area.right())) return;
    // The label beside the line, at the top or the bottom, on the first
    // side where it covers nothing drawn (none there: the legend says it).
    const std::vector<Box> drawn = drawn_boxes(r, m.marker_radius, 1.0, false);
    const std::string label = "change after " + std::to_string(data.change->year);
    for (const double y : {r.area.y + 12.0, r.area.bottom() - 5.0}) {
      bool placed = false;
      for (const bool right : {true, false}) {
        const Text t = make_text(measure, label, right ? x + 4.0 : x - 4.0, y, kLegendSize,
                                 right ? Anchor::start : Anchor::end);
        const bool inside = t.box.x >= r.area.x + 2.0 && t.box.right() <= r.area.right() - 2.0;
        if (inside && std::none_of(drawn.begin(), drawn.end(), [&](const Box& b) { return b.overlaps(t.box); })) {
          r.extra_texts.push_back(t);
          placed = true;
          break;
        }
      }
      if (placed) break;
    }
    r.extra_lines.push_back({{{x, r.area.y}, {x, r.area.bottom()}}, LineStyle::dashed, Ink::trend, 1.2});
    mark(LegendItem::change_year);
  }

  // The legend: the items the page shows, then what it does not show and
  // what screened the low outliers; placed in the frequency plot clear of
  // everything drawn there (drawn_boxes: whatever a panel gets must be in
  // place before this point), or under the record plot when there is no
  // such place.
  void legend() {
    const std::pair<LegendItem, std::string> names[] = {
        {LegendItem::curve, "Fitted frequency curve"},
        {LegendItem::band, "95 % confidence limits"},
        {LegendItem::systematic, "Systematic peak"},
        {LegendItem::historic, "Historic peak"},
        {LegendItem::low_outlier, "Low outlier"},
        {LegendItem::censored, "Censored years (range of the peak)"},
        {LegendItem::interval, "Interval observation"},
        {LegendItem::threshold, "Perception threshold"},
        {LegendItem::low_outlier_threshold,
         "Low-outlier threshold" + (lo_threshold ? ": " + flow_text(data.low_outlier_threshold) + " " + units
                                                 : std::string())},
        {LegendItem::no_information, "Years without information"},
        {LegendItem::requested, "Requested AEP: estimate and " + percent_text(data.requested_confidence) +
                                    " confidence limits"},
        {LegendItem::trend_line,
         data.trend ? "Sen's slope " + number_text(data.trend->slope, 3) + " " + units +
                          " per year (Mann-Kendall p = " + number_text(data.trend->p_value, 2) + ")"
                    : std::string()},
        {LegendItem::change_year,
         data.change ? "Change point after water year " + std::to_string(data.change->year) + " (Pettitt p = " +
                           number_text(data.change->p_value, 2) + ")"
                     : std::string()},
    };
    std::vector<LegendLine> lines;
    for (const auto& [item, name] : names)
      if (has[static_cast<int>(item)]) lines.push_back({item, name});
    lines.insert(lines.end(), clip_lines.begin(), clip_lines.end());
    auto count = [](int n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (m.censored_left_out > 0)
      lines.push_back({std::nullopt, count(m.censored_left_out, "censored year", "censored years") +
                                         ", shown in the record plot"});
    if (m.open_left_out > 0)
      lines.push_back({std::nullopt, count(m.open_left_out, "open-ended range", "open-ended ranges") +
                                         ", shown in the record plot"});
    if (zero_flows > 0) {
      m.note = count(zero_flows, "zero flow", "zero flows") + " not shown (log scale)";
      lines.push_back({std::nullopt, m.note});
    }
    if (data.low_outlier_test) lines.push_back({std::nullopt, low_outlier_text(*data.low_outlier_test, data.low_outliers)});

    if (lines.empty()) return;
    const Panel& f = m.freq;
    const auto [w, h] = legend_size(lines, 1, measure);
    const Occupancy occ(f.area, drawn_boxes(f, m.marker_radius, kLegendGap, true));
    if (const std::optional<Pt> at = legend_place(f.area, occ, w, h)) {
      lay_out_legend(m, lines, at->x, at->y, 1, measure);
    } else {
      // Under the record plot's axis title, in two columns where they fit.
      const int columns = legend_size(lines, 2, measure).first <= kRight - kLeft ? 2 : 1;
      const double y = m.record.area.bottom() + 46.0;
      lay_out_legend(m, lines, kLeft, y, columns, measure);
      m.legend_below = true;
      m.height = std::max(m.height, m.legend_box.bottom() + 24.0);
    }
  }
};

}  // namespace

PlotModel build_model(const PlotData& data, const TextMeasure& measure) {
  PageBuilder page(data, measure);
  page.title();
  page.gather_observations();
  page.flow_ranges();
  // The frequency plot.
  page.frequency_axes();
  page.probability_ticks();
  page.frequency_titles();
  page.curve_and_band();
  page.frequency_points();
  page.requested_rows();
  // The record plot.
  page.record_axes();
  page.record_observations();
  page.thresholds();
  page.trend_line();
  page.change_point();
  page.legend();
  return std::move(page.m);
}

}  // namespace morvelan::plot
