// Low-outlier screening: the single Grubbs-Beck test of Bulletin 17B, the
// multiple Grubbs-Beck test of Cohn et al. (2013), a user threshold, or none.
#pragma once

#include "lowout/gbtest.h"
#include "lowout/low_outlier_rule.h"
#include "support/limits.h"
#include "lowout/mgbt.h"
