// Probe entries for the special functions, the normal, gamma and chi-square
// distributions and the error reporter.
#include <cmath>

#include "numerics/gamma.h"
#include "numerics/normal.h"
#include "numerics/special.h"
#include "support/xerror.h"
#include "probe/probe.h"

namespace morvelan::probe {

namespace {

using Args = std::vector<double>;

// Halves round away from zero, so dfac 4.5 is evaluated for n = 5. Out-of-range values throw
// before the routine is called.
int as_int(double v) { return int_arg(v); }

}  // namespace

void register_numerics_probes(ProbeRegistry& reg) {
  // The log-gamma entries keep the routines' former names; dlngam and gammln
  // are log_gamma_lanczos, alngam and dgamln log_gamma (so dgamln now has
  // AS 245's fault 2 from 1e305).
  reg.push_back({"dlngam", 1, "x", [](Context&, const Args& a) { return Args{log_gamma_lanczos(a[0])}; }});
  reg.push_back({"gammln", 1, "x", [](Context&, const Args& a) { return Args{log_gamma_lanczos(a[0])}; }});
  reg.push_back({"alngam", 1, "x  -> value ifault", [](Context&, const Args& a) {
                   const FlaggedValue v = log_gamma(a[0]);
                   return Args{v.value, static_cast<double>(v.fault)};
                 }});
  reg.push_back({"dgamln", 1, "z  -> value ierr", [](Context&, const Args& a) {
                   const FlaggedValue v = log_gamma(a[0]);
                   return Args{v.value, static_cast<double>(v.fault)};
                 }});
  reg.push_back({"dpsi", 1, "x", [](Context& c, const Args& a) {
                   const FlaggedValue v = dpsi(a[0]);
                   if (v.fault != 0) {
                     const SlatecMessage m = dpsi_message(v.fault);
                     xerror(c, m.text, v.fault, m.level);  // each of them ends the run
                   }
                   return Args{v.value};
                 }});
  reg.push_back({"dfac", 1, "n", [](Context&, const Args& a) { return Args{dfac(as_int(a[0]))}; }});
  // A bad index ends the run as the machine-constant routines of the error
  // package do: D1MACH with its one line, I1MACH through the error reporter.
  reg.push_back({"d1mach", 1, "i", [](Context& c, const Args& a) {
                   const int i = as_int(a[0]);
                   if (i < 1 || i > 5) {
                     static constexpr const char* msg = "1ERROR    1 IN D1MACH - I OUT OF BOUNDS";
                     c.diagnostics.record(DiagnosticKind::stop, {}, msg);
                     throw RunStop(msg, 1);
                   }
                   return Args{d1mach(i)};
                 }});
  reg.push_back({"i1mach", 1, "i", [](Context& c, const Args& a) {
                   const int i = as_int(a[0]);
                   if (i < 1 || i > 16) xerror(c, "I1MACH -- I OUT OF BOUNDS", 1, 2);  // does not return
                   return Args{static_cast<double>(i1mach(i))};
                 }});
  reg.push_back({"xerror", 2, "nerr level  (message \"PROBE MESSAGE\")", [](Context& c, const Args& a) {
                   xerror(c, "PROBE MESSAGE", as_int(a[0]), as_int(a[1]));
                   return Args{};
                 }});
  reg.push_back({"erfcc", 1, "z", [](Context&, const Args& a) { return Args{erfcc(a[0])}; }});
  reg.push_back({"dnordf", 1, "x", [](Context&, const Args& a) { return Args{dnordf(a[0])}; }});
  reg.push_back({"dnorin", 1, "p", [](Context& c, const Args& a) {
                   float ppf = 0.0f;
                   const float p = static_cast<float>(a[0]);
                   if (!norppf(p, ppf)) c.diagnostics.record(DiagnosticKind::normal_quantile_domain, {p});
                   return Args{normal_quantile(a[0])};
                 }});
  reg.push_back({"norppf", 1, "p", [](Context& c, const Args& a) {
                   float ppf = 0.0f;
                   const float p = static_cast<float>(a[0]);
                   if (!norppf(p, ppf)) c.diagnostics.record(DiagnosticKind::normal_quantile_domain, {p});
                   return Args{static_cast<double>(ppf)};
                 }});
  reg.push_back({"alnorm", 2, "x upper(0/1)", [](Context&, const Args& a) {
                   return Args{alnorm(a[0], a[1] != 0.0)};
                 }});
  // The incomplete gamma routines: their trouble recorded as the routines'
  // callers record it.
  const auto said = [](Context& c, const GammaValue& v) {
    if (v.trouble) c.diagnostics.record(gamma_diagnostic(v));
    return v.value;
  };
  reg.push_back({"dgamdf", 2, "x a", [said](Context& c, const Args& a) { return Args{said(c, dgamdf(a[0], a[1]))}; }});
  reg.push_back({"gammp", 2, "a x", [said](Context& c, const Args& a) { return Args{said(c, gammp(a[0], a[1]))}; }});
  reg.push_back({"gser", 2, "a x  -> gamser gln", [said](Context& c, const Args& a) {
                   double gln = 0.0;
                   const double g = said(c, gser(a[0], a[1], gln));
                   return Args{g, gln};
                 }});
  reg.push_back({"gcf", 2, "a x  -> gammcf gln", [said](Context& c, const Args& a) {
                   double gln = 0.0;
                   const double g = said(c, gcf(a[0], a[1], gln));
                   return Args{g, gln};
                 }});
  reg.push_back({"dchiin", 2, "p df", [](Context&, const Args& a) { return Args{dchiin(a[0], a[1])}; }});
}

}  // namespace morvelan::probe
