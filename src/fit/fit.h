// Umbrella header of the frequency-curve fit: the station fit, the quantile
// variance and the quantile confidence limits.
#pragma once

#include "fit/ci_ema.h"
#include "fit/emafit.h"
#include "fit/var_ema.h"
