// morvelan: flood-frequency analysis of the annual peak discharges of a
// stream gage. Log-Pearson Type III fitted by the Expected Moments
// Algorithm, with low-outlier screening (single or multiple Grubbs-Beck
// test), regional-skew weighting and fifteen quantiles with 95 % confidence
// limits.
//
//   morvelan::Station st = morvelan::read_station("site.spc");
//   morvelan::StationResult r = morvelan::analyse_station(st);
//   const morvelan::FrequencyRow& q100 = r.frequency[12];  // AEP 0.01
//   morvelan::AnalysisOptions o;
//   o.aep = {0.001, 0.0001};  // the 1,000- and 10,000-year floods
//   o.confidence = 0.90;
//   const morvelan::RequestedRows& q = *morvelan::analyse_station(st, nullptr, o).requested;
//   if (r.trend) std::cout << r.trend->mann_kendall.p_value << '\n';
//   morvelan::write_report(r, std::cout);
//   morvelan::write_study_page({{"site.spc", &r}}, "study.html");
//
// Every function reports a failure by throwing morvelan::Error with the
// message the console program prints.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "morvelan/import_options.h"
#include "morvelan/types.h"

namespace morvelan {

// The version as the program's banner prints it ("0.950").
std::string version();

// A text of a station (its name, a file name, an option text) as the
// outputs other than the report show it: without the blanks around it, as
// valid UTF-8; a character that a cut at column 80 broke off at the end is
// dropped, and every other part that is not UTF-8 becomes U+FFFD.
std::string display_text(std::string_view text);

// The names the JSON document gives a record flag ("regulation",
// "urbanization", "estimate") and an option's meaning ("station",
// "weighted", "generalized", "general_var", "other").
const char* json_name(RecordFlag flag);
const char* json_name(WeightOption option);

// A failure of reading or analysis: the message the console program
// prints, its exit status, for some stops what to change in the
// specification file (empty otherwise), the warnings found before it and,
// for a stop of the analysis, what the analysis had recorded.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int status = 1, std::string hint = {},
                 std::vector<Warning> warnings = {}, std::vector<Diagnostic> diagnostics = {})
      : std::runtime_error(message),
        status_(status),
        hint_(std::move(hint)),
        warnings_(std::move(warnings)),
        diagnostics_(std::move(diagnostics)) {}
  int status() const { return status_; }
  const std::string& hint() const { return hint_; }
  // Warnings the analysis had found on the input when it stopped.
  const std::vector<Warning>& warnings() const { return warnings_; }
  // The diagnostics the analysis had recorded when it stopped, in order
  // (among them the console line of the stop, where it wrote one), as
  // StationResult::diagnostics would have held them.
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

 private:
  int status_;
  std::string hint_;
  std::vector<Warning> warnings_;
  std::vector<Diagnostic> diagnostics_;
};

// A station's inputs: its settings and its peak records.
struct Station {
  std::string spec_name;  // the specification file (empty for a station built in memory)
  StationSpec spec;
  std::vector<DataRecord> records;
  int spec_lines = 0;  // lines of the specification file
  int data_lines = 0;  // lines of the data file
  // Warnings of reading or importing the station; analyse_station puts
  // them first among the result's warnings.
  std::vector<Warning> warnings;
};

// Reads a specification file and the data file it names (file names
// relative to the working directory, as the program reads them).
Station read_station(const std::string& spec_path);

// A station built in memory: `spec` with its numbers and codes set (the
// texts of the options are set from the enums), and the records. The
// records get the warnings the data-file reader gives the same Q and QINT
// lines (a second record for a year, a lower bound above the upper, a
// negative flow), naming "records" (or "SPEC_NAME records") and the
// record's position, from 1, as its line.
Station make_station(StationSpec spec, std::vector<DataRecord> records);

// A station from the text of a specification file (its keyword lines, read
// by the same rules as a file; an I line is read but no data file is
// opened) and its peak records in memory, with the warnings of both as
// make_station gives them. `spec_name` names the station in messages and
// in the report.
Station station_from_text(std::string_view spec_text, std::vector<DataRecord> records,
                          const std::string& spec_name = "");

// The station with other settings: `spec_text` (keyword lines, read as by
// station_from_text) replaces its settings; its records, names and the
// warnings that are not of its specification file (of the data file, of
// the import) are kept, and the new text's warnings added. The report's
// station line is kept when the name is unchanged.
Station with_settings(const Station& station, std::string_view spec_text);

// The import of an annual-peak file (the NWIS RDB "peak" download, or a
// saved response of the Water Data API, GeoJSON or CSV, told apart by their
// first bytes): one station per site, in the order in which the sites first
// appear, each as morvelan-import writes its SITE.spc and SITE.txt and the
// program reads them (spec_name "SITE.spc"), with the importer's warnings on
// the station. With `strict`, any import warning is an Error carrying them.
// (NwisImportOptions: morvelan/import_options.h.)
std::vector<Station> import_nwis(const std::string& path, const NwisImportOptions& options = {});

// Downloads the annual peaks of the sites ("01594440" or "USGS-01594440")
// and imports them as import_nwis does: from the Water Data API (source
// "waterdata": every page followed, the API key from the environment
// variable API_USGS_PAT sent as X-Api-Key; the base URL from base_url, else
// MORVELAN_WATERDATA_URL, else the service) or from the legacy NWIS peak
// service (source "nwis", MORVELAN_NWIS_URL). Retries with a doubling wait
// on 429 and 5xx answers, cut connections and timeouts (a longer
// Retry-After honoured, no wait above max_wait_seconds). With out_dir, the
// files that `morvelan-import --fetch` writes are written there (the
// stations, each saved response as SITE.peaks.json or SITE.peaks.rdb, and
// SITES.cmd; nothing overwritten). A failed download or import is an Error
// and writes nothing.
struct FetchPeaksOptions {
  std::string source = "waterdata";  // or "nwis"
  std::string base_url;
  double timeout_seconds = 60.0;
  int retries = 4;
  double retry_wait_seconds = 2.0;
  double max_wait_seconds = 120.0;
  std::string out_dir;  // empty: nothing written
  NwisImportOptions import;  // its site is not used
};
std::vector<Station> fetch_peaks(const std::vector<std::string>& sites, const FetchPeaksOptions& options = {});

// Analyses the station. The console messages of the computation (input
// notices, diagnostics) go to `console` when it is given. A station built
// in memory whose flows, thresholds or settings are not finite numbers, or
// that holds more records or thresholds than a file may, is refused with
// an Error. The result's warnings are the station's own (reading, import)
// followed by those of the analysis (peaks outside the period or in
// uncovered years, historic peaks below their threshold, the cycling
// correction with uncovered gaged years). `options` change no printed value
// (AnalysisOptions: threads for the low-outlier test, every p-value in full,
// rows at requested AEPs and confidence level in StationResult::requested;
// a requested probability or level outside (0, 1) is an Error).
StationResult analyse_station(const Station& station, std::ostream* console = nullptr,
                              const AnalysisOptions& options = {});

// "warning: FILE:LINE: text" (no line where none applies), as the program
// prints a warning on standard error.
std::string format_warning(const Warning& warning);

// The message of a result's values that are not finite numbers
// (StationResult::non_finite), as the program prints it and the JSON
// document's status_message gives it: "Error: the analysis gave
// quantiles, confidence limits that are not finite numbers; likely cause:
// ...".
std::string non_finite_message(const NonFinite& values);

// The console text of each of a station's diagnostics (those of
// StationResult::diagnostics or Error::diagnostics, in order): the lines the
// program printed for it, each ending in a newline; empty where it printed
// nothing (an error reporter's message past its count of prints). A
// diagnostic not written on the console (console false: the requested
// rows') has the text its own computation wrote (RequestedRows::console).
std::vector<std::string> diagnostic_messages(const std::vector<Diagnostic>& diagnostics);

// The text report and the CSV records of an analysed station.
void write_report(const StationResult& result, std::ostream& out);
void write_csv(const StationResult& result, std::ostream& out);

// The JSON document of an analysed station (docs/json.md): every number at
// full double precision, in shortest round-trip form.
void write_json(const StationResult& result, std::ostream& out);
std::string json_text(const StationResult& result);

// The frequency and record plots of an analysed station as the bytes of a
// file of `format` ("svg", "png" or "pdf"). An unknown format is an Error,
// and so is a plot that cannot be drawn (the plot module
// libmorvelan-cairo.so not found, for one).
std::string plot_bytes(const StationResult& result, const std::string& format);

// The formats of a station's files, as the program names their files:
// "report" (.out), "csv", "json", "svg", "png", "pdf".
std::vector<std::string> output_formats();

// The bytes of the file of `format` (one of output_formats()) of an
// analysed station, as the program writes it. An unknown format, or a plot
// that cannot be drawn, is an Error.
std::string output_bytes(const StationResult& result, const std::string& format);

// The study page of a batch: one self-contained HTML page (styles and
// script inline, the plots as SVG, nothing fetched) with a table of the
// stations in the order given (name, site, years and counts, skews, the
// 0.01 and 0.002 AEP floods with their limits, the trend p-values,
// warnings, status), sortable by each column and filtered by name; a row
// opens to the station's plots, fifteen rows, fit, trend tests, warnings
// and links to its files; failed stations are listed with their message.
// `title` heads the page (empty: "morvelan study page").
std::string study_page_html(const std::vector<StudyStation>& stations, const std::string& title = "");

// Writes the study page to `path`: under a temporary name beside it,
// given the name only when complete; an existing file is never replaced.
// A failure (the name exists, a full disk...) is an Error naming the file
// and the reason, and leaves nothing.
void write_study_page(const std::vector<StudyStation>& stations, const std::string& path,
                      const std::string& title = "");

}  // namespace morvelan
