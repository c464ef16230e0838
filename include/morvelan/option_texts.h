// The texts of the options' enums: one table per enum gives, for each of its
// values, the code a specification file writes, the text the report prints,
// the name the JSON document, the summary table and the Python module show,
// what --help says it means and, for the low-outlier methods, the plot's
// legend line. The readers, the report, the JSON writer, the help, the plot
// and the Python module take their texts from here; a new value is one new
// row.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "morvelan/types.h"

namespace morvelan {

template <typename E>
struct EnumText {
  E value;
  // As a specification file writes it (upper case); empty for a value that
  // no code names (WeightOption::other: any other text).
  std::string_view code;
  std::string_view report;  // as the text report prints it
  std::string_view json;    // in the JSON document, the summary table and Python
  std::string_view help;    // what it means, as --help says it
  // The line the plot's legend gives it, "{}" standing for what it found
  // ("1 low outlier"); empty where the plot names none (every enum but
  // LowOutlierMethod).
  std::string_view legend;
};

// The rows are in the order --help lists the codes (the default first).

inline constexpr EnumText<LowOutlierMethod> kLowOutlierMethodTexts[] = {
    {LowOutlierMethod::multiple_grubbs_beck, "MGBT", "MGBT", "multiple_grubbs_beck", "multiple Grubbs-Beck test",
     "Multiple Grubbs-Beck test: {}"},
    {LowOutlierMethod::grubbs_beck, "GBT", "GBT ", "grubbs_beck", "single Grubbs-Beck test", "Grubbs-Beck test: {}"},
    {LowOutlierMethod::fixed, "FIXE", "FIXE", "fixed", "the fixed threshold LOTHRESH",
     "Fixed low-outlier threshold: {}"},
    {LowOutlierMethod::none, "NONE", "NONE", "none", "none", "No low-outlier test"},
};

// A_S_SKEW_OPT: a code beginning with EMA means ema (the report prints the
// code as given).
inline constexpr EnumText<SiteSkewMethod> kSiteSkewMethodTexts[] = {
    {SiteSkewMethod::adje, "ADJE", "ADJE", "adje", "EMA estimate adjusted to the Bulletin 17B value", ""},
    {SiteSkewMethod::ema, "EMA", "EMA ", "ema", "the EMA estimate", ""},
    {SiteSkewMethod::b17b, "B17B", "B17B", "b17b", "the Bulletin 17B formula", ""},
};

// SKEWOPT and SDOPT (the report prints the option's text as given).
inline constexpr EnumText<WeightOption> kWeightOptionTexts[] = {
    {WeightOption::station, "STATION", "STATION", "station", "not at all (the at-site skew)", ""},
    {WeightOption::weighted, "WEIGHTED", "WEIGHTED", "weighted", "weighted with the at-site skew by their MSEs",
     ""},
    {WeightOption::generalized, "GENERALIZED", "GENERALIZED", "generalized", "in place of the at-site skew", ""},
    {WeightOption::general_var, "GENERAL/VAR", "GENERAL/VAR", "general_var",
     "in place of it, its MSE entering the confidence limits, whatever its size", ""},
    {WeightOption::other, "", "", "other", "taken as WEIGHTED", ""},
};

inline constexpr EnumText<EmaConstants> kEmaConstantsTexts[] = {
    {EmaConstants::all_observations, "ALL", "ALL", "all", "all observations", ""},
    {EmaConstants::exact_observations, "EXACT", "EXACT", "exact", "the exact observations only", ""},
};

inline constexpr EnumText<EmaConvergence> kEmaConvergenceTexts[] = {
    {EmaConvergence::standard, "STANDARD", "STANDARD", "standard", "at the first step of distance 1e-10 or less",
     ""},
    {EmaConvergence::fixed_point, "FIXED_POINT", "FIXED_POINT", "fixed_point",
     "at the fixed point, where rounding stops the steps from shrinking", ""},
};

inline constexpr EnumText<RecordFlag> kRecordFlagTexts[] = {
    {RecordFlag::regulation, "REGULATION", "REGULATION", "regulation", "regulation or diversion", ""},
    {RecordFlag::urbanization, "URBANIZATION", "URBANIZATION", "urbanization",
     "urbanization (or mining, channelization...)", ""},
    {RecordFlag::estimate, "ESTIMATE", "ESTIMATE", "estimate", "estimated", ""},
};

// The kind of a year has no code; the report prints its abbreviation.
inline constexpr EnumText<ObservationType> kObservationTypeTexts[] = {
    {ObservationType::systematic, "", "Syst", "systematic", "covered by a threshold at or below the gage base", ""},
    {ObservationType::historic, "", "Hist", "historic", "a recorded peak in a year that is not systematic", ""},
    {ObservationType::censored, "", "Cens", "censored", "covered by a threshold above the gage base, no peak", ""},
};

// The table of each enum (found by overload on a value of the enum).
constexpr std::span<const EnumText<LowOutlierMethod>> table_of(LowOutlierMethod) { return kLowOutlierMethodTexts; }
constexpr std::span<const EnumText<SiteSkewMethod>> table_of(SiteSkewMethod) { return kSiteSkewMethodTexts; }
constexpr std::span<const EnumText<WeightOption>> table_of(WeightOption) { return kWeightOptionTexts; }
constexpr std::span<const EnumText<EmaConstants>> table_of(EmaConstants) { return kEmaConstantsTexts; }
constexpr std::span<const EnumText<EmaConvergence>> table_of(EmaConvergence) { return kEmaConvergenceTexts; }
constexpr std::span<const EnumText<RecordFlag>> table_of(RecordFlag) { return kRecordFlagTexts; }
constexpr std::span<const EnumText<ObservationType>> table_of(ObservationType) { return kObservationTypeTexts; }

// The rows of E's table.
template <typename E>
constexpr std::span<const EnumText<E>> enum_texts() {
  return table_of(E{});
}

// The row of `value` (every value has one).
template <typename E>
constexpr const EnumText<E>& enum_text(E value) {
  for (const EnumText<E>& t : enum_texts<E>())
    if (t.value == value) return t;
  return enum_texts<E>().front();
}

// The value whose code is `code` (exact comparison); none for another text.
template <typename E>
constexpr std::optional<E> enum_of_code(std::string_view code) {
  for (const EnumText<E>& t : enum_texts<E>())
    if (!t.code.empty() && t.code == code) return t.value;
  return std::nullopt;
}

// The value whose JSON name is `name`; none for another text.
template <typename E>
constexpr std::optional<E> enum_of_json(std::string_view name) {
  for (const EnumText<E>& t : enum_texts<E>())
    if (t.json == name) return t.value;
  return std::nullopt;
}

// The codes in table order, separated by ", " and the last by `last_separator`
// ("MGBT, GBT, FIXE or NONE"); values without a code are left out.
template <typename E>
std::string enum_codes(std::string_view last_separator = ", ") {
  std::string out;
  std::size_t listed = 0, count = 0;
  for (const EnumText<E>& t : enum_texts<E>()) count += t.code.empty() ? 0 : 1;
  for (const EnumText<E>& t : enum_texts<E>()) {
    if (t.code.empty()) continue;
    if (listed > 0) out += listed + 1 == count ? last_separator : std::string_view(", ");
    out += t.code;
    ++listed;
  }
  return out;
}

// An option's text as the report and the JSON document print it: as the
// specification file wrote it (StationSpec::as_written), else the code of
// its value (WEIGHTED for WeightOption::other, which is read as WEIGHTED).
constexpr std::string_view option_text(WeightOption value, std::string_view as_written) {
  if (!as_written.empty()) return as_written;
  return enum_text(value == WeightOption::other ? WeightOption::weighted : value).code;
}
constexpr std::string_view option_text(SiteSkewMethod value, std::string_view as_written) {
  return as_written.empty() ? enum_text(value).code : as_written;
}

// What StationSpec::as_written keeps of an option's text: the text, or
// nothing when it is the code option_text gives without it.
template <typename E>
std::string as_written_text(E value, std::string_view text) {
  return text == option_text(value, {}) ? std::string() : std::string(text);
}

}  // namespace morvelan
