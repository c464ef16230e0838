/*
 * Turns a fitted flood-frequency analysis and its yearly record into a page model in points, y
 * growing downward: a frequency plot above a record plot. build_model fixes one log10 flow range
 * for both panels, then the probability and year axes, and places ticks, curve, band, markers,
 * bars and thresholds through them. Texts get their page boxes from the caller's measure function,
 * so labels can be thinned before anything is drawn. The legend comes last because both panels
 * report which items they used. The normal quantile supplies the probability axis, and the
 * monotone cubic draws the curve through the computed quantiles.
 */
#include "plot/model.h"

#include "support/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

namespace morvelan::plot {

// ---------------------------------------------------------------------------
// Normal quantile and the monotone interpolant

double normal_quantile(double p) {
  // Input outside [0, 1] gives NaN and the two ends give infinities. These cases must leave early:
  // at p = 0 the tail formula would divide infinity by infinity.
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
    // Lower tail: q grows as p shrinks, and the ratio of polynomials in q gives a negative x
    // directly.
    const double q = std::sqrt(-2.0 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  } else if (p <= 1.0 - p_low) {
    // Central region: the fit is odd in q = p - 0.5, so the numerator carries a factor q and p =
    // 0.5 gives exactly 0 before refinement.
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  } else {
    // Upper tail: the lower-tail formula applied to 1 - p with the sign turned. For p = 0.99, q =
    // sqrt(-2 ln 0.01) = 3.035 and x comes out near 2.326.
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
  // u is the error divided by the normal density at x, which is the plain Newton step; the
  // denominator below adds the second-order term that makes it Halley's.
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

double ProbAxis::x_of_aep(double aep) const { return x_of_z(normal_quantile(1.0 - aep)); }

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

// log10 range of the flow axes: every drawable value of the data, widened
// to 1-2-5 values and to at least one decade, at most twelve decades below
// the top.
std::pair<double, double> flow_range(const PlotData& d) {
  Range r;
  for (const FreqRow& row : d.rows) {
    // Rows at probability 0 or 1 have no finite place on the probability axis, so they must not
    // stretch the flow axis either.
    if (!(row.aep > 0.0 && row.aep < 1.0)) continue;
    r.add(row.estimate);
    r.add(row.ci_low);
    r.add(row.ci_high);
  }
  for (const PlotPoint& p : d.sorted) {
    r.add(p.flow);
    r.add(p.upper);
  }
  for (const PlotObs& o : d.years) {
    r.add(o.lower);
    r.add(o.upper);
    r.add(o.threshold_lower);
    r.add(o.threshold_upper);
  }
  // Included so that the low-outlier threshold line has a place on the axis even when no peak lies
  // near it.
  r.add(d.low_outlier_threshold);
  // Without a usable flow the axis runs from 1 to 10, which keeps the later divisions by its span
  // valid.
  if (r.empty()) return {0.0, 1.0};
  double lo = floor125(r.lo), hi = ceil125(r.hi);
  // A single 1-2-5 value gives lo = hi, so hi moves up one step. The loop then widens downward and
  // upward in turn. With 500 alone: hi becomes 1000, lo 200, hi 2000, and the range is exactly one
  // decade. The factors 0.999 and 1.001 push past the present value, which floor125 and ceil125
  // would otherwise return unchanged.
  if (hi <= lo) hi = ceil125(lo * 1.0001);
  while (std::log10(hi) - std::log10(lo) < 1.0 - 1e-9) {
    lo = floor125(lo * 0.999);
    if (std::log10(hi) - std::log10(lo) < 1.0 - 1e-9) hi = ceil125(hi * 1.001);
  }
  double llo = std::log10(lo), lhi = std::log10(hi);
  // The top is kept and the bottom raised, so a tiny flow cannot flatten the plot. Bars reaching
  // below the raised bottom are cut at the frame and flagged open by make_bar.
  llo = std::max(llo, lhi - 12.0);
  return {llo, lhi};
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

// Texts for cairo must be UTF-8 (bytes that are not are read as Latin-1),
// and a NUL would end a text early.
std::string as_utf8(std::string_view s) {
  std::string out = utf8_or_latin1(s);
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

// Label of a flow tick in one of three forms: short exponent, plain decimals or whole number with
// separators. Zero, negative and non-finite values give "0".
std::string flow_label(double q) {
  if (!(q > 0.0) || !std::isfinite(q)) return "0";
  const double l = std::log10(q);
  // Beyond 10^8 (larger than any river's flood in cfs) and below 10^-3
  // the labels take the short exponent form, 5e8 or 2e-4.
  if (l >= 8.0 - 1e-9 || l < -3.0 - 1e-9) {
    const int e = static_cast<int>(std::floor(l + 1e-9));
    // The mantissa is rounded to a whole number, which is exact for the 1-2-5 values of the ticks
    // but coarse for others: 2.4e8 becomes "2e8".
    const long m = std::lround(q / std::pow(10.0, e));
    return std::to_string(m) + "e" + std::to_string(e);
  }
  if (l < -1e-9) {
    // Just enough decimals to show the first significant digit: 0.05 has l = -1.30 and gets 2
    // digits. The tolerance keeps 0.1 at one digit.
    const int digits = static_cast<int>(std::ceil(-l - 1e-9));
    return fixed(q, digits);
  }
  // Thousands separators, digit by digit.
  const std::string digits = std::to_string(std::llround(q));
  std::string s;
  // A comma goes in where the digits still to come are a multiple of three: in 12500 that is at i
  // = 2, giving "12,500".
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s.push_back(',');
    s.push_back(digits[i]);
  }
  return s;
}

// Lays out the whole page. The flow range must be known before both panels, and the legend needs
// the marks collected by both. Rows, points and years that cannot be drawn on log or probability
// axes are skipped, so incomplete data still gives a page.
PlotModel build_model(const PlotData& data, const TextMeasure& measure) {
  PlotModel m;
  m.width = kPageW;
  m.height = kPageH;
  const std::string units = trim(data.units).empty() ? std::string("cfs") : as_utf8(trim(data.units));

  // Title: the station and the fitted moments, shrunk to the page width.
  {
    std::string station = as_utf8(trim(data.station));
    if (station.empty()) station = "(station without a name)";
    // Room is 672 points, wider than the panels; centred on the 720-point page it leaves 24 points
    // on each side.
    const double room = kRight - kLeft + 60.0;
    double size = 14.0;
    while (size > 8.0 && measure(station, size, true) > room) size -= 0.5;
    // A name too long even then is cut, and the cut is shown.
    if (measure(station, size, true) > room) {
      // Each pass removes one whole character: first its continuation bytes (binary 10xxxxxx),
      // then the byte that leads them. Cutting byte by byte could leave a broken UTF-8 sequence at
      // the end.
      while (!station.empty() && measure(station + "...", size, true) > room) {
        while (!station.empty() && (static_cast<unsigned char>(station.back()) & 0xC0) == 0x80) station.pop_back();
        if (!station.empty()) station.pop_back();
      }
      station += "...";
    }
    m.title.push_back(make_text(measure, station, kPageW / 2, 30.0, size, Anchor::middle, true));
    const std::string moments = "Log-Pearson Type III by EMA, log10 moments: mean " + fixed(data.mean, 4) +
                                ", standard deviation " + fixed(data.sd, 4) + ", skew " + fixed(data.skew, 3);
    double msize = 10.0;
    while (msize > 6.0 && measure(moments, msize, false) > kRight - kLeft + 60.0) msize -= 0.5;
    m.title.push_back(make_text(measure, moments, kPageW / 2, 48.0, msize, Anchor::middle));
  }

  // One range serves both panels, so a flow sits at the same relative height in each.
  const auto [llo, lhi] = flow_range(data);

  // ---------------- frequency plot ----------------
  Panel& f = m.freq;
  f.area = Box{kLeft, kFreqTop, kRight - kLeft, kFreqBottom - kFreqTop};
  m.freq_y = LogAxis{llo, lhi, f.area.bottom(), f.area.y};

  // The axis covers all probability ticks with a margin and is widened for points outside them.
  // This needs kProbTicks to run from the largest exceedance probability to the smallest, because
  // the deviate rises as that probability falls.
  double z_lo = normal_quantile(1.0 - kProbTicks.front().aep) - 0.25;
  double z_hi = normal_quantile(1.0 - kProbTicks.back().aep) + 0.25;
  for (const PlotPoint& p : data.sorted) {
    if (!(p.aep > 0.0 && p.aep < 1.0)) continue;
    const double z = normal_quantile(1.0 - p.aep);
    z_lo = std::min(z_lo, z - 0.1);
    z_hi = std::max(z_hi, z + 0.1);
  }
  // Six deviates correspond to an exceedance probability of about 1e-9; the limit stops one
  // extreme plotting position from squeezing the rest.
  z_lo = std::max(z_lo, -6.0);
  z_hi = std::min(z_hi, 6.0);
  m.prob = ProbAxis{z_lo, z_hi, f.area.x, f.area.right()};

  // Probability ticks; labels by priority where they do not collide.
  {
    // Indices into kProbTicks, most important label first. Each of 0 to 12 appears once, so a
    // change to the tick table needs a matching change here.
    static constexpr std::size_t priority[] = {5, 10, 7, 1, 12, 3, 6, 9, 4, 8, 11, 2, 0};
    std::vector<Text> bottom, top;
    for (const ProbTick& pt : kProbTicks) {
      Tick t;
      t.pos = m.prob.x_of_aep(pt.aep);
      t.value = pt.aep;
      t.major = true;
      f.x_ticks.push_back(t);
      bottom.push_back(make_text(measure, pt.label, t.pos, f.area.bottom() + 6.0 + kTick, kTick, Anchor::middle));
      top.push_back(make_text(measure, pt.return_period, t.pos, f.area.y - 7.0, kTick, Anchor::middle));
    }
    const std::vector<std::size_t> order(std::begin(priority), std::end(priority));
    const auto kb = thin_labels(bottom, order, 4.0);
    const auto kt = thin_labels(top, order, 4.0);
    // Copied before the flags are set, because the bottom and top labels differ in width and are
    // thinned independently: a tick may be labelled on one edge only.
    f.top_ticks = f.x_ticks;
    for (std::size_t i = 0; i < kProbTicks.size(); ++i) {
      f.x_ticks[i].labelled = kb[i];
      f.top_ticks[i].labelled = kt[i];
      f.top_ticks[i].major = false;
      if (kb[i]) f.x_labels.push_back(bottom[i]);
      if (kt[i]) f.top_labels.push_back(top[i]);
    }
  }
  log_ticks(m.freq_y, kTick, f.area.x - 5.0, measure, f.y_ticks, f.y_labels);
  f.titles.push_back(make_text(measure, "Annual exceedance probability", f.area.x + f.area.w / 2,
                               f.area.bottom() + 34.0, kAxisTitle, Anchor::middle));
  f.titles.push_back(make_text(measure, "Return period, in years", f.area.x + f.area.w / 2, f.area.y - 24.0,
                               kAxisTitle, Anchor::middle));
  f.titles.push_back(make_text(measure, "Annual peak discharge, in " + units, f.area.x - 62.0,
                               f.area.y + f.area.h / 2, kAxisTitle, Anchor::middle, false, true));

  // Fitted curve and band: monotone cubic in (normal deviate, log10 Q).
  {
    // One quantile of the fitted curve, flows as log10. Without usable limits ci is false, and the
    // zeros in lo and hi are placeholders that are never drawn.
    struct Node {
      double z, est, lo, hi;
      bool ci;
    };
    std::vector<Node> nodes;
    for (const FreqRow& r : data.rows) {
      if (!(r.aep > 0.0 && r.aep < 1.0) || !usable_flow(r.estimate)) continue;
      const bool ci = usable_flow(r.ci_low) && usable_flow(r.ci_high);
      nodes.push_back({normal_quantile(1.0 - r.aep), std::log10(r.estimate), ci ? std::log10(r.ci_low) : 0.0,
                       ci ? std::log10(r.ci_high) : 0.0, ci});
    }
    // MonotoneCubic throws unless its nodes strictly increase, so the rows are sorted by deviate
    // and repeated probabilities reduced to one.
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.z < b.z; });
    nodes.erase(std::unique(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.z == b.z; }),
                nodes.end());
    constexpr int kSteps = 24;  // samples per interval between quantiles
    // Samples from each node up to, but not including, the next, then adds the last node once, so
    // joints are not doubled: 5 nodes give 4 * 24 + 1 = 97 points. Points are evenly spaced in the
    // deviate and hence follow the probability axis.
    auto sample = [&](const std::vector<double>& zs, const std::vector<double>& ls, std::vector<Pt>& out) {
      const MonotoneCubic c(zs, ls);
      for (std::size_t i = 0; i + 1 < zs.size(); ++i)
        for (int k = 0; k < kSteps; ++k) {
          const double z = zs[i] + (zs[i + 1] - zs[i]) * k / kSteps;
          out.push_back({m.prob.x_of_z(z), m.freq_y.y_of_log(c(z))});
        }
      out.push_back({m.prob.x_of_z(zs.back()), m.freq_y.y_of_log(ls.back())});
    };
    // A single node makes no curve, and MonotoneCubic would throw for it.
    if (nodes.size() >= 2) {
      std::vector<double> zs, es;
      for (const Node& n : nodes) {
        zs.push_back(n.z);
        es.push_back(n.est);
      }
      sample(zs, es, f.curve);
    }
    // The band uses only the nodes with both limits, so a row without them is bridged while the
    // curve still passes through it.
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
      // Upper limit left to right, then lower limit right to left: the points run around the band
      // as one outline that can be filled.
      f.band = upper;
      f.band.insert(f.band.end(), lower.rbegin(), lower.rend());
    }
  }

  // Observations at their plotting positions.
  int zero_flows = 0;
  const std::size_t npts = data.sorted.size();
  // Markers shrink with the fourth root of the count and fade with its square root, each down to a
  // floor. With 1600 points the radius is 3.5 * 0.5 = 1.75; with 1200 points the opacity is 0.5.
  m.marker_radius = npts <= 100 ? 3.5 : std::max(1.2, 3.5 * std::sqrt(std::sqrt(100.0 / npts)));
  m.marker_alpha = npts <= 300 ? 1.0 : std::max(0.3, std::sqrt(300.0 / npts));
  // Indexed by the value of LegendItem, so another item in that enumeration needs a larger array.
  bool has[9] = {};
  auto mark = [&](LegendItem it) { has[static_cast<int>(it)] = true; };
  auto legend_of = [](ObsKind k) {
    switch (k) {
      case ObsKind::systematic: return LegendItem::systematic;
      case ObsKind::historic: return LegendItem::historic;
      case ObsKind::low_outlier: return LegendItem::low_outlier;
      case ObsKind::censored: return LegendItem::censored;
      case ObsKind::interval: return LegendItem::interval;
    }
    return LegendItem::interval;
  };
  for (const PlotPoint& p : data.sorted) {
    if (!(p.aep > 0.0 && p.aep < 1.0)) continue;
    const double x = m.prob.x_of_aep(p.aep);
    // An exact kind becomes a marker when it has no separate upper bound: either upper equals flow
    // or it is not finite. With a real range it goes to the bars below.
    if (exact(p.kind) && (p.upper == p.flow || !std::isfinite(p.upper))) {
      // A zero flow has no place on a log axis; it is counted for the note under the legend
      // instead.
      if (!usable_flow(p.flow)) {
        ++zero_flows;
        continue;
      }
      f.markers.push_back({{x, m.freq_y.y_of(p.flow)}, p.kind});
      mark(legend_of(p.kind));
    } else {
      // An exact kind that carries a range is drawn and listed in the legend as an interval, so
      // its bar is not mistaken for a point observation.
      const ObsKind k = exact(p.kind) ? ObsKind::interval : p.kind;
      f.bars.push_back(make_bar(x, p.flow, p.upper, m.freq_y, k));
      mark(legend_of(k));
    }
  }

  // ---------------- record plot ----------------
  Panel& r = m.record;
  r.area = Box{kLeft, kRecTop, kRight - kLeft, kRecBottom - kRecTop};
  m.record_y = LogAxis{llo, lhi, r.area.bottom(), r.area.y};
  std::vector<PlotObs> years = data.years;
  // Ascending years are needed for the axis ends and for the run search below. The stable sort
  // keeps entries of the same year in their input order; the caller's data is left untouched.
  std::stable_sort(years.begin(), years.end(), [](const PlotObs& a, const PlotObs& b) { return a.year < b.year; });
  {
    const double y0 = years.empty() ? 0.0 : years.front().year;
    const double y1 = years.empty() ? 1.0 : years.back().year;
    // At least one year each side, so a record of the single year 1950 gives an axis from 1949 to
    // 1951 and not one of zero width.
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
  for (const PlotObs& o : years) {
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
  // Perception thresholds: one segment per run of consecutive years with
  // the same thresholds; on the frequency plot each distinct value once.
  std::vector<double> distinct;
  auto add_distinct = [&](double q) {
    if (usable_flow(q) && std::find(distinct.begin(), distinct.end(), q) == distinct.end()) distinct.push_back(q);
  };
  // Years i to j form one run. A gap, a repeated year or a changed bound ends it, and the next run
  // starts at j + 1, so each year belongs to exactly one run.
  for (std::size_t i = 0; i < years.size();) {
    std::size_t j = i;
    while (j + 1 < years.size() && years[j + 1].year == years[j].year + 1 &&
           years[j + 1].threshold_lower == years[i].threshold_lower &&
           years[j + 1].threshold_upper == years[i].threshold_upper)
      ++j;
    // Half a year is added at each end, so a run from 1950 to 1952 spans 1949.5 to 1952.5 and
    // adjoining runs meet without a gap.
    const double xa = m.years.x_of(years[i].year - 0.5), xb = m.years.x_of(years[j].year + 0.5);
    for (const double q : {years[i].threshold_lower, years[i].threshold_upper}) {
      if (!usable_flow(q)) continue;
      const double y = m.record_y.y_of(q);
      // Only values within the panel are drawn; flow_range may have raised the bottom above a very
      // small threshold.
      if (y < r.area.y || y > r.area.bottom()) continue;
      r.thresholds.push_back({{xa, y}, {xb, y}, LineStyle::dashed});
      add_distinct(q);
    }
    i = j + 1;
  }
  for (const double q : distinct) {
    const double y = m.freq_y.y_of(q);
    if (y < f.area.y || y > f.area.bottom()) continue;
    f.thresholds.push_back({{f.area.x, y}, {f.area.right(), y}, LineStyle::dashed});
  }
  if (!distinct.empty()) mark(LegendItem::threshold);
  if (usable_flow(data.low_outlier_threshold)) {
    const double yf = m.freq_y.y_of(data.low_outlier_threshold);
    const double yr = m.record_y.y_of(data.low_outlier_threshold);
    // Testing one panel is enough, because both axes cover the same flow range.
    if (yf >= f.area.y && yf <= f.area.bottom()) {
      f.low_outlier.push_back({{f.area.x, yf}, {f.area.right(), yf}, LineStyle::dotted});
      r.low_outlier.push_back({{r.area.x, yr}, {r.area.right(), yr}, LineStyle::dotted});
      mark(LegendItem::low_outlier_threshold);
    }
  }
  if (!f.curve.empty()) mark(LegendItem::curve);
  if (!f.band.empty()) mark(LegendItem::band);

  // Legend: upper left of the frequency plot, the items present.
  {
    // The order here is the order in the legend; only items marked as drawn get a row.
    static constexpr std::pair<LegendItem, const char*> names[] = {
        {LegendItem::curve, "Fitted frequency curve"},
        {LegendItem::band, "95 % confidence limits"},
        {LegendItem::systematic, "Systematic peak"},
        {LegendItem::historic, "Historic peak"},
        {LegendItem::low_outlier, "Low outlier"},
        {LegendItem::censored, "Censored year (range of the peak)"},
        {LegendItem::interval, "Interval observation"},
        {LegendItem::threshold, "Perception threshold"},
        {LegendItem::low_outlier_threshold, "Low-outlier threshold"},
    };
    constexpr double line = 14.0, size = 9.0, pad = 7.0;
    const double x = f.area.x + 10.0, y = f.area.y + 10.0;
    double w = 0.0;
    int k = 0;
    for (const auto& [item, name] : names) {
      if (!has[static_cast<int>(item)]) continue;
      // The symbol is centred in row k, and k counts only the rows used, so absent items leave no
      // gap.
      LegendEntry e{item, {x + pad + 11.0, y + pad + line * k + line / 2}, {}};
      e.label = make_text(measure, name, x + pad + 28.0, y + pad + line * k + line / 2 + 0.35 * size, size,
                          Anchor::start);
      // The box grows to the widest label plus padding, measured from its left edge.
      w = std::max(w, e.label.box.right() - x + pad);
      m.legend.push_back(std::move(e));
      ++k;
    }
    if (zero_flows > 0) {
      m.note = std::to_string(zero_flows) + (zero_flows == 1 ? " zero flow" : " zero flows") +
               " not shown (log scale)";
      // The entry serves only to build the label: its item and position go unused, and just the
      // text is kept as a note without a symbol.
      LegendEntry e{LegendItem::low_outlier, {0, 0}, {}};
      e.label = make_text(measure, m.note, x + pad, y + pad + line * k + line / 2 + 0.35 * size, size, Anchor::start);
      m.legend_notes.push_back(e.label);
      w = std::max(w, e.label.box.right() - x + pad);
      ++k;
    }
    // Set last, when the width and row count are final. Five rows give a height of 2 * 7 + 5 * 14
    // = 84 points.
    m.legend_box = Box{x, y, w, 2 * pad + line * k};
  }
  return m;
}

}  // namespace morvelan::plot
