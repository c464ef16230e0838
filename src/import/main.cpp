// morvelan-import: turns an annual-peak file (NWIS RDB, or a saved response
// of the Water Data API as GeoJSON or CSV), or the peaks it downloads by
// site number (--fetch), into one station per site ready for morvelan
// (SITE.spc, SITE.txt) and a command file SITES.cmd.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fetch/fetch.h"
#include "input/nwis_import.h"
#include "input/nwis_writer.h"
#include "input/rdb.h"
#include "input/relative_names.h"
#include "input/waterdata.h"
#include "support/publish.h"

namespace {

using namespace morvelan::nwis;

// Cuts at every comma and keeps empty pieces: "6,C" gives "6" and "C", "6,,C" has an empty element
// in the middle, and an empty string gives one empty element, not an empty list. Blanks are not
// trimmed, so "6, C" yields " C".
std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = s.find(',', b);
    out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return out;
    b = e + 1;
  }
}

// Changes ASCII a to z only, whatever the locale; digits and signs such as the slash in
// GENERAL/VAR pass through.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void print_warning(const Warning& w) {
  // A warning whose line is 0 or less concerns no particular line, so the file name stands without
  // a number.
  std::cerr << "warning: " << w.file << (w.line > 0 ? ":" + std::to_string(w.line) : std::string()) << ": " << w.text
            << '\n';
}

// The morvelan program beside this one (build/morvelan-import ->
// build/morvelan), as it was started; a bare name when this one came from
// the PATH or has no neighbour of that name.
std::string analysis_program(const char* argv0) {
  // A null argv0 becomes an empty string, which has no slash and so ends in the bare name;
  // building a std::string from a null pointer is undefined.
  const std::string self = argv0 != nullptr ? argv0 : "";
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return "morvelan";
  const std::string beside = self.substr(0, slash + 1) + "morvelan";
  std::error_code ec;
  // The error_code form returns false where the other overload would throw, so a path that cannot
  // be examined falls back to the bare name.
  return std::filesystem::is_regular_file(beside, ec) ? beside : "morvelan";
}

// Runs in a fixed order: parse, check the options, get the stations by download or from the file,
// apply --strict, write, report. Messages go to standard error and standard output carries only
// the names of the written files, so a script can read them. Returns the exit status.
int run(int argc, char** argv) {
  CLI::App app{
      "Imports an annual-peak file (the NWIS RDB \"peak\" download, or a saved response of the\n"
      "Water Data API collection \"peaks\", GeoJSON or CSV) and writes, per site,\n"
      "SITE.spc and SITE.txt ready for morvelan, plus SITES.cmd listing them. Existing\n"
      "files are never overwritten (SITE1 ... SITE9 are used instead). Run morvelan in\n"
      "the output directory: cd DIR && morvelan SITES.cmd\n"
      "With --fetch the arguments are site numbers: their peaks are downloaded from the\n"
      "Water Data API (every page; the API key, if any, from $API_USGS_PAT) or with\n"
      "--source nwis from the legacy NWIS peak service, and each response is saved\n"
      "beside the station's files (SITE.peaks.json or SITE.peaks.rdb).",
      "morvelan-import"};
  std::string out_dir = ".", exclude, keep, skewopt = "STATION", lomethod = "MGBT", source = "waterdata";
  std::vector<std::string> inputs;
  ImportOptions o;
  morvelan::fetch::FetchOptions f;
  // These zeros are only places for the parser to write to; a value moves into the import options
  // only if its option was given.
  double historic = 0.0, genskew = 0.0, skewsd = 0.0, skewmse = 0.0;
  bool fetch = false;
  // The parser asks for at least one argument but accepts several, because --fetch takes a list of
  // sites; the limit of one file is enforced after parsing.
  app.add_option("FILE", inputs, "annual-peak file: NWIS RDB, or Water Data API GeoJSON or CSV; with --fetch, "
                                 "site numbers")
      ->required();
  app.add_flag("--fetch", fetch, "download the peaks of the site numbers given (instead of reading a file)");
  app.add_option("--source", source, "with --fetch: waterdata (default, the Water Data API) or nwis (legacy RDB)");
  app.add_option("--base-url", f.base_url,
                 "with --fetch: base URL of the service (default: $MORVELAN_WATERDATA_URL or "
                 "$MORVELAN_NWIS_URL, else " + std::string(morvelan::fetch::kWaterDataUrl) + " or " +
                     morvelan::fetch::kNwisUrl + ")");
  app.add_option("--timeout", f.timeout_seconds, "with --fetch: seconds one request may take (default 60)");
  app.add_option("--retries", f.retries,
                 "with --fetch: further tries after a 429 or 5xx answer, a cut connection or a timeout (default 4)");
  app.add_option("--retry-wait", f.retry_wait_seconds,
                 "with --fetch: seconds before the first retry, doubled at each (default 2; a longer Retry-After "
                 "is honoured)");
  app.add_option("--max-wait", f.max_wait_seconds, "with --fetch: the longest wait between tries (default 120)");
  app.add_option("--out-dir", out_dir, "directory of the written files (default: the working directory)");
  app.add_option("--site", o.site, "import only this site number");
  app.add_option("--exclude-codes", exclude, "remove rows with any of these peak codes (comma-separated, e.g. 6,C)");
  app.add_option("--keep-codes", keep, "keep rows with these codes that are removed by default (3: dam failure)");
  // The option pointers are kept because they tell whether an option was given. The value cannot:
  // --genskew 0 is a real request and looks the same as the initial 0.0.
  auto* hist = app.add_option("--historic-threshold", historic,
                              "perception threshold (cfs) of the unrecorded years of the historical period "
                              "(default: the smallest historic peak)");
  auto* gs = app.add_option("--genskew", genskew, "regional (generalized) skew");
  auto* sd = app.add_option("--skewsd", skewsd, "standard error of the regional skew");
  auto* mse = app.add_option("--skewmse", skewmse, "mean square error of the regional skew");
  // The exclusion works both ways; giving both options is a parse error, so at most one measure of
  // the regional skew's error reaches the import options.
  sd->excludes(mse);
  app.add_option("--skewopt", skewopt, "STATION (default), WEIGHTED, GENERALIZED or GENERAL/VAR");
  app.add_option("--lomethod", lomethod, "low-outlier test: MGBT (default), GBT or NONE");
  app.add_flag("--csv", o.csv, "also have morvelan write SITE.csv");
  app.add_flag("--strict", o.strict, "any warning (such as an unknown qualifier) ends the import: status 1, nothing written");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help by an exception too, with exit code 0; app.exit prints the help text
    // and returns that code.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    // As the program says it: one line naming the importer.
    std::cerr << "morvelan-import: " << e.what() << " (morvelan-import --help lists the options)\n";
    return 1;
  }
  // The test for empty matters, since split_list of an empty string would hand over a list holding
  // one empty code.
  if (!exclude.empty()) o.exclude_codes = split_list(exclude);
  if (!keep.empty()) o.keep_codes = split_list(keep);
  if (*hist) {
    o.has_historic_threshold = true;
    o.historic_threshold = historic;
  }
  if (*gs) o.genskew = genskew;
  if (*sd) o.skewsd = skewsd;
  if (*mse) o.skewmse = skewmse;
  // Must come before check_options, which thus sees upper case and lets "weighted" be typed for
  // WEIGHTED. The --source value is not folded, so it has to be in lower case.
  o.skewopt = upper(skewopt);
  o.lomethod = upper(lomethod);
  if (const morvelan::Checked<> ok = check_options(o); !ok) {
    std::cerr << "morvelan-import: " << ok.refusal() << '\n';
    return 1;
  }
  if (source != "waterdata" && source != "nwis") {
    std::cerr << "morvelan-import: --source '" << source << "' is not waterdata or nwis\n";
    return 1;
  }
  if (!fetch && inputs.size() != 1) {
    std::cerr << "morvelan-import: give one file (or site numbers with --fetch)\n";
    return 1;
  }
  if (fetch && !o.site.empty()) {
    std::cerr << "morvelan-import: error: --site is for a file of several sites; with --fetch name the sites as "
                 "arguments\n";
    return 1;
  }
  if (fetch) {
    // Every site number is tried before the download begins, so a bad third number stops the run
    // before the first two are requested. The call is made for its exception; its result is not
    // used.
    for (const std::string& site : inputs) {
      try {
        morvelan::fetch::site_number(site);
      } catch (const morvelan::RunStop& e) {
        std::cerr << "morvelan-import: error: " << e.what() << '\n';
        return 1;
      }
    }
  }
  // Two outcomes suffice because any other source name was refused above.
  f.source = source == "nwis" ? morvelan::fetch::Source::nwis : morvelan::fetch::Source::waterdata;
  f.on_retry = [](const std::string& m) { std::cerr << "morvelan-import: " << m << '\n'; };
  try {
    std::vector<ImportedStation> stations;
    // Stays empty when a file is read; only a download supplies responses to save.
    std::vector<RawResponse> raw;
    if (fetch) {
      morvelan::fetch::FetchedStations got = morvelan::fetch::fetch_and_import(inputs, f, o);
      for (const std::string& n : got.notes) std::cerr << "note: " << n << '\n';
      stations = std::move(got.stations);
      raw = std::move(got.raw);
    } else {
      const PeakSource src = read_peak_file(inputs[0]);
      for (const std::string& n : src.notes) std::cerr << "note: " << inputs[0] << ": " << n << '\n';
      stations = import_peaks(src, o);
    }
    // Has to run before write_import, so that a refused import leaves no files. All warnings of
    // all stations are printed before the run ends: stations with 1 and 2 warnings give three
    // lines and the total "3 warnings".
    if (o.strict) {
      std::size_t n = 0;
      for (const ImportedStation& st : stations)
        for (const Warning& x : st.warnings) {
          print_warning(x);
          ++n;
        }
      if (n > 0) {
        std::cerr << "morvelan-import: error: " << n << (n == 1 ? " warning" : " warnings")
                  << " with --strict; nothing written\n";
        return 1;
      }
    }
    const WrittenImport w = write_import(out_dir, stations, raw);
    // Entry i of w.stations belongs to entry i of stations. The file names are taken from w,
    // because a name already in use makes the written one differ from the site number.
    for (std::size_t i = 0; i < stations.size(); ++i) {
      const ImportedStation& st = stations[i];
      for (const Warning& x : st.warnings) print_warning(x);
      std::cerr << st.site_no << ": " << w.stations[i].spc << ", " << w.stations[i].txt
                << (w.stations[i].raw.empty() ? std::string() : ", " + w.stations[i].raw) << " (" << st.station_name
                << ")\n";
      for (const std::string& d : st.decisions) std::cerr << "  " << d << '\n';
      const ImportCounts& c = st.counts;
      std::cerr << "  " << c.systematic_peaks << " systematic, " << c.historic_peaks << " historic, "
                << c.interval_peaks << " interval peaks; " << c.censored_years << " censored, " << c.missing_years
                << " missing years\n";
    }
    // The command that analyses what was written (names in the command file
    // are relative to the folder it is in).
    std::cerr << "morvelan-import: to analyse " << (stations.size() == 1 ? "the station" : "the stations") << ": "
              << morvelan::command_from_folder(out_dir, analysis_program(argc > 0 ? argv[0] : nullptr), w.cmd)
              << '\n';
    // One name per line, the command file last.
    for (const WrittenStation& s : w.stations) {
      std::cout << s.spc << '\n' << s.txt << '\n';
      if (!s.raw.empty()) std::cout << s.raw << '\n';
    }
    std::cout << w.cmd << '\n';
    // Buffered output may fail only when it is flushed, so the flush comes before the test. The
    // station files are already in place here: status 1 then means that the list was lost, not the
    // import.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      std::cerr << "morvelan-import: error writing standard output (the list of the files written): "
                << morvelan::errno_text(errno != 0 ? errno : EIO) << '\n';
      return 1;
    }
    return 0;
  } catch (const morvelan::RunStop& e) {
    // Only a failed download adds "nothing written"; other stops print their own text alone.
    if (e.cause() == morvelan::StopCause::download)
      std::cerr << "morvelan-import: error: download failed: " << e.what() << "; nothing written\n";
    else
      std::cerr << "morvelan-import: error: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    // Anything else (memory, a library's own exception) ends the import
    // cleanly too: the temporaries go with their owners, nothing is placed.
    std::cerr << "morvelan-import: error: " << e.what() << "; nothing written\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the
  // temporaries (the files are placed all together or not at all), and a
  // file-size limit is a write error, not a kill.
  morvelan::remove_temporaries_on_signals();
  // The status is 0 after a finished import or --help and 1 for each refusal or failure that run
  // reports.
  return run(argc, argv);
}
