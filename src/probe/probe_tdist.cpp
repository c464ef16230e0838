// Probe entries for the noncentral t and Beta distributions, the zero
// finder, quadrature and differentiation.
#include <cmath>
#include <vector>

#include "numerics/beta.h"
#include "numerics/diff.h"
#include "numerics/dqag.h"
#include "numerics/dzeroin.h"
#include "numerics/tnc.h"
#include "probe/probe.h"
#include "support/xerror.h"

namespace morvelan::probe {

namespace {

using Args = std::vector<double>;

// Used for selectors, rules and orders; a value outside the int range throws and is answered as a
// usage error.
int as_int(double v) { return int_arg(v); }

// Quadrature of x^k, or of the Beta(a, b) density, over [lo, hi] with the
// given tolerances and rule, in the storage sizes of the p-value integrals.
Args run_dqag(Context& c, const std::function<double(double)>& f, double lo, double hi,
              double epsabs, double epsrel, int key) {
  // Limits the number of subintervals and sizes the work arrays with it: 40000 ints and four times
  // as many doubles, 160000. Changing the limit here keeps the arrays in step.
  constexpr int kLimit = 40000;
  std::vector<int> iwork(kLimit);
  std::vector<double> work(4 * kLimit);
  const QagResult r = dqag(f, {lo, hi, epsabs, epsrel, key, kLimit}, iwork, work);
  // A nonzero ier goes to the error reporter. If the reporter stops the run, main prints an error
  // line and the values below are lost; if it returns, they are printed with ier among them.
  if (r.ier != 0) {
    const SlatecMessage m = dqag_message(r.ier);
    xerror(c, m.text, r.ier, m.level);
  }
  // Counts and flags are converted because a probe entry can return only doubles.
  return Args{r.value, r.abserr, static_cast<double>(r.neval), static_cast<double>(r.ier),
              static_cast<double>(r.last)};
}

}  // namespace

// The entries differ in how they show trouble. Some record a diagnostic in the context and print
// just the value, others print the routine's flag as an extra number and record nothing. Keep each
// entry's form when changing it, since it decides how many numbers appear on the line.
void register_tdist_probes(ProbeRegistry& reg) {
  reg.push_back({"fp_tnc_cdf", 3, "t nu delta", [](Context& c, const Args& a) {
                   const FlaggedValue v = fp_tnc_cdf(a[0], a[1], a[2]);
                   // The diagnostic carries the three inputs. The value is still returned, so a
                   // fault does not suppress the number.
                   if (v.fault != 0) c.diagnostics.record(DiagnosticKind::tnc_cdf_series, {a[0], a[1], a[2]});
                   return Args{v.value};
                 }});
  reg.push_back({"fp_tnc_icdf", 3, "p nu delta", [](Context& c, const Args& a) {
                   const TncQuantile q = fp_tnc_icdf(a[0], a[1], a[2]);
                   c.diagnostics.record(q.diagnostics);
                   return Args{q.t};
                 }});
  // Prints the fault flag as a second number instead of recording a diagnostic, in contrast to
  // fp_tnc_cdf.
  reg.push_back({"tnc", 3, "t df delta  -> value ifault", [](Context&, const Args& a) {
                   const FlaggedValue v = tnc(a[0], a[1], a[2]);
                   return Args{v.value, static_cast<double>(v.fault)};
                 }});
  reg.push_back({"fp_b_icdf", 3, "p a b", [](Context& c, const Args& a) {
                   const FlaggedValue v = fp_b_icdf(a[0], a[1], a[2]);
                   // Called for a zero fault as well; beta_quantile_diagnostics decides what, if
                   // anything, there is to record.
                   c.diagnostics.record(beta_quantile_diagnostics(v.fault));
                   return Args{v.value};
                 }});
  reg.push_back({"cdfbet", 6, "which p q x a b  (y = 1 - x)  -> p q x y status bound",
                 [](Context& c, const Args& a) {
                   // y is not typed but formed from x, so x = 0.25 gives y = 0.75. The other
                   // complement, q, is taken as typed and is not derived from p.
                   const BetaSolution s = cdfbet(as_int(a[0]), {a[1], a[2], a[3], 1.0 - a[3], a[4], a[5]});
                   c.diagnostics.record(s.diagnostics);
                   const BetaPoint& v = s.point;
                   // The point is taken from the solution, not from the arguments, and status and
                   // bound follow it so that a failed solve can be told from a good one.
                   return Args{v.p, v.q, v.x, v.y, static_cast<double>(s.status), s.bound};
                 }});
  reg.push_back({"betain", 3, "x p q  (ln B(p, q) from lgamma)  -> value ifault",
                 [](Context&, const Args& a) {
                   // The routine wants ln B(p, q) from its caller. For p = 2 and q = 3 this is ln
                   // 1 + ln 2 - ln 24 = -ln 12, about -2.485.
                   const double beta =
                       std::lgamma(a[1]) + std::lgamma(a[2]) - std::lgamma(a[1] + a[2]);
                   const FlaggedValue v = betain(a[0], a[1], a[2], beta);
                   return Args{v.value, static_cast<double>(v.fault)};
                 }});
  reg.push_back({"dqag_pow", 6, "k lo hi epsabs epsrel key  (integral of x^k)  -> result abserr neval ier last",
                 [](Context& c, const Args& a) {
                   // The exponent stays a double, so 0.5 is allowed; only the rule key is rounded.
                   // With k = 2 over [0, 1] the result should be close to 1/3, a handy check.
                   const double k = a[0];
                   return run_dqag(c, [k](double x) { return std::pow(x, k); }, a[1], a[2],
                                   a[3], a[4], as_int(a[5]));
                 }});
  reg.push_back({"dqag_beta", 5, "a b epsabs epsrel key  (Beta density over [0, 1])  -> result abserr neval ier last",
                 [](Context& c, const Args& a) {
                   const double pa = a[0], pb = a[1];
                   // Computed once and captured, as it does not depend on x and the integrand is
                   // evaluated many times.
                   const double lnb = std::lgamma(pa) + std::lgamma(pb) - std::lgamma(pa + pb);
                   return run_dqag(
                       c,
                       [pa, pb, lnb](double x) {
                         // Points next to an end can round onto it.
                         if (!(x > 0.0 && x < 1.0)) return 0.0;
                         // Adding logarithms before the single exp avoids overflow or underflow in
                         // the separate powers, and log1p(-x) keeps precision for small x. With a
                         // = 2, b = 3 and x = 0.5 it gives 12 * 0.5 * 0.25 = 1.5.
                         return std::exp((pa - 1.0) * std::log(x) + (pb - 1.0) * std::log1p(-x) -
                                         lnb);
                       },
                       0.0, 1.0, a[2], a[3], as_int(a[4]));
                 }});
  reg.push_back({"dzeroin_tcdf", 5, "p nu delta b c  (zero of fp_tnc_cdf - p)  -> b c iflag",
                 [](Context& c, const Args& a) {
                   // Bundles p, nu and delta, so that the function handed to the zero finder
                   // depends on x alone.
                   const TncTarget target{a[0], a[1], a[2]};
                   const ZeroinResult z =
                       dzeroin([&c, &target](double x) {
                         // Runs at each evaluation, so one input line can record several
                         // diagnostics, each with the x at which the fault arose.
                         const FlaggedValue v = ftncinv(target, x);
                         if (v.fault != 0) c.diagnostics.record(DiagnosticKind::tnc_cdf_series, {x, target.nu, target.delta});
                         return v.value;
                       }, a[3], a[4], 1.0e-8, 1.0e-8);
                   // Both final points are printed with the flag, which shows how far the interval
                   // given by b and c has shrunk.
                   return Args{z.b, z.c, static_cast<double>(z.iflag)};
                 }});
  reg.push_back({"diff_exp", 6, "iord x0 xmin xmax eps acc  (derivative of exp)  -> deriv error ifail",
                 [](Context&, const Args& a) {
                   double deriv = 0.0, error = 0.0;
                   int ifail = 0;
                   // The results come back through the last three arguments. Every derivative of
                   // exp is exp itself, so the expected value is exp(x0) whatever the order: 1 at
                   // x0 = 0.
                   diff(as_int(a[0]), a[1], a[2], a[3], [](double x) { return std::exp(x); },
                        a[4], a[5], deriv, error, ifail);
                   return Args{deriv, error, static_cast<double>(ifail)};
                 }});
}

}  // namespace morvelan::probe
