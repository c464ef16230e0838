#include "driver/run_driver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>
#include <ostream>
#include <string>

#include "analysis/analyse.h"
#include "driver/help.h"
#include "driver/out_file.h"
#include "driver/out_names.h"
#include "input/data_file.h"
#include "input/station_spec.h"
#include "output/report.h"
#include "support/console.h"
#include "support/limits.h"
#include "support/stop.h"
#include "support/text.h"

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


// " Input File: " and the other fixed lines carry the 80-character name.
std::string name80(std::string_view name) { return pad_text(name, kNameWidth); }

// Asks for a specification-file name until an existing file is named.
std::string prompt_spec_name(Context& ctx) {
  for (;;) {
    console_line(ctx.out, {ci("Enter SPECIFICATION filename (a80)")});
    ctx.out.flush();
    const std::string name = read_console_name(ctx, kNameWidth);
    if (file_exists(name)) return name;
    console_line(ctx.out, {ci("File does not exist: "), ci(name80(name))});
  }
}

void process_station(Context& ctx, const std::string& spec_name, std::string& data_file) {
  const std::string spec_path(rtrim(spec_name));
  std::ifstream spec_in(spec_path);
  if (!spec_in) stop_run(ctx, {ci("Cannot open specification file: "), ci(spec_path)});
  OutFile report;
  makefn_out(ctx, spec_name, ".out", report);

  StationSpec spec;
  spec.data_file = data_file;
  reset_station_spec(spec);
  // The CSV file is created when its line is read; a second CSV YES line
  // closes it and creates the next name.
  OutFile csv;
  const int nspec = read_spec_file(ctx, spec_in, spec_name, spec, [&] { makefn_out(ctx, spec_name, ".csv", csv); });
  data_file = spec.data_file;
  console_line(ctx.out, {ci("Specification lines read: "), ci(nspec)});
  spec_in.close();
  finish_spec(ctx, spec_name, spec);

  const std::string data_path(rtrim(spec.data_file));
  if (!file_exists(data_path)) {
    stop_run(ctx, {ci("Data file does not exist: "), ci(name80(spec.data_file))});
  }
  std::ifstream data_in(data_path);
  if (!data_in) stop_run(ctx, {ci("Cannot open data file: "), ci(data_path)});
  std::vector<DataRecord> records;
  const int data_lines = read_data_file(ctx, data_in, data_path, records);
  data_in.close();
  console_line(ctx.out, {ci("Data lines read:"), ci("          "), ci(data_lines)});

  const StationResult result = analyse_station(ctx, spec_name, spec, records, data_lines);
  write_report(result, report);
  if (spec.csv) write_csv(result, csv);

  console_line(ctx.out, {ci(" Finished Processing: "), ci(name80(spec_name))});
  console_line(ctx.out, {ci(" Normal Termination")});
  console_line(ctx.out, {});
  report.close();
  csv.close();
}

int run_stations(Context& ctx, int argc, char** argv) {
  write_banner(ctx.out);
  const std::string arg = argc > 1 && argv[1] != nullptr ? name80(argv[1]) : name80("");

  std::ifstream cmd;
  bool batch = false;
  int max_files = 1;
  if (filext(arg) == ".cmd") {
    if (!file_exists(arg)) stop_run(ctx, {ci("File does not exist: "), ci(arg)});
    cmd.open(std::string(rtrim(arg)));
    if (!cmd) stop_run(ctx, {ci("Cannot open command file: "), ci(rtrim(arg))});
    batch = true;
    max_files = kMaxCommandFiles;
  }

  std::string data_file = name80("");  // carries over from station to station
  int processed = 0;
  for (int i = 1; i <= max_files; ++i) {
    std::string name = arg;
    if (batch) {
      std::string raw;
      if (!std::getline(cmd, raw)) break;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      name = name80(raw);
    }
    ctx.out << " Input File: " << name << '\n';
    if (rtrim(name).empty()) {
      name = prompt_spec_name(ctx);
    } else if (!file_exists(name)) {
      console_line(ctx.out, {ci("File does not exist: "), ci(name)});
      name = prompt_spec_name(ctx);
    }
    process_station(ctx, name, data_file);
    ++processed;
  }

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
      write_help(ctx.out, "");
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
