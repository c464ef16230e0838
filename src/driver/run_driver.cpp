#include "driver/run_driver.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "driver/in_file.h"
#include "driver/line_reader.h"
#include "driver/output_check.h"
#include "driver/station.h"
#include "driver/utilityfuncs.h"
#include "numerics/console.h"

namespace morvelan {

namespace {

constexpr const char* kVersionText = MORVELAN_VERSION_TEXT;

// Aw of a text: its first w characters, or right-aligned when shorter.
std::string a_field(std::string_view s, std::size_t w) {
  if (s.size() >= w) return std::string(s.substr(0, w));
  return std::string(w - s.size(), ' ') + std::string(s);
}

void write_banner(std::ostream& out) {
  const std::string stars(80, '*');
  // The version is a single-precision value printed as F6.3.
  char version[32];
  std::snprintf(version, sizeof version, "%6.3f", static_cast<double>(std::strtof(kVersionText, nullptr)));
  out << "\n\n\n" << stars << "\n\n\n";
  out << std::string(39, ' ') << "EMA ANALYSIS\n";
  out << std::string(33, ' ') << "Computed by Morvelan" << version << '\n';
  out << std::string(38, ' ') << a_field(MORVELAN_CONTACT_NAME, 14) << '\n';
  out << std::string(38, ' ') << a_field(MORVELAN_CONTACT_EMAIL, 15) << '\n';
  out << std::string(38, ' ') << a_field(MORVELAN_CONTACT_PHONE, 14) << '\n';
  out << "\n\n\n" << stars << "\n\n\n";
}

void write_usage(std::ostream& out) {
  out << "Usage: morvelan [SPECFILE | COMMANDFILE.cmd]\n"
         "\n"
         "Flood-frequency analysis of annual peak flows: log-Pearson Type III fitted\n"
         "by the Expected Moments Algorithm, with low-outlier screening (single or\n"
         "multiple Grubbs-Beck test) and 95 % confidence limits of the quantiles.\n"
         "\n"
         "  SPECFILE          a specification file of keyword lines (I names the\n"
         "                    peak data file); the report goes to the same name\n"
         "                    with the extension .out (.csv with CSV YES)\n"
         "  COMMANDFILE.cmd   up to 999 specification-file names, one per line\n"
         "  (none)            the program asks for a specification file name\n"
         "\n"
         "  -h, --help        show this text\n"
         "  --version         show the program version\n";
}

// " Input File: " and the other fixed lines carry the 80-character name.
std::string name80(std::string_view name) { return pad_text(name, kNameWidth); }

[[noreturn]] void stop_line(Context& ctx, std::initializer_list<ConsoleItem> items) {
  const std::string text = console_text(items);
  ctx.out << text << '\n';
  throw RunStop(text, 1);
}

// True when `name` (80 characters, blank-padded) names a regular file.
// Otherwise writes why it cannot be read ("File does not exist: ", or what
// it is instead of a file), so that the caller can ask for another name.
bool spec_name_usable(Context& ctx, const std::string& name) {
  const FileKind kind = file_kind(std::string(rtrim(name)));
  if (kind == FileKind::regular) return true;
  if (kind == FileKind::missing) {
    console_line(ctx.out, {ci("File does not exist: "), ci(name80(name))});
  } else {
    console_line(ctx.out, {ci("Specification file is "), ci(file_kind_text(kind)), ci(", not a regular file: "),
                           ci(name80(name))});
  }
  return false;
}

// Asks for a specification-file name until an existing file is named.
std::string prompt_spec_name(Context& ctx) {
  for (;;) {
    console_line(ctx.out, {ci("Enter SPECIFICATION filename (a80)")});
    ctx.out.flush();
    const std::string name = read_console_name(ctx, kNameWidth);
    if (spec_name_usable(ctx, name)) return name;
  }
}

// Opens an input file that has been found to exist. A name that is not a
// regular file (FIFO, device, directory) is refused without blocking:
// "<What> <path> is a FIFO (named pipe), not a regular file". Any other
// failure writes `cannot_open` and the path. Both end the run.
void open_input(Context& ctx, InFile& in, const std::string& path, std::string_view what,
                std::string_view cannot_open) {
  switch (in.open(path)) {
    case InFile::Open::ok: return;
    case InFile::Open::not_regular:
      stop_line(ctx, {ci(what), ci(" "), ci(path), ci(" is "), ci(file_kind_text(in.kind())),
                      ci(", not a regular file")});
    case InFile::Open::missing:
    case InFile::Open::failed: break;
  }
  stop_line(ctx, {ci(cannot_open), ci(path)});
}

void process_station(Context& ctx, RunState& state, const std::string& spec_name, std::string& data_file) {
  auto st = std::make_unique<StationRun>();
  st->spec_name = spec_name;
  const std::string spec_path(rtrim(spec_name));

  InFile spec_in;
  open_input(ctx, spec_in, spec_path, "Specification file", "Cannot open specification file: ");
  st->report_name = makefn_out(ctx, spec_name, ".out", st->report);

  st->spec.data_file = data_file;
  reset_station_spec(st->spec, state.lowout, state.skew_methods);
  const int nspec = read_spec_file(ctx, spec_in, spec_name, st->spec, state.lowout, state.skew_methods, state.csv);
  data_file = st->spec.data_file;
  console_line(ctx.out, {ci("Specification lines read: "), ci(nspec)});
  spec_in.close();
  derive_spec_values(ctx, spec_name, st->spec, state.lowout, state.skew_methods);
  if (st->spec.csv) {
    st->csv = &state.csv.stream;
    st->csv_name = state.csv.name;
  }

  const std::string data_path(rtrim(st->spec.data_file));
  if (file_kind(data_path) == FileKind::missing) {
    stop_line(ctx, {ci("Data file does not exist: "), ci(name80(st->spec.data_file))});
  }
  InFile data_in;
  open_input(ctx, data_in, data_path, "Data file", "Cannot open data file: ");
  st->counts.data_lines = read_data_file(ctx, data_in, data_path, st->records);
  data_in.close();
  console_line(ctx.out, {ci("Data lines read:"), ci("          "), ci(st->counts.data_lines)});

  build_observations(ctx, st->spec, st->records, st->report, st->obs, st->counts);

  fit_and_report(ctx, state, *st);
  // The report is closed, and both files checked, before the station is
  // said to have finished: a full disk is a stop, never a normal end.
  finish_station_outputs(ctx, st->report, st->csv != nullptr ? &state.csv.stream : nullptr);

  console_line(ctx.out, {ci(" Finished Processing: "), ci(name80(spec_name))});
  console_line(ctx.out, {ci(" Normal Termination")});
  console_line(ctx.out, {});
}

int run_stations(Context& ctx, int argc, char** argv) {
  write_banner(ctx.out);
  const std::string arg = argc > 1 && argv[1] != nullptr ? name80(argv[1]) : name80("");

  InFile cmd;
  std::optional<InputLines> cmd_lines;
  bool batch = false;
  int max_files = 1;
  if (filext(arg) == ".cmd") {
    const std::string cmd_path(rtrim(arg));
    if (file_kind(cmd_path) == FileKind::missing) stop_line(ctx, {ci("File does not exist: "), ci(arg)});
    open_input(ctx, cmd, cmd_path, "Command file", "Cannot open command file: ");
    cmd_lines.emplace(ctx, cmd, "command file", cmd_path);
    batch = true;
    max_files = kMaxCommandFiles;
  }

  RunState state;
  std::string data_file = name80("");  // carries over from station to station
  int processed = 0;
  for (int i = 1; i <= max_files; ++i) {
    std::string name = arg;
    if (batch) {
      std::string raw;
      if (!cmd_lines->next(raw)) break;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      name = name80(raw);
    }
    ctx.out << " Input File: " << name << '\n';
    if (rtrim(name).empty()) {
      name = prompt_spec_name(ctx);
    } else if (!spec_name_usable(ctx, name)) {
      name = prompt_spec_name(ctx);
    }
    process_station(ctx, state, name, data_file);
    ++processed;
  }

  finish_output(ctx, state.csv.stream, "CSV file");
  ctx.out << '\n';
  char line[64];
  std::snprintf(line, sizeof line, "Processed %3d specification files", processed);
  ctx.out << line << "\n\n";
  return 0;
}

}  // namespace

int run(Context& ctx, int argc, char** argv) {
  if (argc > 1 && argv[1] != nullptr) {
    const std::string_view a = argv[1];
    if (a == "-h" || a == "--help") {
      write_usage(ctx.out);
      return 0;
    }
    if (a == "--version") {
      ctx.out << "morvelan " << kVersionText << '\n';
      return 0;
    }
  }
  try {
    return run_stations(ctx, argc, argv);
  } catch (const RunStop& stop) {
    ctx.out.flush();
    return stop.status();
  }
}

}  // namespace morvelan
