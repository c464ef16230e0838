/*
 * Makes the plotting-position routine and two sorting routines callable by name from the probe's
 * input. No entry has a fixed argument count, so each derives its sample size from the length of
 * the line. Inputs are copied or unpacked into vectors of that size, the routine fills or sorts
 * them, and main prints what is returned.
 */
#include <vector>

#include "plotpos/plotpos.h"
#include "probe/probe.h"

namespace morvelan::probe {

void register_plotpos_probes(ProbeRegistry& reg) {
  // The entries keep the routines' former names (ppfit, porder).
  reg.push_back({"ppfit", -1,
                 "x1 xd1 x2 xd2 ...  -> plotting positions (log10 lower bound, log10 threshold pairs)",
                 [](Context& ctx, const std::vector<double>& a) {
                   // Two values make one observation; a last value without a partner is not used,
                   // so five values give n = 2.
                   const int n = static_cast<int>(a.size() / 2);
                   // Positions start at -1, which is what prints for a slot the routine does not
                   // fill.
                   std::vector<double> x(n), xd(n), pp(n, -1.0);
                   for (int i = 0; i < n; ++i) {
                     x[i] = a[2 * i];
                     xd[i] = a[2 * i + 1];
                   }
                   hirsch_stedinger_positions(ctx, n, x, xd, pp);
                   return pp;
                 }});
  reg.push_back({"porder", -1, "v1 v2 ...  -> stable ascending order, 1-based indices",
                 [](Context&, const std::vector<double>& a) {
                   const int n = static_cast<int>(a.size());
                   std::vector<int> perm(n);
                   stable_order(a, n, perm);
                   std::vector<double> res;
                   // The indices are 0-based in perm and shifted for printing: 2, 0, 1 prints as 3
                   // 1 2.
                   for (int k : perm) res.push_back(k + 1.0);
                   return res;
                 }});
  reg.push_back({"shellsort", -1, "v1 v2 ...  -> the values ascending",
                 [](Context&, const std::vector<double>& a) {
                   // The arguments are const and shellsort works in place, so it needs a copy.
                   std::vector<double> v = a;
                   shellsort(v, static_cast<int>(v.size()));
                   return v;
                 }});
}

}  // namespace morvelan::probe
