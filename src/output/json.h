// The machine-readable result of a station: one JSON document holding the
// settings in force, the input counts, the low-outlier screening, the three
// fits with their MSEs, the fifteen frequency rows, the observations as the
// fit used them, the rows at requested probabilities, the sorted exact
// observations, the trend and change-point
// tests of the systematic record and the warnings. Every
// number is the double the analysis computed, written in its shortest
// round-trip form; a value that is not finite is written as null. The
// document's layout is versioned by its "schema" key (docs/json.md).
#pragma once

#include <ostream>
#include <string>

#include "morvelan/types.h"

namespace morvelan {

// Layout version of the document (the "schema" key).
inline constexpr int kJsonSchemaVersion = 8;

// The document's names of an option's meaning ("weighted") and of a record
// flag ("regulation"); the summary table and the Python module show the same.
const char* json_name(WeightOption option);
const char* json_name(RecordFlag flag);

// The document of `result` as text: indented by two blanks, ending with a
// newline.
std::string json_text(const StationResult& result);

// The code of a low-outlier method without padding ("MGBT", "GBT", "FIXE",
// "NONE"): the document's low_outliers.code.
const char* low_outlier_code(LowOutlierMethod m);

// The document's name of the small-sample constants: "all" or "exact".
const char* constants_name(EmaConstants c);

// The document's name of the stopping rule: "standard" or "fixed_point".
const char* convergence_name(EmaConvergence c);

// Writes json_text(result) to `out`.
void write_json(const StationResult& result, std::ostream& out);

}  // namespace morvelan
