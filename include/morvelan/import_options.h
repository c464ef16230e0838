// The options of the import of an annual-peak file, as morvelan-import, the
// API (import_nwis, fetch_peaks) and the Python module take them. One
// definition for all of them: the importer reads these same structs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvelan {

// The analysis settings the import writes into SITE.spc (morvelan-import's
// --genskew, --skewsd, --skewmse, --skewopt, --lomethod, --csv): none is
// guessed. An imported station keeps the settings it was imported with.
struct NwisAnalysisSettings {
  std::optional<double> genskew;
  std::optional<double> skewsd;
  std::optional<double> skewmse;
  std::string skewopt = "STATION";  // STATION, WEIGHTED, GENERALIZED, GENERAL/VAR (any case)
  std::string lomethod = "MGBT";    // MGBT, GBT, NONE (any case)
  bool csv = false;                 // SITE.spc also asks for SITE.csv
};

// The import itself, with the settings above (o.genskew, o.skewopt...).
struct NwisImportOptions : NwisAnalysisSettings {
  std::string site;                         // only this site; empty: every site
  std::vector<std::string> exclude_codes;   // rows with any of these peak codes are removed
  std::vector<std::string> keep_codes;      // codes removed by default (3: dam failure) that are kept
  bool has_historic_threshold = false;      // historic_threshold given
  double historic_threshold = 0.0;          // threshold of the unrecorded historical years; else the
                                            // smallest historic peak
  bool strict = false;                      // a warning of the import is an error
};

}  // namespace morvelan
