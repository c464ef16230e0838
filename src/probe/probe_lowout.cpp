/*
 * Makes the low-outlier screening routines callable by name from the probe's input. Each entry
 * turns the typed numbers into a routine's arguments and returns the results as doubles for main
 * to print. Entries with a fixed count rely on main's check of it, while the others treat the
 * whole line as data and take its length as the sample size.
 */
#include <vector>

#include "lowout/lowout.h"
#include "probe/probe.h"

namespace morvelan::probe {

void register_lowout_probes(ProbeRegistry& reg) {
  reg.push_back({"ggbcritp", 3, "n r eta  -> multiple Grubbs-Beck p-value",
                 [](Context& ctx, const std::vector<double>& a) {
                   // An absent p-value is printed as kNoPValue, so the line still holds one
                   // number.
                   return std::vector<double>{
                       ggbcritp(ctx, int_arg(a[0]), int_arg(a[1]), a[2]).value_or(kNoPValue)};
                 }});
  reg.push_back({"fggb", 4, "n r eta p  -> p-value integrand at probability level p",
                 [](Context& ctx, const std::vector<double>& a) {
                   // The struct takes eta first, although the line gives n and r before it.
                   const GgbParams prm{a[2], int_arg(a[0]), int_arg(a[1])};
                   return std::vector<double>{fggb(ctx, prm, a[3])};
                 }});
  reg.push_back({"mgbtp", -1, "q1 q2 ... qn  -> number of low outliers, then p-values 1..n/2",
                 [](Context& ctx, const std::vector<double>& a) {
                   const int n = static_cast<int>(a.size());
                   // Prefilled with -99, which is what prints for an entry that mgbtp leaves
                   // unset.
                   std::vector<double> pv(static_cast<std::size_t>(n) + 1, -99.0);
                   const int k = mgbtp(ctx, a, n, pv);
                   std::vector<double> res{static_cast<double>(k)};
                   // Integer division: five values print two p-values after the count.
                   res.insert(res.end(), pv.begin(), pv.begin() + n / 2);
                   return res;
                 }});
  reg.push_back({"mgbt_sweep", -1, "p1 p2 ... ph  -> count accepted by the sweep rule",
                 [](Context&, const std::vector<double>& a) {
                   return std::vector<double>{
                       static_cast<double>(mgbt_sweep(a, static_cast<int>(a.size())))};
                 }});
}

}  // namespace morvelan::probe
