// The public API over the readers, the analysis and the formatters: the
// console of a library call is a string stream (or the caller's stream),
// and a stop becomes a morvelan::Error.
#include "morvelan/morvelan.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <sstream>

#include "analysis/analyse.h"
#include "fetch/fetch.h"
#include "input/data_file.h"
#include "input/in_file.h"
#include "input/nwis_import.h"
#include "input/nwis_writer.h"
#include "input/rdb.h"
#include "input/relative_names.h"
#include "input/waterdata.h"
#include "input/station_spec.h"
#include "morvelan/option_texts.h"
#include "output/plot_output.h"
#include "output/writers.h"
#include "output/study_page.h"
#include "plot/plot.h"
#include "support/computation.h"
#include "support/limits.h"
#include "support/publish.h"
#include "support/run_stop.h"
#include "support/text.h"
#include "support/warning.h"
#include "support/version.h"

namespace morvelan {

namespace {

// Runs `body` with a computation writing its console text to `console`; a
// stop becomes an Error.
template <typename F>
auto with_context(std::ostream& console, F&& body) {
  Computation ctx(&console);
  try {
    return body(ctx);
  } catch (const RunStop& stop) {
    std::string msg = stop.what();
    const std::size_t b = msg.find_first_not_of(' ');
    throw Error(b == std::string::npos ? msg : msg.substr(b), stop.status(), stop.hint(), stop.warnings(),
                stop.diagnostics());
  }
}

// Opens an input file through the program's checks: a missing file, one
// that is not a regular file (a FIFO is refused without blocking) and one
// that cannot be opened are stops with the program's messages.
void open_input(InFile& in, const std::string& path, const std::string& what, const std::string& missing) {
  switch (in.open(path)) {
    case InFile::Open::ok: return;
    case InFile::Open::missing: throw RunStop(missing + path, 1);
    case InFile::Open::not_regular:
      throw RunStop(what + " " + path + " is " + std::string(file_kind_text(in.kind())) + ", not a regular file", 1);
    case InFile::Open::failed: break;
  }
  throw RunStop("Cannot open " + what + " " + path + ": " + std::generic_category().message(in.error_number()), 1);
}

// The regional-skew settings of a station, checked as the reader checks a
// file's: no negative SD or MSE, and what the skew option needs is given.
void check_regional_settings(const StationSpec& s, const std::string& where) {
  if (s.skewsd && *s.skewsd < 0.0) throw Error(where + ": " + negative_accuracy_text("SKEWSD", *s.skewsd));
  if (s.skewmse && *s.skewmse < 0.0) throw Error(where + ": " + negative_accuracy_text("SKEWMSE", *s.skewmse));
  const std::string missing = regional_skew_missing(s.skew_option, option_text(s.skew_option, {}),
                                                    s.genskew.has_value(), s.skewmse || s.skewsd);
  if (!missing.empty()) throw Error(where + ": " + missing);
}

}  // namespace

std::string display_text(std::string_view text) {
  const std::size_t b = text.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : utf8_text(rtrim(text.substr(b)));
}

std::string version() { return program_version_text(); }

Station read_station(const std::string& spec_path) {
  std::ostringstream console;
  return with_context(console, [&](Computation& ctx) {
    Station st;
    st.spec_name = spec_path;
    InFile spec_in;
    open_input(spec_in, spec_path, "Specification file", "File does not exist: ");
    reset_station_spec(st.spec);
    try {
      SpecCodes codes;
      st.spec_lines =
          read_spec_file(ctx, spec_in, pad_text(spec_path, kNameWidth), st.spec, {}, &st.warnings, &codes);
      finish_spec(ctx, pad_text(spec_path, kNameWidth), codes, st.spec);
      const std::string data_path(rtrim(st.spec.data_file));
      if (data_path.empty()) throw RunStop("Specification file " + spec_path + " names no data file (I)", 1);
      InFile data_in;
      try {
        open_input(data_in, data_path, "Data file", "Data file does not exist: ");
      } catch (RunStop& stop) {
        // Where the name was looked for, and a file of that name beside
        // the specification file.
        if (file_kind(data_path) == FileKind::missing)
          stop.set_hint(missing_name_note(data_path, spec_path, "specification file"));
        throw;
      }
      st.data_lines = read_data_file(ctx, data_in, data_path, st.records, &st.warnings);
    } catch (RunStop& stop) {
      // The warnings read before the stop travel with it.
      stop.add_warnings(st.warnings);
      throw;
    }
    return st;
  });
}

namespace {

// The data-file reader's warnings on records given in memory: each record
// read as the Q or QINT line it stands for, its position as the line (a
// record that is not a finite number, or a flow below the floor, is left to
// check_station, which refuses it when the station is analysed).
std::vector<Warning> record_warnings(const std::vector<DataRecord>& records, const std::string& spec_name) {
  std::vector<Warning> warnings;
  if (records.empty() || records.size() > static_cast<std::size_t>(kMaxDataRecords)) return warnings;
  std::string text;
  const auto number = [](double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  };
  for (const DataRecord& r : records) {
    const auto refused = [](double q) { return !std::isfinite(q) || (q > 0.0 && q < kFlowFloor); };
    if (refused(r.ql_in) || refused(r.qu_in)) text += "# refused by check_station\n";
    else if (r.ql_in == r.qu_in) text += "Q " + std::to_string(r.wy_in) + " " + number(r.ql_in) + "\n";
    else text += "QINT " + std::to_string(r.wy_in) + " " + number(r.ql_in) + " " + number(r.qu_in) + "\n";
  }
  std::ostringstream console;
  with_context(console, [&](Computation& ctx) {
    std::istringstream in(text);
    std::vector<DataRecord> read;
    read_data_file(ctx, in, spec_name.empty() ? "records" : spec_name + " records", read, &warnings);
    return 0;
  });
  return warnings;
}

}  // namespace

Station make_station(StationSpec spec, std::vector<DataRecord> records) {
  Station st;
  // SKEWSD and SKEWMSE pair as in a file: the one given sets the other.
  if (!spec.skewmse && spec.skewsd) spec.skewmse = *spec.skewsd * *spec.skewsd;
  if (!spec.skewsd && spec.skewmse && *spec.skewmse >= 0.0) spec.skewsd = std::sqrt(*spec.skewmse);
  check_regional_settings(spec, "station");
  // The options print as their codes.
  spec.as_written = {};
  st.spec = std::move(spec);
  st.warnings = record_warnings(records, st.spec_name);
  st.records = std::move(records);
  return st;
}

Station station_from_text(std::string_view spec_text, std::vector<DataRecord> records,
                          const std::string& spec_name) {
  std::ostringstream console;
  return with_context(console, [&](Computation& ctx) {
    Station st;
    st.spec_name = spec_name;
    std::istringstream spec_in{std::string(spec_text)};
    reset_station_spec(st.spec);
    SpecCodes codes;
    st.spec_lines = read_spec_file(ctx, spec_in, pad_text(spec_name, kNameWidth), st.spec, {}, &st.warnings, &codes);
    finish_spec(ctx, pad_text(spec_name, kNameWidth), codes, st.spec);
    const std::vector<Warning> on_records = record_warnings(records, spec_name);
    st.warnings.insert(st.warnings.end(), on_records.begin(), on_records.end());
    st.records = std::move(records);
    st.data_lines = static_cast<int>(st.records.size());
    return st;
  });
}

Station with_settings(const Station& station, std::string_view spec_text) {
  std::ostringstream console;
  Station st = with_context(console, [&](Computation& ctx) {
    Station s;
    s.spec_name = station.spec_name;
    std::istringstream spec_in{std::string(spec_text)};
    reset_station_spec(s.spec);
    SpecCodes codes;
    s.spec_lines = read_spec_file(ctx, spec_in, pad_text(s.spec_name, kNameWidth), s.spec, {}, &s.warnings, &codes);
    finish_spec(ctx, pad_text(s.spec_name, kNameWidth), codes, s.spec);
    return s;
  });
  if (st.spec.data_file.empty()) st.spec.data_file = station.spec.data_file;
  if (st.spec.station == station.spec.station) st.spec.station_column = station.spec.station_column;
  st.records = station.records;
  st.data_lines = station.data_lines;
  // The warnings of the data file and of an import still hold; those of the
  // old settings are replaced by those of the new.
  std::vector<Warning> kept;
  for (const Warning& w : station.warnings)
    if (w.file != station.spec_name) kept.push_back(w);
  st.warnings.insert(st.warnings.begin(), kept.begin(), kept.end());
  return st;
}

namespace {

// The options as the importer takes them: the codes of the settings in
// upper case (the caller may give them in any case), and checked.
nwis::ImportOptions import_options(const NwisImportOptions& options) {
  nwis::ImportOptions o = options;
  o.skewopt = upcase(options.skewopt);
  o.lomethod = upcase(options.lomethod);
  if (const Checked<> ok = nwis::check_options(o); !ok) throw Error(ok.refusal());
  return o;
}

// The imported stations as the program reads them after morvelan-import;
// with `strict`, any import warning is an Error.
std::vector<Station> stations_of(const std::vector<nwis::ImportedStation>& imported, bool strict) {
  if (strict) {
    std::vector<Warning> all;
    for (const nwis::ImportedStation& imp : imported)
      all.insert(all.end(), imp.warnings.begin(), imp.warnings.end());
    if (!all.empty())
      throw Error(std::to_string(all.size()) + (all.size() == 1 ? " warning" : " warnings") +
                      " on the import with strict, the first: " + format_warning(all.front()),
                  1, {}, all);
  }
  // Each station goes through the texts of its two files and the readers,
  // so that it is the station the program analyses after morvelan-import.
  std::vector<Station> stations;
  for (const nwis::ImportedStation& imp : imported) {
    const std::string data_name = imp.site_no + ".txt";
    Station st = station_from_text(nwis::spc_text(imp, data_name), {}, imp.site_no + ".spc");
    std::ostringstream console;
    with_context(console, [&](Computation& ctx) {
      std::istringstream data_in(nwis::txt_text(imp));
      st.data_lines = read_data_file(ctx, data_in, data_name, st.records, &st.warnings);
      return 0;
    });
    st.warnings.insert(st.warnings.end(), imp.warnings.begin(), imp.warnings.end());
    stations.push_back(std::move(st));
  }
  return stations;
}

}  // namespace

std::vector<Station> import_nwis(const std::string& path, const NwisImportOptions& options) {
  std::vector<nwis::ImportedStation> imported;
  try {
    imported = nwis::import_peaks(nwis::read_peak_file(path), import_options(options));
  } catch (const RunStop& e) {
    throw Error(e.what(), e.status());
  }
  return stations_of(imported, options.strict);
}

std::vector<Station> fetch_peaks(const std::vector<std::string>& sites, const FetchPeaksOptions& options) {
  fetch::FetchOptions f;
  if (options.source == "nwis") f.source = fetch::Source::nwis;
  else if (options.source != "waterdata") throw Error("source '" + options.source + "' is not waterdata or nwis");
  f.base_url = options.base_url;
  f.timeout_seconds = options.timeout_seconds;
  f.retries = options.retries;
  f.retry_wait_seconds = options.retry_wait_seconds;
  f.max_wait_seconds = options.max_wait_seconds;
  const nwis::ImportOptions o = import_options(options.import);
  fetch::FetchedStations got;
  try {
    got = fetch::fetch_and_import(sites, f, o);
    std::vector<Station> stations = stations_of(got.stations, options.import.strict);
    if (!options.out_dir.empty()) nwis::write_import(options.out_dir, got.stations, got.raw);
    return stations;
  } catch (const RunStop& e) {
    throw Error((e.cause() == StopCause::download ? "download failed: " : "") + std::string(e.what()), e.status());
  }
}

namespace {

// A station built in memory can hold what no file can: values that are not
// numbers, and more records or thresholds than the readers accept. Such a
// station is refused with a message naming the value.
void check_station(const Station& st) {
  const std::string where = st.spec_name.empty() ? std::string("station") : st.spec_name;
  if (st.records.size() > static_cast<std::size_t>(kMaxDataRecords))
    throw Error(where + ": more than " + std::to_string(kMaxDataRecords) + " peak records (the limit is " +
                std::to_string(kMaxDataRecords) + ")");
  for (std::size_t i = 0; i < st.records.size(); ++i) {
    const DataRecord& r = st.records[i];
    if (!std::isfinite(r.ql_in) || !std::isfinite(r.qu_in))
      throw Error(where + ": peak record " + std::to_string(i + 1) + " (water year " + std::to_string(r.wy_in) +
                  ") has a flow that is not a finite number");
    for (double q : {r.ql_in, r.qu_in}) {
      if (q > 0.0 && q < kFlowFloor) {
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", q);
        throw Error(where + ": peak record " + std::to_string(i + 1) + " (water year " + std::to_string(r.wy_in) +
                    "): the flow " + text + " " + tiny_flow_text());
      }
    }
  }
  if (st.spec.thresholds.size() > static_cast<std::size_t>(kMaxThresholds))
    throw Error(where + ": more than " + std::to_string(kMaxThresholds) + " perception thresholds");
  for (std::size_t i = 0; i < st.spec.thresholds.size(); ++i) {
    const ThresholdSpec& t = st.spec.thresholds[i];
    // An upper threshold may be infinite (no upper limit); NaN never.
    if (!std::isfinite(t.tl_in) || std::isnan(t.tu_in))
      throw Error(where + ": perception threshold " + std::to_string(i + 1) + " (" + std::to_string(t.tyr_beg) +
                  "-" + std::to_string(t.tyr_end) + ") is not a number");
  }
  const StationSpec& s = st.spec;
  for (const std::optional<double>& v : {s.genskew, s.skewmse, s.skewsd, s.gensd, s.sdmse, s.sdsd, s.lothresh,
                                          s.gagebase, std::optional<double>(s.clt_pct)}) {
    if (v && !std::isfinite(*v)) throw Error(where + ": a setting of the station is not a finite number");
  }
  // Also a station changed after it was built.
  check_regional_settings(s, where);
}

}  // namespace

StationResult analyse_station(const Station& station, std::ostream* console,
                              const AnalysisOptions& options) {
  check_station(station);
  std::ostringstream sink;
  return with_context(console != nullptr ? *console : sink, [&](Computation& ctx) {
    try {
      StationResult r = analyse_station(ctx, pad_text(station.spec_name, kNameWidth), station.spec,
                                        station.records, station.data_lines, options);
      r.warnings.insert(r.warnings.begin(), station.warnings.begin(), station.warnings.end());
      return r;
    } catch (RunStop& stop) {
      // Reading warnings first, then those the analysis found before it stopped.
      RunStop with_reading(stop.what(), stop.status(), stop.hint());
      with_reading.add_warnings(station.warnings);
      with_reading.add_warnings(stop.warnings());
      with_reading.set_diagnostics(stop.diagnostics());
      throw with_reading;
    }
  });
}

std::vector<std::string> diagnostic_messages(const std::vector<Diagnostic>& diagnostics) {
  // Formatted again in order, as recording them formatted them: the error
  // reporter's counts start afresh with the station's computation. A run of
  // diagnostics not on the console (the requested rows') was written on a
  // console of its own, which started from the reporter's state of then.
  std::vector<std::string> out;
  out.reserve(diagnostics.size());
  XerrorState reporter;
  XerrorState own;
  bool in_own = false;
  for (const Diagnostic& d : diagnostics) {
    if (d.console) {
      in_own = false;
      out.push_back(console_text(d, reporter));
      continue;
    }
    if (!in_own) own = reporter;
    in_own = true;
    out.push_back(console_text(d, own));
  }
  return out;
}

std::string plot_bytes(const StationResult& result, const std::string& format) {
  const Checked<std::vector<plot::Format>> formats = plot::parse_formats(format);
  if (!formats || formats->size() != 1) throw Error("Unknown plot format '" + format + "' (svg, png or pdf)");
  std::ostringstream no_console;
  return with_context(no_console, [&](Computation&) {
    return output_bytes(*output_writer(plot::format_name(formats->front())), result);
  });
}

std::vector<std::string> output_formats() {
  std::vector<std::string> names;
  for (const OutputWriter& w : output_writers()) names.emplace_back(w.name);
  return names;
}

std::string output_bytes(const StationResult& result, const std::string& format) {
  const OutputWriter* w = output_writer(format);
  if (w == nullptr) {
    std::string known;
    for (const std::string& n : output_formats()) known += (known.empty() ? "" : ", ") + n;
    throw Error("Unknown output format '" + format + "' (" + known + ")");
  }
  std::ostringstream no_console;
  return with_context(no_console, [&](Computation&) { return output_bytes(*w, result); });
}

std::string study_page_html(const std::vector<StudyStation>& stations, const std::string& title) {
  return study_page_document(stations, title);
}

void write_study_page(const std::vector<StudyStation>& stations, const std::string& path, const std::string& title) {
  const std::string page = study_page_document(stations, title);
  PendingFile out;
  if (const int err = out.create(path); err != 0)
    throw Error("cannot create the study page " + path + ": " + errno_text(err));
  out.write(page);
  if (!out.finish()) throw Error("cannot write the study page " + path + ": " + out.error_text());
  if (const int err = out.publish_as(path); err != 0)
    throw Error("cannot create the study page " + path + ": " +
                (err == EEXIST ? "it exists already (it is never replaced)" : errno_text(err)));
}

}  // namespace morvelan
