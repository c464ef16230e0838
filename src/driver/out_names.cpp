/*
 * Derives the names of a station's output files and carries the files from temporaries to their
 * final names. create_output opens a temporary for each output; once the contents are written,
 * publish_outputs closes them all, gives up the whole set if one failed, and otherwise publishes
 * them under one shared number. When no number is free, the names are asked for one by one through
 * read_console_name. Failures end the run through stop_run or RunStop, so a caller that gets names
 * back has every file published.
 */
#include "driver/out_names.h"

#include <filesystem>
#include <cerrno>
#include <istream>

#include "input/line_reader.h"
#include "input/tokens.h"
#include <system_error>
#include "support/console.h"
#include "support/stop.h"
#include "support/text.h"

namespace morvelan {

// Links are followed, so a link to a directory or to a missing target counts as no file. A failed
// lookup, such as a folder that may not be searched, also gives false.
bool file_exists(std::string_view name) {
  const std::string_view t = rtrim(name);
  if (t.empty()) return false;
  std::error_code ec;
  const std::filesystem::path p{std::string(t)};
  const auto st = std::filesystem::status(p, ec);
  if (ec) return false;
  return std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

// The search starts after the last slash, so periods in folder names do not cut the stem:
// "runs.v2/site7.cmd" gives "runs.v2/site7". A final component that begins with a period leaves
// nothing after the slash.
std::string output_stem(std::string_view input_name) {
  const std::string_view name = rtrim(input_name);
  const std::size_t slash = name.rfind('/');
  const std::size_t first = (slash == std::string_view::npos) ? 0 : slash + 1;
  std::size_t e = first;
  while (e < name.size() && name[e] != '.' && name[e] != ' ') ++e;
  return std::string(name.substr(0, e));
}

// With out_dir "out", the input "data/site7.cmd" gives "out/site7". Inputs of the same file name
// from different folders therefore share a stem there.
std::string output_stem_in(std::string_view input_name, const std::string& out_dir) {
  std::string stem = output_stem(input_name);
  if (out_dir.empty()) return stem;
  const std::size_t slash = stem.rfind('/');
  std::string dir = out_dir;
  if (dir.back() != '/') dir.push_back('/');
  return dir + (slash == std::string::npos ? stem : stem.substr(slash + 1));
}

namespace {

// Without a blank, find returns npos and the minimum falls back to the full length. The result is
// a view into the caller's text and must not outlive it.
std::string_view extension_text(std::string_view ext) { return ext.substr(0, std::min(ext.find(' '), ext.size())); }

[[noreturn]] void stop_long_name(Computation& ctx, const std::string& name) {
  stop_run(ctx, {ci("Output file name longer than 80 characters: "), ci(name)});
}

// Each file under a name typed at the console, asked again until one is
// free and can be created.
std::vector<std::string> publish_prompted(Context& ctx, const std::string& stem, const std::vector<StationOutput>& files,
                                          const std::function<void()>& before_prompt) {
  if (before_prompt) before_prompt();
  std::vector<std::string> names;
  for (const StationOutput& f : files) {
    // The first message shows the name with the highest number, and `exists` starts as true
    // because this function is reached after every number was found taken.
    std::string taken = numbered_name(stem, kMaxOutputNumber, f.extension);
    bool exists = true;
    // Each file is published as soon as its typed name is accepted, before the next one is asked
    // for. The loop ends with a published file or with the stop that read_console_name makes at
    // the end of input.
    for (;;) {
      if (exists) {
        console_line(ctx.out, {ci("File already exists:  "), ci(pad_text(taken, kNameWidth))});
      } else {
        console_line(ctx.out, {ci("Cannot create output file: "), ci(taken)});
      }
      console_line(ctx.out, {ci("Need valid name for output file")});
      console_line(ctx.out, {ci("Enter OUTPUT filename (a80)")});
      const std::string name(rtrim(read_console_name(ctx, kNameWidth)));
      const int e = f.file->publish_as(name);
      if (e == 0) {
        names.push_back(name);
        break;
      }
      // Chooses the message of the next round: EEXIST reports the typed name as existing, any
      // other error as one that cannot be created.
      exists = e == EEXIST;
      taken = name;
    }
  }
  return names;
}

}  // namespace

void create_output(Computation& ctx, const std::string& stem, std::string_view ext, PendingFile& file) {
  const std::string name = stem + std::string(extension_text(ext));
  // Checked before the temporary is made. The number is not in this name yet: a stem of 76
  // characters with ".out" makes 80 and passes, but one digit more makes 81, so publishing tests
  // the length again.
  if (name.size() > kNameWidth) stop_long_name(ctx, name);
  if (file.create(name) != 0) stop_run(ctx, {ci("Cannot create output file: "), ci(name)});
}

std::vector<std::string> publish_outputs(Context& ctx, const std::string& stem, const std::vector<StationOutput>& files,
                                         const std::function<void()>& before_prompt) {
  std::string first_failure;
  // The loop goes on after a failure, so that every file is closed and each failure is shown; the
  // first one becomes the text of the RunStop.
  for (const StationOutput& f : files) {
    if (f.file->finish()) continue;
    const std::string text = console_text(
        {ci("Error writing "), ci(f.what), ci(" "), ci(f.file->final_name()), ci(": "), ci(f.file->error_text())});
    ctx.out << text << '\n';
    if (first_failure.empty()) first_failure = text;
  }
  if (!first_failure.empty()) {
    for (const StationOutput& f : files) f.file->discard();
    throw RunStop(first_failure, 1);
  }
  // The two lists stay in step, entry i of each belonging to files[i], and this order carries over
  // to the returned names.
  std::vector<PendingFile*> pending;
  std::vector<std::string> extensions;
  for (const StationOutput& f : files) {
    pending.push_back(f.file);
    extensions.emplace_back(extension_text(f.extension));
  }
  const PublishSet::Outcome o = PublishSet::publish(pending, stem, extensions, kMaxOutputNumber,
                                                    [](const std::string& name) { return name.size() <= kNameWidth; });
  if (!o.refused.empty()) stop_long_name(ctx, o.refused);
  if (o.error != 0) stop_run(ctx, {ci("Cannot create output file: "), ci(o.failed_name), ci(": "), ci(errno_text(o.error))});
  // No number and no error means that all numbers are taken, so this test has to follow the two
  // above.
  if (!o.number) return publish_prompted(ctx, stem, files, before_prompt);
  std::vector<std::string> names;
  for (const std::string& ext : extensions) names.push_back(numbered_name(stem, *o.number, ext));
  return names;
}

std::string read_console_name(Context& ctx, std::size_t width) {
  std::string raw;
  for (;;) {
    int err = 0;
    const LineStatus st = read_line_bounded(ctx.in, raw, kMaxInputLineBytes, &err);
    if (st == LineStatus::end) break;
    if (st == LineStatus::read_error) {
      stop_run(ctx, {ci("Error reading the console input: "), ci(std::generic_category().message(err))});
    }
    if (st == LineStatus::too_long) {
      stop_run(ctx, {ci("Console input line longer than "), ci(std::to_string(kMaxInputLineBytes)), ci(" bytes")});
    }
    // Lines ended by CR LF leave a carriage return, which would otherwise become part of the file
    // name.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (rtrim(raw).empty()) continue;
    return ff_path(raw, width);
  }
  stop_run(ctx, {ci("End of console input while waiting for a file name")});
}

}  // namespace morvelan
