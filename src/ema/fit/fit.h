// Umbrella header of the frequency-curve fit: the station fit, the quantile
// variance and the quantile confidence limits.
#pragma once

#include "ema/fit/ci_ema.h"
#include "ema/fit/emafit.h"
#include "ema/fit/var_ema.h"
