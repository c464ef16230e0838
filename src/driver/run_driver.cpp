#include "driver/run_driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyse.h"
#include "driver/help.h"
#include "driver/options.h"
#include "driver/out_names.h"
#include "driver/summary.h"
#include "input/data_file.h"
#include "input/in_file.h"
#include "input/line_reader.h"
#include "input/relative_names.h"
#include "input/station_spec.h"
#include "output/json.h"
#include "output/notes.h"
#include "output/plot_output.h"
#include "output/report.h"
#include "output/study_page.h"
#include "output/writers.h"
#include "plot/plot.h"
#include "support/console.h"
#include "support/warning.h"
#include "support/limits.h"
#include "support/stop.h"
#include "support/task_pool.h"
#include "support/text.h"

namespace morvelan {

namespace {

constexpr const char* kVersionText = MORVELAN_VERSION_TEXT;

// Aw of a text: its first w characters, or right-aligned when shorter.
std::string a_field(std::string_view s, std::size_t w) {
  if (s.size() >= w) return std::string(s.substr(0, w));
  return std::string(w - s.size(), ' ') + std::string(s);
}

// The version is a single-precision value printed as F6.3.
std::string version_text() {
  char version[32];
  std::snprintf(version, sizeof version, "%6.3f", static_cast<double>(std::strtof(kVersionText, nullptr)));
  return version;
}

void write_banner(std::ostream& out) {
  const std::string stars(80, '*');
  out << "\n\n\n" << stars << "\n\n\n";
  out << std::string(39, ' ') << "EMA ANALYSIS\n";
  out << std::string(33, ' ') << "Computed by Morvelan" << version_text() << '\n';
  out << std::string(38, ' ') << a_field(MORVELAN_CONTACT_NAME, 14) << '\n';
  out << std::string(38, ' ') << a_field(MORVELAN_CONTACT_EMAIL, 15) << '\n';
  out << std::string(38, ' ') << a_field(MORVELAN_CONTACT_PHONE, 14) << '\n';
  out << "\n\n\n" << stars << "\n\n\n";
}

// " Input File: " and the other fixed lines carry the 80-character name.
std::string name80(std::string_view name) { return pad_text(name, kNameWidth); }

// The console of one station: written through to the run's console, or
// held until the stations before it have been written out (parallel batch).
class StationConsole : public std::streambuf {
 public:
  StationConsole(std::ostream& direct, bool held) : direct_(direct), held_(held) {}
  // Writes out what is held and writes through from now on.
  void release() {
    direct_ << text_;
    text_.clear();
    held_ = false;
  }
  bool held() const { return held_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (held_) {
      text_.push_back(ch);
    } else {
      direct_.put(ch);
    }
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (held_) {
      text_.append(s, static_cast<std::size_t>(n));
    } else {
      direct_.write(s, n);
    }
    return n;
  }
  int sync() override {
    if (!held_) direct_.flush();
    return 0;
  }

 private:
  std::ostream& direct_;
  bool held_;
  std::string text_;
};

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

// Opens an input file that has been found to exist. A name that is not a
// regular file (FIFO, device, directory) is refused without blocking:
// "<What> <path> is a FIFO (named pipe), not a regular file". Any other
// failure writes `cannot_open` and the path. Both end the station.
void open_input(Context& ctx, InFile& in, const std::string& path, std::string_view what,
                std::string_view cannot_open) {
  switch (in.open(path)) {
    case InFile::Open::ok: return;
    case InFile::Open::not_regular:
      stop_run(ctx, {ci(what), ci(" "), ci(path), ci(" is "), ci(file_kind_text(in.kind())),
                     ci(", not a regular file")});
    case InFile::Open::missing:
    case InFile::Open::failed: break;
  }
  stop_run(ctx, {ci(cannot_open), ci(path)});
}

// One station of the run, from its name to its closing lines.
struct StationJob {
  StationJob(std::string n, std::ostream& console, std::ostream& err, std::istream& in, bool held)
      : name(std::move(n)), out_buf(console, held), err_buf(err, held), out(&out_buf), errs(&err_buf),
        ctx(out, in) {}

  std::string name;  // 80 characters
  int index = 0;     // place in the input, from 1
  std::string stem;  // of its output names, in the output folder
  StationConsole out_buf, err_buf;
  std::ostream out, errs;
  Context ctx;

  StationSpec spec;
  std::vector<DataRecord> records;
  int data_lines = 0;
  // The report and CSV under temporary names until the station's files
  // are published together.
  PendingOut report, csv;
  bool csv_created = false;
  // A station that failed after its report and CSV were complete (values
  // that are not numbers) publishes them all the same.
  bool publish_failed = false;
  std::vector<std::string> written;
  std::vector<Warning> warnings;  // of reading
  StationResult result;

  // The files formatted with the analysis (on its worker: the writers
  // with_analysis, such as the JSON document), in the order of
  // RunOptions::formats; written when the station's files are published.
  std::vector<std::string> formatted;

  bool failed = false;
  int status = 0;
  std::string message;
  // Set when the analysis on a worker has ended.
  std::promise<void> analysed;
  std::future<void> work;
  std::chrono::steady_clock::time_point start;

  // Its part of the study page, made on its worker (--html).
  std::string page_body;
  std::vector<Warning> failure_warnings;  // those of a failed station, for the page

  int warning_total = 0;  // of a failed station
  int warning_count() const {
    return failed ? warning_total : static_cast<int>(warnings.size() + result.warnings.size());
  }
};

std::string file_label(const std::string& name) { return std::string(rtrim(name)); }

// The bytes of one of the station's files; a writer that fails ("Cannot
// draw the svg plot: ...") stops the station with that line on its console.
std::string station_output(StationJob& job, const OutputWriter& w) {
  try {
    return output_bytes(w, job.result);
  } catch (const RunStop& stop) {
    stop_run(job.ctx, {ci(stop.what())});
  }
}

class Run {
 public:
  Run(Context& ctx, const RunOptions& opt, const RunEnv& env, std::string program)
      : ctx_(ctx), opt_(opt), env_(env), program_(std::move(program)) {}

  int run();

 private:
  // Reading: specification file, output files, data file (serial, in order).
  void prepare(StationJob& job);
  // Analysis and the report and CSV (may run on a worker thread).
  void analyse(StationJob& job);
  // Closing lines, files line and summary line (serial, in order).
  void finish(StationJob& job);
  void fail(StationJob& job, const RunStop& stop);
  // The JSON file and the plots (the files that only format the result),
  // written in the order of the stations; then the station's files are
  // published under one number.
  void write_extra_outputs(StationJob& job, std::vector<PendingFile>& extra, std::vector<StationOutput>& set);
  void publish(StationJob& job, std::vector<StationOutput>& set);

  void start(std::unique_ptr<StationJob> job);
  // True when the first station in flight may be finished without waiting.
  bool front_ready() const;
  void complete_front();
  void drain();
  void prompt_for_name(StationJob& job);
  // Before a prompt: the stations before this one are written out and its
  // console writes through.
  void go_interactive(StationJob& job);
  void progress(const StationJob& job);
  void clear_progress();
  // The summary is written under a temporary name and published at the
  // end of the run: its final name holds whole lines only. A failed write
  // ends its use and the run's status.
  void open_summary();
  void check_summary();
  void publish_summary();
  // On the station's standard error: where a missing name of the command
  // file (line `line`) was looked for.
  void note_missing_spec(StationJob& job, int line);
  // The names beyond the capacity of the command file, on standard error.
  void write_not_run();
  // The study page: its temporary is created at the start, each station
  // is added when it finishes, and the page is written and published at
  // the end of the run.
  void open_page();
  void add_to_page(const StationJob& job, const std::string& message);
  void publish_page();

  Context& ctx_;
  const RunOptions& opt_;
  const RunEnv& env_;
  std::string program_;  // as the program was started (argv[0])
  std::string cmd_path_;  // the command file of a batch
  // Names after the last one a command file may hold: their count, and the
  // first of them with its line.
  int not_run_ = 0;
  std::string first_not_run_;
  int first_not_run_line_ = 0;
  bool batch_ = false;
  bool parallel_ = false;
  int jobs_ = 1;
  std::string data_file_ = name80("");  // carries over from station to station
  // The stations read and not yet finished, in input order: at most
  // kLookAheadPerWorker per worker, so that a slow station holds up the
  // output of the ones after it but not the start of new ones.
  std::deque<std::unique_ptr<StationJob>> in_flight_;
  // The workers of a batch (its stations and their tests' candidates), or
  // of one station's test.
  std::optional<TaskPool> pool_;
  PendingOut summary_;
  bool summary_open_ = false;
  std::optional<StudyPage> page_;
  PendingFile page_file_;
  int total_ = 0, done_ = 0, processed_ = 0;
  std::vector<std::string> failed_names_;
  bool stop_run_ = false;
  RunStop first_stop_{"", 1};
  bool progress_shown_ = false;
  bool summary_failed_ = false;
  bool page_failed_ = false;
  std::chrono::steady_clock::time_point run_start_ = std::chrono::steady_clock::now();
};

void Run::prepare(StationJob& job) {
  Context& ctx = job.ctx;
  const std::string& spec_name = job.name;
  const std::string spec_path(rtrim(spec_name));

  InFile spec_in;
  open_input(ctx, spec_in, spec_path, "Specification file", "Cannot open specification file: ");
  create_output(ctx, job.stem, ".out", job.report.file());

  job.spec.data_file = data_file_;
  reset_station_spec(job.spec);
  SpecCodes codes;
  // The CSV file is begun when its line is read (a second CSV YES line
  // changes nothing: the station has one CSV file).
  const int nspec = read_spec_file(
      ctx, spec_in, spec_name, job.spec,
      [&] {
        if (job.csv_created) return;
        create_output(ctx, job.stem, ".csv", job.csv.file());
        job.csv_created = true;
      },
      &job.warnings, &codes);
  data_file_ = job.spec.data_file;
  console_line(ctx.out, {ci("Specification lines read: "), ci(nspec)});
  spec_in.close();
  finish_spec(ctx, spec_name, codes, job.spec);
  if (opt_.ema_constants) job.spec.ema_constants = *opt_.ema_constants;
  if (opt_.ema_convergence) job.spec.ema_convergence = *opt_.ema_convergence;

  const std::string data_path(rtrim(job.spec.data_file));
  if (file_kind(data_path) == FileKind::missing) {
    const std::string note = missing_name_note(data_path, spec_path, "specification file", program_);
    if (!note.empty()) job.errs << "morvelan: " << spec_path << ": the data file (I) " << note << '\n';
    stop_run(ctx, {ci("Data file does not exist: "), ci(name80(job.spec.data_file))});
  }
  InFile data_in;
  open_input(ctx, data_in, data_path, "Data file", "Cannot open data file: ");
  job.data_lines = read_data_file(ctx, data_in, data_path, job.records, &job.warnings);
  data_in.close();
  console_line(ctx.out, {ci("Data lines read:"), ci("          "), ci(job.data_lines)});
}

void Run::analyse(StationJob& job) {
  try {
    // One station: --jobs threads share the candidates of its low-outlier
    // test; in a batch the stations themselves are spread over the threads.
    AnalysisOptions analysis;
    analysis.test_threads = effective_jobs(opt_);
    job.ctx.workers = pool_ ? &*pool_ : nullptr;
    // A file that lists the p-value of every candidate of the test (the
    // JSON document) has them all in full.
    for (const std::string& f : opt_.formats) analysis.every_pvalue |= output_writer(f)->every_pvalue;
    analysis.aep = opt_.aep;
    analysis.confidence = opt_.confidence;
    job.result = analyse_station(job.ctx, job.name, job.spec, job.records, job.data_lines, analysis);
    job.result.warnings.insert(job.result.warnings.begin(), job.warnings.begin(), job.warnings.end());
    job.warnings.clear();
    for (const Warning& w : job.result.warnings) job.errs << format_warning(w) << '\n';
    // A significant trend is a note, not a warning: --strict ignores it.
    const std::string note = trend_note(job.result, file_label(job.name));
    if (!note.empty()) job.errs << note << '\n';
    // Diagnostics of the requested rows go to standard error, so that the
    // console is that of the run without them.
    if (job.result.requested) {
      std::istringstream text(job.result.requested->console);
      for (std::string l; std::getline(text, l);)
        if (l.find_first_not_of(' ') != std::string::npos)
          job.errs << "note: " << file_label(job.name) << ": requested rows: " << l << '\n';
    }
    if (opt_.strict && !job.result.warnings.empty()) {
      // Numerical trouble is a warning too, though not one on the input.
      const std::size_t numerical = job.result.troubles.size();
      const std::size_t on_input = job.result.warnings.size() - numerical;
      std::string counts = std::to_string(on_input) + " warning(s) on the input";
      if (numerical > 0)
        counts = on_input == 0 ? std::to_string(numerical) + " warning(s) of numerical trouble"
                               : counts + " and " + std::to_string(numerical) + " of numerical trouble";
      stop_run(job.ctx, {ci("Error: --strict and " + counts + " (see standard error); no report is written")});
    }
    write_report(job.result, job.report);
    if (job.spec.csv) write_csv(job.result, job.csv);
    // The report is written as it lays out; values that are not numbers
    // make the station a failure all the same (its report and CSV are
    // published).
    if (job.result.non_finite) {
      job.publish_failed = true;
      stop_run(job.ctx, {ci(non_finite_message(*job.result.non_finite))});
    }
    if (!opt_.html.empty()) job.page_body = study_station_body(job.result, job.index);
    for (const std::string& f : opt_.formats) {
      const OutputWriter& w = *output_writer(f);
      if (w.with_analysis) job.formatted.push_back(station_output(job, w));
    }
  } catch (const RunStop& stop) {
    fail(job, stop);
  }
}

void Run::fail(StationJob& job, const RunStop& stop) {
  // The warnings found before the stop: of reading, then of the analysis.
  for (const Warning& w : job.warnings) job.errs << format_warning(w) << '\n';
  for (const Warning& w : stop.warnings()) job.errs << format_warning(w) << '\n';
  job.warning_total = static_cast<int>(job.warnings.size() + stop.warnings().size());
  if (!opt_.html.empty()) {
    job.failure_warnings = job.warnings;
    job.failure_warnings.insert(job.failure_warnings.end(), stop.warnings().begin(), stop.warnings().end());
  }
  job.warnings.clear();
  job.failed = true;
  job.status = stop.status();
  job.message = stop.what();
  if (!stop.hint().empty()) {
    console_line(job.ctx.out, {ci(" in specification file " + file_label(job.name) + ": " + stop.hint())});
  }
}

void Run::finish(StationJob& job) {
  ++done_;
  if (job.failed) {
    if (job.publish_failed) {
      job.publish_failed = false;
      try {
        std::vector<StationOutput> set;
        publish(job, set);
      } catch (const RunStop&) {
        // Its message is on the station's console; the station has failed.
      }
    }
    job.report.file().discard();
    job.csv.file().discard();
    std::string message = file_label(job.message);
    message.erase(0, std::min(message.find_first_not_of(' '), message.size()));
    if (message.empty()) message = "stopped";
    job.out_buf.release();
    job.err_buf.release();
    clear_progress();
    env_.err << "morvelan: " << file_label(job.name) << ": failed: " << message << '\n';
    failed_names_.push_back(file_label(job.name));
    if (summary_open_) {
      summary_ << summary_failed_line(file_label(job.name), message, job.warning_count()) << '\n';
      check_summary();
    }
    add_to_page(job, message);
    progress(job);
    if (!opt_.keep_going && !stop_run_) {
      stop_run_ = true;
      first_stop_ = RunStop(job.message, job.status);
    }
    return;
  }
  try {
    // Every file is complete and checked before the set is published and
    // the station is said to have finished: a full disk is a stop, never a
    // normal end.
    std::vector<PendingFile> extra;
    std::vector<StationOutput> set;
    write_extra_outputs(job, extra, set);
    publish(job, set);
  } catch (const RunStop& stop) {
    fail(job, stop);
    --done_;
    finish(job);
    return;
  }
  console_line(job.ctx.out, {ci(" Finished Processing: "), ci(name80(job.name))});
  console_line(job.ctx.out, {ci(" Normal Termination")});
  console_line(job.ctx.out, {});
  job.out_buf.release();
  job.err_buf.release();
  ++processed_;
  clear_progress();
  env_.err << "morvelan: " << file_label(job.name) << ": wrote";
  for (std::size_t i = 0; i < job.written.size(); ++i) env_.err << (i ? ", " : " ") << job.written[i];
  env_.err << '\n';
  if (summary_open_) {
    summary_ << summary_line(file_label(job.name), job.result, job.warning_count()) << '\n';
    check_summary();
  }
  add_to_page(job, "");
  progress(job);
}

void Run::write_extra_outputs(StationJob& job, std::vector<PendingFile>& extra, std::vector<StationOutput>& set) {
  // The files asked for, in the order asked for: those formatted with the
  // analysis (the JSON document), the others (the plots) now.
  if (opt_.formats.empty()) return;
  extra = std::vector<PendingFile>(opt_.formats.size());
  std::size_t next = 0, next_formatted = 0;
  for (const std::string& format : opt_.formats) {
    const OutputWriter* w = output_writer(format);
    std::string bytes;
    if (w->with_analysis) {
      bytes = std::move(job.formatted[next_formatted++]);
    } else {
      bytes = station_output(job, *w);
    }
    PendingFile& f = extra[next++];
    const std::string extension(w->extension);
    create_output(job.ctx, job.stem, extension, f);
    f.write(bytes);
    set.push_back({&f, extension, std::string(w->label)});
  }
}

void Run::publish(StationJob& job, std::vector<StationOutput>& set) {
  const OutputWriter& report = *output_writer("report");
  const OutputWriter& csv = *output_writer("csv");
  std::vector<StationOutput> all{{&job.report.file(), std::string(report.extension), std::string(report.label)}};
  if (job.spec.csv) all.push_back({&job.csv.file(), std::string(csv.extension), std::string(csv.label)});
  all.insert(all.end(), set.begin(), set.end());
  const auto before_prompt = [&job] {
    job.out_buf.release();
    job.err_buf.release();
  };
  job.written = publish_outputs(job.ctx, job.stem, all, before_prompt);
}

void Run::open_summary() {
  const std::string& name = opt_.summary;
  int err = 0;
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0) {
    err = EEXIST;
  } else {
    err = summary_.file().create(name);
  }
  if (err != 0) {
    const std::string reason = err == EEXIST ? "it exists already (it is never replaced)" : errno_text(err);
    env_.err << "morvelan: cannot create the summary file " << name << ": " << reason << '\n';
    stop_run(ctx_, {ci("Cannot create the summary file " + name + ": " + reason)});
  }
  summary_open_ = true;
  summary_ << summary_header() << '\n';
  check_summary();
}

void Run::write_not_run() {
  clear_progress();
  env_.err << "morvelan: " << cmd_path_ << ": error: " << not_run_ << (not_run_ == 1 ? " name" : " names")
           << " after the " << kMaxCommandFiles << "th, from " << first_not_run_ << " (line " << first_not_run_line_
           << "), " << (not_run_ == 1 ? "was" : "were") << " not run: a command file holds at most "
           << kMaxCommandFiles << " names; split it (for example split -l " << kMaxCommandFiles
           << " --additional-suffix=.cmd " << shell_word(cmd_path_) << " part) and run each part\n";
}

void Run::note_missing_spec(StationJob& job, int line) {
  if (!batch_ || file_kind(file_label(job.name)) != FileKind::missing) return;
  const std::string note = missing_name_note(file_label(job.name), cmd_path_, "command file", program_);
  if (!note.empty()) job.errs << "morvelan: " << cmd_path_ << ", line " << line << ": " << note << '\n';
}

void Run::check_summary() {
  if (!summary_open_) return;
  summary_.flush();
  if (summary_.file().error() == 0) return;
  clear_progress();
  env_.err << "morvelan: error writing the summary file " << opt_.summary << ": " << summary_.file().error_text()
           << "; no summary is written\n";
  summary_.file().discard();
  summary_open_ = false;
  summary_failed_ = true;
}

void Run::publish_summary() {
  if (!summary_open_) return;
  check_summary();
  if (!summary_open_) return;
  summary_open_ = false;
  PendingFile& f = summary_.file();
  int err = f.finish() ? 0 : f.error();
  if (err == 0) err = f.publish_as(opt_.summary);
  if (err == 0) return;
  clear_progress();
  if (err == EEXIST) {
    env_.err << "morvelan: the summary file " << opt_.summary
             << " was created by someone else during the run; it is not replaced and no summary is written\n";
  } else {
    env_.err << "morvelan: error writing the summary file " << opt_.summary << ": " << errno_text(err)
             << "; no summary is written\n";
  }
  f.discard();
  summary_failed_ = true;
}

void Run::open_page() {
  const std::string& name = opt_.html;
  struct stat st {};
  const int err = ::lstat(name.c_str(), &st) == 0 ? EEXIST : page_file_.create(name);
  if (err != 0) {
    const std::string reason = err == EEXIST ? "it exists already (it is never replaced)" : errno_text(err);
    env_.err << "morvelan: cannot create the study page " << name << ": " << reason << '\n';
    stop_run(ctx_, {ci("Cannot create the study page " + name + ": " + reason)});
  }
  page_.emplace("Flood-frequency study: " + file_label(opt_.input));
}

void Run::add_to_page(const StationJob& job, const std::string& message) {
  if (!page_) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::absolute(opt_.html, ec).parent_path().lexically_normal();
  StudyStation s;
  s.name = file_label(job.name);
  // A failed station has a result only when its values are not all
  // finite numbers (its report and CSV are kept).
  if (!job.failed || job.result.non_finite) s.result = &job.result;
  if (job.failed) {
    s.error = message.empty() ? "stopped" : message;
    s.station = job.spec.station;
    s.warnings = job.failure_warnings;
  }
  for (const std::string& f : job.written) {
    const fs::path rel = fs::absolute(f, ec).lexically_normal().lexically_relative(folder);
    s.files.push_back(rel.empty() ? f : rel.generic_string());
  }
  page_->add(s, job.failed ? std::string() : job.page_body);
}

void Run::publish_page() {
  if (!page_) return;
  page_file_.write(page_->document());
  page_.reset();
  int err = page_file_.finish() ? 0 : page_file_.error();
  if (err == 0) err = page_file_.publish_as(opt_.html);
  if (err == 0) return;
  clear_progress();
  if (err == EEXIST) {
    env_.err << "morvelan: the study page " << opt_.html
             << " was created by someone else during the run; it is not replaced and no page is written\n";
  } else {
    env_.err << "morvelan: error writing the study page " << opt_.html << ": " << errno_text(err)
             << "; no page is written\n";
  }
  page_file_.discard();
  page_failed_ = true;
}

void Run::clear_progress() {
  if (progress_shown_) {
    env_.err << "\r\x1b[K";
    progress_shown_ = false;
  }
}

void Run::progress(const StationJob& job) {
  if (!batch_ || !env_.err_is_terminal) return;
  using namespace std::chrono;
  const auto now = steady_clock::now();
  const double ms = duration<double, std::milli>(now - job.start).count();
  const double elapsed = duration<double>(now - run_start_).count();
  const double remaining = done_ > 0 ? elapsed / done_ * (total_ - done_) : 0.0;
  char line[256];
  std::snprintf(line, sizeof line, "[%4d/%d] %s %s %6.0f ms  elapsed %.1f s  remaining %.1f s", done_, total_,
                file_label(job.name).c_str(), job.failed ? "failed" : "ok", ms, elapsed, remaining);
  env_.err << '\r' << line << "\x1b[K";
  env_.err.flush();
  progress_shown_ = true;
}

void Run::start(std::unique_ptr<StationJob> job) {
  StationJob& j = *job;
  if (!j.failed) {
    if (parallel_ && j.out_buf.held()) {
      j.work = j.analysed.get_future();
      pool_->submit([this, &j] {
        try {
          analyse(j);
          j.analysed.set_value();
        } catch (...) {
          j.analysed.set_exception(std::current_exception());
        }
      });
    } else {
      analyse(j);
    }
  }
  in_flight_.push_back(std::move(job));
  // Stations are finished in input order as soon as they are done; the
  // reading of the next one waits only when the look-ahead is full.
  const std::size_t ahead = static_cast<std::size_t>(jobs_) * kLookAheadPerWorker;
  while (!in_flight_.empty() && (!parallel_ || in_flight_.size() > ahead || front_ready())) complete_front();
}

bool Run::front_ready() const {
  const std::future<void>& work = in_flight_.front()->work;
  return !work.valid() || work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void Run::complete_front() {
  std::unique_ptr<StationJob> job = std::move(in_flight_.front());
  in_flight_.pop_front();
  if (job->work.valid()) job->work.get();
  if (stop_run_) {
    // A station before this one ended the run: nothing of this one stays.
    job->report.file().discard();
    job->csv.file().discard();
    return;
  }
  finish(*job);
}

void Run::drain() {
  while (!in_flight_.empty()) complete_front();
}

void Run::go_interactive(StationJob& job) {
  if (!job.out_buf.held()) return;
  drain();
  // A station before this one ended the run: this one is dropped.
  if (stop_run_) throw RunStop("", 1);
  job.out_buf.release();
  job.err_buf.release();
}

void Run::prompt_for_name(StationJob& job) {
  go_interactive(job);
  Context& ctx = job.ctx;
  for (;;) {
    console_line(ctx.out, {ci("Enter SPECIFICATION filename (a80)")});
    ctx.out.flush();
    const std::string name = read_console_name(ctx, kNameWidth);
    if (spec_name_usable(ctx, name)) {
      job.name = name;
      return;
    }
  }
}

int Run::run() {
  write_banner(ctx_.out);
  const std::string arg = name80(opt_.input);

  // The station names: the argument, or the lines of a command file.
  std::vector<std::string> names;
  if (filext(arg) == ".cmd") {
    batch_ = true;
    const std::string cmd_path(rtrim(arg));
    if (file_kind(cmd_path) == FileKind::missing) stop_run(ctx_, {ci("File does not exist: "), ci(arg)});
    InFile cmd;
    open_input(ctx_, cmd, cmd_path, "Command file", "Cannot open command file: ");
    InputLines lines(ctx_, cmd, "command file", cmd_path);
    cmd_path_ = cmd_path;
    std::string raw;
    int line = 0;
    while (lines.next(raw)) {
      ++line;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (static_cast<int>(names.size()) < kMaxCommandFiles) {
        names.push_back(name80(raw));
      } else if (!rtrim(raw).empty()) {
        // Beyond the capacity: counted and named at the end, never run.
        if (not_run_++ == 0) {
          first_not_run_ = std::string(rtrim(raw));
          first_not_run_line_ = line;
        }
      }
    }
  } else {
    names.push_back(arg);
  }
  total_ = static_cast<int>(names.size());
  jobs_ = batch_ ? std::max(1, effective_jobs(opt_)) : 1;
  parallel_ = jobs_ > 1;
  // A batch: one worker per job, the reading and writing on this thread.
  // One station: the workers help its test's candidates along.
  if (parallel_) {
    pool_.emplace(jobs_);
  } else if (effective_jobs(opt_) > 1) {
    pool_.emplace(effective_jobs(opt_) - 1);
  }

  if (!opt_.out_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opt_.out_dir, ec);
    if (ec || !std::filesystem::is_directory(opt_.out_dir)) {
      stop_run(ctx_, {ci("Cannot create the output directory " + opt_.out_dir + ": " + ec.message())});
    }
  }
  if (!opt_.summary.empty()) open_summary();
  if (!opt_.html.empty()) open_page();

  int cmd_line = 0;
  int index = 0;
  for (const std::string& listed : names) {
    ++cmd_line;
    if (stop_run_) break;
    auto job = std::make_unique<StationJob>(listed, ctx_.out, env_.err, ctx_.in, parallel_);
    job->index = ++index;
    job->start = std::chrono::steady_clock::now();
    job->ctx.out << " Input File: " << job->name << '\n';
    try {
      if (rtrim(job->name).empty()) {
        if (opt_.keep_going && batch_) stop_run(job->ctx, {ci("Empty name in the command file")});
        prompt_for_name(*job);
      } else if (!spec_name_usable(job->ctx, job->name)) {
        note_missing_spec(*job, cmd_line);
        if (opt_.keep_going && batch_) {
          const bool missing = file_kind(file_label(job->name)) == FileKind::missing;
          throw RunStop((missing ? "File does not exist: " : "Not a regular file: ") + file_label(job->name), 1);
        }
        prompt_for_name(*job);
      }
      job->stem = output_stem_in(job->name, opt_.out_dir);
      prepare(*job);
    } catch (const RunStop& stop) {
      fail(*job, stop);
    }
    start(std::move(job));
  }
  drain();

  if (stop_run_) {
    ctx_.out.flush();
    // The lines of the stations before the stop are a summary all the same,
    // and their rows a study page.
    publish_summary();
    if (not_run_ > 0) write_not_run();
    publish_page();
    throw first_stop_;
  }
  ctx_.out << '\n';
  char line[64];
  std::snprintf(line, sizeof line, "Processed %3d specification files", processed_);
  ctx_.out << line << "\n\n";
  if (batch_) {
    clear_progress();
    env_.err << "morvelan: " << total_ << " stations: " << processed_ << " ok, " << failed_names_.size()
             << " failed";
    if (!failed_names_.empty()) {
      env_.err << " (";
      for (std::size_t i = 0; i < failed_names_.size(); ++i) env_.err << (i ? ", " : "") << failed_names_[i];
      env_.err << ')';
    }
    env_.err << '\n';
  }
  if (not_run_ > 0) write_not_run();
  publish_summary();
  publish_page();
  return failed_names_.empty() && !summary_failed_ && !page_failed_ && not_run_ == 0 ? 0 : 1;
}

}  // namespace

int run(Context& ctx, int argc, char** argv) {
  const RunEnv env{std::cerr, false};
  return run(ctx, argc, argv, env);
}

int run(Context& ctx, int argc, char** argv, const RunEnv& env) {
  const std::optional<RunOptions> opt = parse_options(argc, argv, env.err);
  if (!opt) return 1;
  if (opt->help) {
    if (!write_help(ctx.out, opt->help_topic)) {
      env.err << "morvelan: no help page '" << opt->help_topic << "' (try --help, --help keywords, --help data)\n";
      return 1;
    }
    return 0;
  }
  if (opt->version) {
    ctx.out << "morvelan " << version_text().substr(version_text().find_first_not_of(' ')) << '\n';
    return 0;
  }
  try {
    Run r(ctx, *opt, env, argc > 0 && argv[0] != nullptr ? argv[0] : "morvelan");
    return r.run();
  } catch (const RunStop& stop) {
    ctx.out.flush();
    return stop.status();
  }
}

}  // namespace morvelan
