// Small RDB peak files in the layout NWIS serves: comment block with the
// site list, header of column names, format line, tab-separated rows.
#pragma once

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "input/nwis_import.h"
#include "input/rdb.h"
#include "driver_test_util.h"

namespace morvelan::nwis::test {

inline const std::vector<std::string> kPeakColumns = {
    "agency_cd", "site_no",      "peak_dt", "peak_tm", "peak_va",    "peak_cd",      "gage_ht",
    "gage_ht_cd", "year_last_pk", "ag_dt",  "ag_tm",   "ag_gage_ht", "ag_gage_ht_cd"};
inline const char* kPeakFormat = "5s\t15s\t10d\t6s\t8s\t33s\t8s\t27s\t4s\t10d\t6s\t8s\t27s";

// One row of the standard layout.
struct Peak {
  std::string date;
  std::string value;
  std::string codes;
  std::string since;  // year_last_pk
  std::string site = "01234500";
};

inline std::string peak_row(const Peak& p) {
  return "USGS\t" + p.site + "\t" + p.date + "\t\t" + p.value + "\t" + p.codes + "\t\t\t" + p.since + "\t\t\t\t";
}

// A file of the standard layout; `sites` are the lines of the site list.
inline std::string peak_file(const std::vector<Peak>& peaks,
                             const std::vector<std::string>& sites = {"USGS 01234500 EXAMPLE CREEK NEAR TESTVILLE, XX"},
                             const std::string& eol = "\n") {
  std::string s = "#" + eol + "# U.S. Geological Survey" + eol + "#" + eol + "# Sites in this file include:" + eol;
  for (const std::string& l : sites) s += "#  " + l + eol;
  s += "#" + eol;
  for (std::size_t i = 0; i < kPeakColumns.size(); ++i) s += (i ? "\t" : "") + kPeakColumns[i];
  s += eol + std::string(kPeakFormat) + eol;
  for (const Peak& p : peaks) s += peak_row(p) + eol;
  return s;
}

inline RdbTable table_of(const std::string& text, const std::string& name = "test.rdb") {
  std::istringstream in(text);
  return read_rdb(in, name);
}

inline std::vector<ImportedStation> import_text(const std::string& text, const ImportOptions& o = {}) {
  return import_nwis(table_of(text), o);
}

inline ImportedStation import_one(const std::vector<Peak>& peaks, const ImportOptions& o = {}) {
  auto v = import_text(peak_file(peaks), o);
  if (v.size() != 1) throw std::runtime_error("expected one station");
  return v.front();
}

// Consecutive systematic peaks of water years a..b (March dates, flow 1000 + year).
inline std::vector<Peak> systematic(int a, int b) {
  std::vector<Peak> v;
  for (int y = a; y <= b; ++y) v.push_back({std::to_string(y) + "-03-15", std::to_string(1000 + y), "", ""});
  return v;
}

// The imported peak of a water year, or null when the year has none.
inline const AnnualPeak* peak_of(const ImportedStation& st, int year) {
  for (const AnnualPeak& p : st.peaks)
    if (p.year == year) return &p;
  return nullptr;
}

inline bool any_warning(const ImportedStation& st, const std::string& part) {
  for (const Warning& w : st.warnings)
    if (w.text.find(part) != std::string::npos) return true;
  return false;
}

// A fresh temporary directory per test, removed afterwards.
using TempDir = morvelan::testing::TempDir;

}  // namespace morvelan::nwis::test
