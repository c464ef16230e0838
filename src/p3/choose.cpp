// Binomial coefficient as a double.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "support/console.h"
#include "numerics/special.h"
#include "p3/mp3.h"
#include "support/stop.h"

namespace morvelan {

namespace {
constexpr const char* kChooseError = "ERROR IN CHOOSE: (N,K) ";

std::optional<double> choose_value(int n, int k) {
  // n - k in double: with a negative k it can exceed the int range.
  const double nk = static_cast<double>(n) - static_cast<double>(k);
  if (static_cast<double>(n) < 170.0) return dfac(n) / (dfac(k) * dfac(nk > 170.0 ? 171 : static_cast<int>(nk)));
  const double d = log_gamma_lanczos(n + 1.0) - log_gamma_lanczos(nk + 1.0) - log_gamma_lanczos(k + 1.0);
  if (!(d < 500.0)) return std::nullopt;
  return std::exp(d);
}
}  // namespace

std::optional<double> choose(Computation& ctx, int n, int k) {
  if (n < std::max(k, 0)) {
    stop_run(ctx, {ci(kChooseError), ci(n), ci(k)});
  }
  return choose_value(n, k);
}

std::optional<double> choose(int n, int k) {
  if (n < std::max(k, 0)) throw RunStop(console_text({ci(kChooseError), ci(n), ci(k)}), 1);
  return choose_value(n, k);
}

}  // namespace morvelan
