/*
 * Turns findings of an analysis into message texts and returns them as strings, leaving the
 * printing to the caller. The trend text is empty when no tests ran or neither p-value is low
 * enough, so an empty string means there is nothing to say. The message on non-finite numbers has
 * no such case and is built from whatever flags it is handed.
 */
#include "output/notes.h"

#include <cstdio>

#include "support/text.h"

namespace morvelan {

std::string trend_note(const StationResult& r, std::string_view file) {
  if (!r.trend) return {};
  const TrendResult& t = *r.trend;
  // The comparison is strict, so a p-value of exactly 0.05 draws no note.
  const bool trend = t.mann_kendall.p_value < kTrendNoteLevel;
  const bool change = t.pettitt.p_value < kTrendNoteLevel;
  if (!trend && !change) return {};
  const std::string_view name = rtrim(file);
  char buf[512];
  // A string_view need not end in a null character, hence the explicit length for the name; text
  // beyond 511 characters is cut.
  std::snprintf(buf, sizeof buf,
                "note: %.*s%sthe systematic record (%d peaks) shows %s at the 5 %% level: Mann-Kendall p = %.3g"
                " (Sen's slope %.4g flow units per year), Pettitt p = %.3g (change after water year %d); the"
                " frequency curve assumes independent, identically distributed annual peaks",
                static_cast<int>(name.size()), name.data(), name.empty() ? "" : ": ", t.n,
                trend && change ? "a trend and a change point" : trend ? "a trend" : "a change point",
                t.mann_kendall.p_value, t.sen_slope, t.pettitt.p_value, t.pettitt.year);
  return buf;
}

std::string non_finite_message(const NonFinite& v) {
  std::string what = v.moments ? "moments" : "";
  const auto add = [&what](const char* kind) { what += (what.empty() ? "" : ", ") + std::string(kind); };
  // If limits first fail in row 2 and quantiles in row 5, the message says "confidence limits,
  // quantiles"; a tie names the quantiles first. The flag also keeps the limits from being added
  // twice.
  const bool limits_first = v.first_limit_row && (!v.first_quantile_row || *v.first_limit_row < *v.first_quantile_row);
  if (limits_first) add("confidence limits");
  if (v.quantiles) add("quantiles");
  if (v.confidence_limits && !limits_first) add("confidence limits");
  char cause[160];
  switch (v.cause) {
    case NonFiniteCause::genskew:
      std::snprintf(cause, sizeof cause, "GENSKEW %.6g lies far outside the skews of annual peaks (about -3 to 3)",
                    v.value);
      break;
    case NonFiniteCause::skewsd:
      std::snprintf(cause, sizeof cause, "SKEWSD %.6g is not a usable standard error of the regional skew", v.value);
      break;
    case NonFiniteCause::threshold:
      std::snprintf(cause, sizeof cause, "THRESHOLD %d %d %.6g %.6g is not a usable perception threshold",
                    v.threshold.tyr_beg, v.threshold.tyr_end, v.threshold.tl_in, v.threshold.tu_in);
      break;
    case NonFiniteCause::unknown:
      std::snprintf(cause, sizeof cause, "check the peaks, the thresholds and the regional skew of the station");
      break;
  }
  return "Error: the analysis gave " + what + " that are not finite numbers; likely cause: " + cause;
}

}  // namespace morvelan
