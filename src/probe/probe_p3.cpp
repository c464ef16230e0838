// Probe entries of the Pearson Type III routines.
#include <array>
#include <cmath>
#include <stdexcept>

#include "numerics/normal.h"
#include "p3/p3.h"
#include "probe/probe.h"

namespace morvelan::probe {

namespace {
using Args = std::vector<double>;
using Out = std::vector<double>;

// Takes three consecutive values from index i. Nothing is checked here, so an entry's argument
// count must cover i + 2: qp3 reads from index 1 and declares 4 arguments.
P3Moments moments(const Args& a, size_t i) { return P3Moments{a[i], a[i + 1], a[i + 2]}; }
// Same layout rule as moments, in the order tau, alpha, beta.
P3Params params(const Args& a, size_t i) { return P3Params{a[i], a[i + 1], a[i + 2]}; }
RawMoments raw(const Args& a, size_t i) { return RawMoments{a[i], a[i + 1], a[i + 2]}; }
// The three overloads of out fix the printed order of each form, which matches the order the
// readers above expect. The output of one conversion can therefore be typed as the input of the
// next.
Out out(const P3Moments& m) { return {m.mean, m.variance, m.skew}; }
Out out(const P3Params& p) { return {p.tau, p.alpha, p.beta}; }
Out out(const RawMoments& r) { return {r.m1, r.m2, r.m3}; }
// Used for orders and counts; a fraction is rounded to the nearest integer, not rejected.
int to_int(double v) { return int_arg(v); }
}  // namespace

// The conversion entries come first and share one pattern: the helpers build the input struct, the
// routine fills a second struct through its last argument, and out flattens that for printing. The
// distribution entries after them return a single value in most cases and hand over the context
// where the routine takes one.
void register_p3_probes(ProbeRegistry& reg) {
  reg.push_back({"m2p", 3, "M V G -> tau alpha beta", [](Context&, const Args& a) {
                   P3Params p;
                   // The result arrives through the second argument, so p must be declared before
                   // the call.
                   moments_to_parameters(moments(a, 0), p);
                   return out(p);
                 }});
  reg.push_back({"p2m", 3, "tau alpha beta -> M V G", [](Context&, const Args& a) {
                   P3Moments m;
                   parameters_to_moments(params(a, 0), m);
                   return out(m);
                 }});
  reg.push_back({"m2mn", 3, "M V G -> m1 m2 m3", [](Context&, const Args& a) {
                   RawMoments r;
                   moments_to_raw(moments(a, 0), r);
                   return out(r);
                 }});
  reg.push_back({"mn2m", 3, "m1 m2 m3 -> M V G", [](Context&, const Args& a) {
                   P3Moments m;
                   raw_to_moments(raw(a, 0), m);
                   return out(m);
                 }});
  reg.push_back({"p2mn", 3, "tau alpha beta -> m1 m2 m3", [](Context&, const Args& a) {
                   RawMoments r;
                   parameters_to_raw(params(a, 0), r);
                   return out(r);
                 }});
  reg.push_back({"mn2p", 3, "m1 m2 m3 -> tau alpha beta", [](Context&, const Args& a) {
                   P3Params p;
                   raw_to_parameters(raw(a, 0), p);
                   return out(p);
                 }});
  reg.push_back({"wh_weight", 1, "G", [](Context&, const Args& a) { return Out{wh_weight(a[0])}; }});
  // The entries keep the routines' former names.
  reg.push_back({"whlp2z", 2, "x G", [](Context&, const Args& a) { return Out{wilson_hilferty_z(a[0], a[1])}; }});
  // Takes z where whlp2z takes x, with the skew second in both, so a result of one can be put in
  // the first place of the other.
  reg.push_back({"whz2lp", 2, "z G", [](Context&, const Args& a) { return Out{wilson_hilferty_k(a[0], a[1])}; }});
  // The probability comes first and the moments start at index 1: the line "qp3 0.9 3 0.1 0.2"
  // gives p = 0.9 and moments 3, 0.1, 0.2.
  reg.push_back({"qp3", 4, "p M V G", [](Context& c, const Args& a) { return Out{pearson3_quantile(c, a[0], moments(a, 1))}; }});
  reg.push_back({"pp3", 4, "x M V G", [](Context& c, const Args& a) { return Out{pearson3_cdf(c, a[0], moments(a, 1))}; }});
  // One call delivers density and distribution value through its reference arguments; both are
  // printed, density first.
  reg.push_back({"sp_z", 1, "z -> pdf cdf", [](Context&, const Args& a) {
                   double pdf, cdf;
                   sp_z(a[0], pdf, cdf);
                   return Out{pdf, cdf};
                 }});
  reg.push_back({"fp_z_pdf", 1, "z", [](Context&, const Args& a) { return Out{fp_z_pdf(a[0])}; }});
  reg.push_back({"fp_z_cdf", 1, "z", [](Context&, const Args& a) { return Out{fp_z_cdf(a[0])}; }});
  // Calls the same normal_quantile as the dnorin entry, but without the single-precision domain
  // check, so this entry records no diagnostic of its own.
  reg.push_back({"fp_z_icdf", 1, "p", [](Context&, const Args& a) { return Out{normal_quantile(a[0])}; }});
  reg.push_back({"fp_g1_pdf", 2, "x alpha", [](Context&, const Args& a) { return Out{fp_g1_pdf(a[0], a[1])}; }});
  reg.push_back(
      {"fp_g1_cdf", 2, "x alpha", [](Context& c, const Args& a) { return Out{fp_g1_cdf(c, a[0], a[1])}; }});
  reg.push_back({"fp_g1_icdf", 2, "p alpha", [](Context&, const Args& a) { return Out{fp_g1_icdf(a[0], a[1])}; }});
  // The two-parameter routines take alpha and beta as separate numbers, while the fp_g3 entries
  // below pack tau, alpha and beta into a P3Params from index 1.
  reg.push_back({"fp_g2_cdf", 3, "x alpha beta",
                 [](Context& c, const Args& a) { return Out{fp_g2_cdf(c, a[0], a[1], a[2])}; }});
  reg.push_back({"fp_g2_icdf", 3, "p alpha beta",
                 [](Context& c, const Args& a) { return Out{fp_g2_icdf(c, a[0], a[1], a[2])}; }});
  reg.push_back({"fp_g3_cdf", 4, "x tau alpha beta",
                 [](Context& c, const Args& a) { return Out{fp_g3_cdf(c, a[0], params(a, 1))}; }});
  reg.push_back({"fp_g3_icdf", 4, "p tau alpha beta",
                 [](Context& c, const Args& a) { return Out{fp_g3_icdf(c, a[0], params(a, 1))}; }});
  reg.push_back({"mp3", 6, "a b M V G n (n = 1..12) -> E[X^k | a <= X <= b], k = 1..n",
                 [](Context& c, const Args& a) {
                   // The order comes last on the line, after the two bounds and the three moments
                   // in a[2] to a[4].
                   const int n = to_int(a[5]);
                   std::array<double, 64> m{};
                   // The limit is the size of the buffer. The test must stand before the span is
                   // built: 65 would reach past the array, and a negative n would become a huge
                   // unsigned length.
                   if (n < 1 || n > 64) throw std::invalid_argument("n must be 1 to 64");
                   // The span covers just the first n slots, and the same n is passed as the
                   // highest order, so slot k - 1 belongs to order k.
                   mp3(c, a[0], a[1], moments(a, 2), std::span<double>(m.data(), n), n);
                   // Copies only the n requested moments; the unused slots of the buffer are not
                   // printed.
                   return Out(m.begin(), m.begin() + n);
                 }});
  // The order k is rounded to an integer, while the shape and both bounds pass through as typed.
  reg.push_back({"fp_g1_mom_trc", 4, "alpha lower upper k", [](Context& c, const Args& a) {
                   return Out{fp_g1_mom_trc(c, a[0], a[1], a[2], to_int(a[3]))};
                 }});
  // The bounds follow the parameters here, at a[2] and a[3], whereas mp3 puts them first.
  reg.push_back({"fp_g2_mom_trc", 5, "alpha beta lower upper k", [](Context& c, const Args& a) {
                   return Out{fp_g2_mom_trc(c, a[0], a[1], a[2], a[3], to_int(a[4]))};
                 }});
  reg.push_back(
      // -99: a coefficient beyond e^500, as the probe has always printed it.
      {"choose", 2, "n k",
       [](Context& c, const Args& a) { return Out{choose(c, to_int(a[0]), to_int(a[1])).value_or(-99.0)}; }});
}

}  // namespace morvelan::probe
