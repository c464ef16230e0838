// Low-outlier screening of a station's observations.
#pragma once

#include <span>
#include <string>

#include "lowout/lowout_state.h"
#include "numerics/context.h"

namespace morvelan {

// Screens the n observations (log10 bounds ql_in/qu_in, log10 perception
// thresholds tl_in/tu_in, type codes dtype, "Syst" for the systematic record)
// by the method code state.gbtype: "NONE", "FIXE" (threshold lothresh, log10),
// "GBT " or "MGBT". Observations whose upper bound lies below the threshold
// are recoded as censored in (-6, gbthresh); every lower perception threshold
// is raised to at least the threshold. The outputs may share storage with the
// inputs. genskew_mse is not used. Fewer than six systematic point peaks give
// a console line and no screening; an unknown code with six or more ends the
// run.
void gbtest(Context& ctx, LowOutlierState& state, int n, std::span<const double> ql_in,
            std::span<const double> qu_in, std::span<const double> tl_in,
            std::span<const double> tu_in, std::span<const std::string> dtype, double lothresh,
            double genskew, double genskew_mse, std::span<double> ql, std::span<double> qu,
            std::span<double> tl, std::span<double> tu);

}  // namespace morvelan
