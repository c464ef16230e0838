/*
 * Turns an input name into an output file that did not exist before. makefn_out closes whatever
 * `out` still holds, derives a candidate from output_stem, and lets the exclusive creation in
 * OutFile decide whether the name is free, so no separate existence test can go stale. Numbered
 * names follow on collision, and then read_console_name supplies names until one can be created.
 */
#include "driver/out_names.h"

#include "driver/output_check.h"

#include <filesystem>
#include <istream>

#include "input/line_reader.h"
#include "input/tokens.h"
#include <system_error>
#include "support/console.h"
#include "support/stop.h"
#include "support/text.h"

namespace morvelan {

// Follows symbolic links, so a link whose target is gone counts as absent. A lookup that fails,
// for instance on a directory without search permission, also gives false.
bool file_exists(std::string_view name) {
  const std::string_view t = rtrim(name);
  if (t.empty()) return false;
  std::error_code ec;
  const std::filesystem::path p{std::string(t)};
  const auto st = std::filesystem::status(p, ec);
  if (ec) return false;
  return std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

std::string output_stem(std::string_view input_name) {
  const std::string_view name = rtrim(input_name);
  const std::size_t slash = name.rfind('/');
  const std::size_t first = (slash == std::string_view::npos) ? 0 : slash + 1;
  // The scan starts after the last slash, so periods in directories survive: "../run.1/site.a.txt"
  // gives "../run.1/site".
  std::size_t e = first;
  while (e < name.size() && name[e] != '.' && name[e] != ' ') ++e;
  return std::string(name.substr(0, e));
}

std::string makefn_out(Context& ctx, std::string_view input_name, std::string_view ext, OutFile& out,
                       const OutputPlace& place) {
  // The file this one replaces (the CSV file of a second CSV YES line) is
  // closed first; a failure to write it out ends the run.
  finish_output(ctx, out, rtrim(ext) == ".csv" ? "CSV file" : "output file");
  std::string stem = output_stem(input_name);
  if (!place.dir.empty()) {
    const std::size_t slash = stem.rfind('/');
    // Only the final component of the stem is kept under the new directory: "in/site" with dir
    // "res" becomes "res/site".
    std::string dir = place.dir;
    if (dir.back() != '/') dir.push_back('/');
    stem = dir + (slash == std::string::npos ? stem : stem.substr(slash + 1));
  }
  bool prompted = false;
  std::string_view extension = ext.substr(0, std::min(ext.find(' '), ext.size()));
  std::string candidate = stem + std::string(extension);
  int collisions = 0;
  for (;;) {
    if (candidate.size() > kNameWidth) {
      stop_run(ctx, {ci("Output file name longer than 80 characters: "), ci(candidate)});
    }
    const OutFile::Create created = out.create_new(candidate);
    if (created == OutFile::Create::ok) return candidate;
    // Below 10 collisions the candidate is still a derived name. The count reaches 10 when stem9
    // is found taken, and only then are names typed.
    if (created == OutFile::Create::failed) {
      // A derived name that cannot be created ends the run; a name typed at
      // the prompt is asked for again.
      if (collisions < 10) stop_run(ctx, {ci("Cannot create output file: "), ci(candidate)});
      if (!prompted && place.before_prompt) place.before_prompt();
      prompted = true;
      console_line(ctx.out, {ci("Cannot create output file: "), ci(candidate)});
    } else {
      ++collisions;
      if (collisions <= 9) {
        candidate = stem + std::to_string(collisions) + std::string(extension);
        continue;
      }
      // The hook comes before the message, so that console text held for earlier stations appears
      // first. It may throw, which abandons this name.
      if (!prompted && place.before_prompt) place.before_prompt();
      prompted = true;
      console_line(ctx.out, {ci("File already exists:  "), ci(pad_text(candidate, kNameWidth))});
    }
    console_line(ctx.out, {ci("Need valid name for output file")});
    console_line(ctx.out, {ci("Enter OUTPUT filename (a80)")});
    // A typed name gets no directory, number or extension added; it goes back through the length
    // test and the exclusive creation.
    candidate = std::string(rtrim(read_console_name(ctx, kNameWidth)));
  }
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
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Blank lines are skipped without repeating the prompt.
    if (rtrim(raw).empty()) continue;
    return ff_path(raw, width);
  }
  stop_run(ctx, {ci("End of console input while waiting for a file name")});
}

}  // namespace morvelan
