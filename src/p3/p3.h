// Pearson Type III distribution: conversions, distribution functions and
// truncated moments.
#pragma once

#include "p3/fp_gamma.h"
#include "p3/fp_z.h"
#include "p3/mp3.h"
#include "p3/p3conv.h"
#include "p3/p3dist.h"
#include "p3/p3types.h"
#include "p3/wilson_hilferty.h"
