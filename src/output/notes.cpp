#include "output/notes.h"

#include <cstdio>

#include "support/text.h"

namespace morvelan {

std::string trend_note(const StationResult& r, std::string_view file) {
  if (!r.trend) return {};
  const TrendResult& t = *r.trend;
  const bool trend = t.mann_kendall.p_value < kTrendNoteLevel;
  const bool change = t.pettitt.p_value < kTrendNoteLevel;
  if (!trend && !change) return {};
  const std::string_view name = rtrim(file);
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "note: %.*s%sthe systematic record (%d peaks) shows %s at the 5 %% level: Mann-Kendall p = %.3g"
                " (Sen's slope %.4g flow units per year), Pettitt p = %.3g (change after water year %d); the"
                " frequency curve assumes independent, identically distributed annual peaks",
                static_cast<int>(name.size()), name.data(), name.empty() ? "" : ": ", t.n,
                trend && change ? "a trend and a change point" : trend ? "a trend" : "a change point",
                t.mann_kendall.p_value, t.sen_slope, t.pettitt.p_value, t.pettitt.year);
  return buf;
}

}  // namespace morvelan
