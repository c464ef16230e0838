// The regional skew of a fit and the signed regional MSE of the published
// routines, which printed it and read its sign and size as the use.
#include <cmath>

#include "ema/ema_types.h"

namespace morvelan {

double signed_regional_mse(const RegionalSkew& r) {
  switch (r.use) {
    case RegionalSkewUse::weighted: return r.mse;
    case RegionalSkewUse::imposed: return r.mse == 0.0 ? 0.0 : -r.mse;
    case RegionalSkewUse::none: break;
  }
  return kNoRegionalSkew;
}

RegionalSkew regional_skew_from_signed_mse(double gr, double m) {
  if (m > 0.0) return {RegionalSkewUse::weighted, gr, m};
  if (m > -98.0) return {RegionalSkewUse::imposed, gr, std::fabs(m)};
  return {RegionalSkewUse::none, gr, 0.0};
}

}  // namespace morvelan
