// Probe entries for the EMA estimation core: the moment iteration, the skew
// MSEs, the moment covariance and the tail-moment Jacobian.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "ema/ema.h"
#include "probe/probe.h"

namespace morvelan::probe {

namespace {

using Args = std::vector<double>;

// Rounds to the nearest int, halves away from zero, so 2.5 gives 3. A NaN or an out-of-range value
// throws std::invalid_argument, which main answers with a usage error.
int as_int(double v) { return int_arg(v); }

// Copies the matrix in storage order without transposing, so the order shown in the usage texts
// rests on how Mat3 itself is laid out.
Args mat(const Mat3& m) { return Args(m.begin(), m.end()); }

// Threshold groups "nt  n1 tl1 tu1 ... M V G" from a flat argument list.
bool groups(const Args& a, int& nt, Args& n, Args& tl, Args& tu, P3Moments& mc) {
  // Must come first: the next line reads a[0].
  if (a.empty()) return false;
  nt = as_int(a[0]);
  // Testing nt before the cast keeps a negative count from turning into a huge unsigned one. The
  // size is one count, three values per group and three moments, so nt = 2 needs exactly 10
  // values.
  if (nt < 1 || a.size() != 4 + 3 * static_cast<std::size_t>(nt)) return false;
  for (int g = 0; g < nt; ++g) {
    // Triples start right after nt: group 0 sits at a[1] to a[3], group 1 at a[4] to a[6]. Values
    // are appended, so callers must pass empty vectors.
    n.push_back(a[1 + 3 * g]);
    tl.push_back(a[2 + 3 * g]);
    tu.push_back(a[3 + 3 * g]);
  }
  // The moments follow the last triple; with nt = 2 they are a[7], a[8] and a[9].
  mc = {a[1 + 3 * nt], a[2 + 3 * nt], a[3 + 3 * nt]};
  return true;
}

}  // namespace

// Main checks the argument count before the call for entries with a fixed count, so their lambdas
// index the list directly. Entries with -1 get whatever was typed and must test the size before
// reading. If two entries share a name, main's search keeps the later one.
void register_ema_probes(ProbeRegistry& reg) {
  reg.push_back({"p3est_ema", -1, "xs gr yr ql1 qu1 ql2 qu2 ...  -> mean variance skew iterations",
                 [](Context& c, const Args& a) {
                   // Three settings plus at least one pair, so 5, 7, 9 and so on are accepted. The
                   // lower bound is tested first because size() - 3 is unsigned: a single value
                   // would wrap to a huge even number and pass the parity test.
                   if (a.size() < 5 || (a.size() - 3) % 2 != 0) throw std::invalid_argument("the values do not fit the usage");
                   const int n = static_cast<int>((a.size() - 3) / 2);
                   Args ql(n), qu(n);
                   for (int i = 0; i < n; ++i) {
                     // Pair i starts at 3 + 2i, so the second pair is a[5] and a[6].
                     ql[i] = a[3 + 2 * i];
                     qu[i] = a[4 + 2 * i];
                   }
                   P3Moments r;
                   int it = 0;
                   // yr signed as the published routine reads it.
                   {
                     const EmaFit fit = fit_ema_moments(c, n, ql, qu, a[0], regional_skew_from_signed_mse(a[1], a[2]));
                     r = fit.moments;
                     it = fit.iterations;
                   }
                   return Args{r.mean, r.variance, r.skew, static_cast<double>(it)};
                 }});
  reg.push_back({"dist_p3", 6, "M1 V1 G1 M2 V2 G2", [](Context&, const Args& a) {
                   return Args{iterate_distance({a[0], a[1], a[2]}, {a[3], a[4], a[5]})};
                 }});
  reg.push_back({"mseg", 2, "n g", [](Context&, const Args& a) {
                   // Only the count is rounded to an integer; the skew g goes through as typed.
                   return Args{mseg(as_int(a[0]), a[1])};
                 }});
  reg.push_back({"mse_ema", -1, "kmom nt n1 tl1 tu1 ... M V G", [](Context& c, const Args& a) {
                   if (a.empty()) throw std::invalid_argument("the values do not fit the usage");
                   int nt = 0;
                   Args n, tl, tu;
                   P3Moments mc;
                   // The leading value is cut off so that groups finds nt at index 0 and its size
                   // test counts only the rest. With nt = 1 the whole line therefore has 8 values.
                   if (!groups(Args(a.begin() + 1, a.end()), nt, n, tl, tu, mc)) throw std::invalid_argument("the values do not fit the usage");
                   return Args{ema_moment_variance(c, {nt, n, tl, tu}, mc, as_int(a[0]))};
                 }});
  reg.push_back({"mseg_all", -1, "method(1 B17B, 2 EMA, 3 ADJE) nt n1 tl1 tu1 ... M V G",
                 [](Context& c, const Args& a) {
                   if (a.empty()) throw std::invalid_argument("the values do not fit the usage");
                   int nt = 0;
                   Args n, tl, tu;
                   P3Moments mc;
                   if (!groups(Args(a.begin() + 1, a.end()), nt, n, tl, tu, mc)) throw std::invalid_argument("the values do not fit the usage");
                   // Read only after the layout has passed, so a malformed list is reported as
                   // such before a bad method code is.
                   const int code = as_int(a[0]);
                   if (code < 1 || code > 3) throw std::invalid_argument("method must be 1, 2 or 3");
                   // Codes start at 1 here, while var_ema and emafit number the same methods from
                   // 0: B17B is 1 for this entry and 0 for those.
                   const SiteSkewMethod m = code == 1 ? SiteSkewMethod::b17b
                                            : code == 2 ? SiteSkewMethod::ema
                                                        : SiteSkewMethod::adje;
                   return Args{at_site_skew_mse(c, m, {nt, n, tl, tu}, mc)};
                 }});
  reg.push_back({"var_mom", -1, "nt n1 tl1 tu1 ... M V G  -> S (column-major)",
                 [](Context& c, const Args& a) {
                   int nt = 0;
                   Args n, tl, tu;
                   P3Moments mc;
                   // No setting precedes the groups in this entry, so the list is passed whole.
                   if (!groups(a, nt, n, tl, tu, mc)) throw std::invalid_argument("the values do not fit the usage");
                   Mat3 s;
                   raw_moment_covariance(c, {nt, n, tl, tu}, mc, s);
                   return mat(s);
                 }});
  reg.push_back({"mn2m_var", 12, "m1 m2 m3 S(9, column-major)  -> M V G S_mc(9)",
                 [](Context& c, const Args& a) {
                   Mat3 s, smc;
                   // Fills the matrix from a[3] to a[11] in storage order, the same order in which
                   // var_mom prints its result, so that output can be typed in here unchanged.
                   for (int i = 0; i < 9; ++i) s[i] = a[3 + i];
                   P3Moments mc;
                   raw_to_moments_with_covariance(c, {a[0], a[1], a[2]}, s, mc, smc);
                   Args r{mc.mean, mc.variance, mc.skew};
                   // The covariance is appended after the three moments, which makes 12 results on
                   // the line.
                   r.insert(r.end(), smc.begin(), smc.end());
                   return r;
                 }});
  reg.push_back({"expmomderiv", 5, "tau alpha beta lower upper  -> jac (column-major)",
                 [](Context& c, const Args& a) {
                   Mat3 j;
                   // The first three values form one parameter group; the two bounds are passed
                   // separately, lower before upper.
                   expmomderiv(c, {a[0], a[1], a[2]}, a[3], a[4], j);
                   return mat(j);
                 }});
  reg.push_back({"dpdm", 3, "tau alpha beta  -> jac (column-major)", [](Context&, const Args& a) {
                   Mat3 j;
                   dpdm({a[0], a[1], a[2]}, j);
                   return mat(j);
                 }});
}

}  // namespace morvelan::probe
