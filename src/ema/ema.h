// Umbrella header of the EMA estimation core.
#pragma once

#include "ema/ema_types.h"
#include "ema/expmomderiv.h"
#include "ema/p3est_ema.h"
#include "ema/skew_mse.h"
#include "ema/var_mom.h"
