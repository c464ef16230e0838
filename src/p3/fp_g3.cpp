// Three-parameter gamma distribution: tau + beta*Y.
#include "p3/fp_gamma.h"

namespace morvelan {

double fp_g3_cdf(Computation& ctx, double x, const P3Params& p) { return fp_g2_cdf(ctx, x - p.tau, p.alpha, p.beta); }

double fp_g3_icdf(Computation& ctx, double p, const P3Params& par) { return par.tau + fp_g2_icdf(ctx, p, par.alpha, par.beta); }

}  // namespace morvelan
