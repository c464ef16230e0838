// The plot input of an analysed station.
#pragma once

#include "morvelan/types.h"
#include "plot/plot.h"

namespace morvelan {

// The frequency and record plots' data of `result`:
//  - the fifteen rows of the final fit and its moments;
//  - every observation at its plotting position: exact peaks (systematic
//    or historic) as points, censored years and intervals as bars over the
//    range the fit used, with the perception thresholds as read;
//  - low outliers (peaks the screening recoded) at their recorded peak,
//    with the positions the screening gave them handed out in order of the
//    recorded peaks, so that the markers rise with the flows;
//  - ranges the screening recoded ("less than" years below the threshold)
//    as censored years over their recorded bounds;
//  - the screening's threshold, when it has one.
plot::PlotData plot_data(const StationResult& result);

}  // namespace morvelan
