/*
 * Turns the command line into a RunOptions value, or into a message on `err` and an empty result.
 * CLI11 splits the arguments and fills the plain fields directly; options with rules of their own
 * are first collected as text, then checked and converted after the parse. The options that choose
 * output formats come from the list of output writers, so their registration before the parse and
 * their reading after it must sort them into flags and lists the same way. The job count stays as
 * given until effective_jobs resolves a zero.
 */
#include "driver/options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "input/station_spec.h"
#include "output/writers.h"
#include "support/limits.h"

namespace morvelan {

namespace {

// A number strictly between 0 and 1 written whole (no text after it).
std::optional<double> unit_fraction(const std::string& s) {
  const char* b = s.c_str();
  char* e = nullptr;
  const double v = std::strtod(b, &e);
  // The end pointer must stand at the terminating zero, so "0.5x" is refused, while leading blanks
  // pass because strtod skips them. Both ends are excluded: "0" and "1" give no value.
  if (s.empty() || e == b || *e != '\0' || !std::isfinite(v) || !(v > 0.0 && v < 1.0)) return std::nullopt;
  return v;
}

}  // namespace

// Checks run in a fixed order and the first bad value ends the parse, so one call reports one bad
// option. Values left out keep the defaults of RunOptions, or stay unset where the field is
// optional.
std::optional<RunOptions> parse_options(int argc, char** argv, std::ostream& err) {
  RunOptions opt;
  CLI::App app{"morvelan", "morvelan"};
  app.set_help_flag();  // help is handled by the program's own pages
  std::vector<std::string> positional;
  std::string aep, confidence;
  std::string constants;
  std::string convergence;
  app.add_flag("-h,--help", opt.help);
  app.add_flag("--version", opt.version);
  app.add_flag("--strict", opt.strict);
  app.add_flag("--keep-going", opt.keep_going);
  app.add_option("--out-dir", opt.out_dir);
  app.add_option("--summary", opt.summary);
  app.add_option("--html", opt.html);
  app.add_option("--jobs", opt.jobs)->check(CLI::NonNegativeNumber);
  // The options of the output writers, in the order of their list: a
  // flag asks for its one format, an option's value lists several.
  std::vector<std::string_view> names;  // the options, once each
  // Runs parallel to `names`. The count decides the kind of option: 1 makes a flag, 2 or more an
  // option that takes a list.
  std::vector<int> formats_of;          // writers per option
  for (const OutputWriter& w : output_writers()) {
    if (w.option.empty()) continue;
    const auto at = std::find(names.begin(), names.end(), w.option);
    if (at == names.end()) {
      names.push_back(w.option);
      formats_of.push_back(1);
    } else {
      ++formats_of[at - names.begin()];
    }
  }
  // CLI11 keeps references to these elements until the parse, so the containers get their full
  // size first and do not grow afterwards. A deque holds real bool objects; std::vector<bool>
  // packs its bits and could not hand out a bool reference.
  std::deque<bool> flags(names.size(), false);
  std::deque<std::string> lists(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (formats_of[i] == 1) app.add_flag(std::string(names[i]), flags[i]);
    else app.add_option(std::string(names[i]), lists[i]);
  }
  app.add_option("--aep", aep);
  app.add_option("--confidence", confidence);
  app.add_option("--ema-constants", constants);
  app.add_option("--ema-convergence", convergence);
  app.add_option("args", positional);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    err << "morvelan: " << e.what() << " (morvelan --help lists the options)\n";
    return std::nullopt;
  }
  // Help returns before the texts below are checked, so a bad --aep value beside --help does not
  // keep the page from being shown.
  if (opt.help) {
    // --help TOPIC: the first argument names the page.
    if (!positional.empty()) opt.help_topic = positional.front();
    return opt;
  }
  if (!positional.empty()) opt.input = positional.front();
  if (positional.size() > 1) {
    err << "morvelan: only the first file is read; " << positional.size() - 1
        << " more argument(s) ignored (list several stations in a .cmd file)\n";
  }
  // An empty text means the option was not given, and the field stays unset so that each station's
  // own line counts. The same holds for the convergence rule below.
  if (!constants.empty()) {
    EmaConstants c = EmaConstants::all_observations;
    if (!ema_constants_of(constants, c)) {
      err << "morvelan: --ema-constants: unknown value '" << constants << "' (all, exact)\n";
      return std::nullopt;
    }
    opt.ema_constants = c;
  }
  if (!convergence.empty()) {
    EmaConvergence c = EmaConvergence::standard;
    if (!ema_convergence_of(convergence, c)) {
      err << "morvelan: --ema-convergence: unknown value '" << convergence << "' (standard, fixed_point)\n";
      return std::nullopt;
    }
    opt.ema_convergence = c;
  }
  // The outer loop follows `names`, not the command line, which gives opt.formats the order of the
  // writers' list whatever order the user typed.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (formats_of[i] == 1) {
      if (!flags[i]) continue;
      for (const OutputWriter& w : output_writers())
        if (w.option == names[i]) opt.formats.emplace_back(w.name);
      continue;
    }
    const std::string& list = lists[i];
    if (list.empty()) continue;
    std::string known;
    for (const OutputWriter& w : output_writers())
      if (w.option == names[i]) known += (known.empty() ? "" : ", ") + std::string(w.name);
    std::size_t b = 0;
    // The test is <= so that the text after a last comma is still looked up as an item. For
    // "svg,png" the items start at 0 and 4; then b becomes 8, past the size of 7, and the loop
    // ends.
    while (b <= list.size()) {
      std::size_t e = list.find(',', b);
      if (e == std::string::npos) e = list.size();
      std::string f = list.substr(b, e - b);
      std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const OutputWriter* w = output_writer(f);
      // A format that exists but belongs to another option is refused too, and the message lists
      // just the formats of this option.
      if (w == nullptr || w->option != names[i]) {
        err << "morvelan: " << names[i] << ": unknown format '" << f << "' (" << known << ")\n";
        return std::nullopt;
      }
      // A repeated format is kept once, at its first place: "svg,SVG" is lowered to the same name
      // twice and adds one entry.
      if (std::find(opt.formats.begin(), opt.formats.end(), f) == opt.formats.end()) opt.formats.push_back(f);
      b = e + 1;
    }
  }
  if (!aep.empty()) {
    std::size_t b = 0;
    // Splits like the format list, but an empty item fails unit_fraction, so "0.01," is refused.
    // Values keep their order and repeats are not merged.
    while (b <= aep.size()) {
      std::size_t e = aep.find(',', b);
      if (e == std::string::npos) e = aep.size();
      const std::string item = aep.substr(b, e - b);
      const std::optional<double> v = unit_fraction(item);
      if (!v) {
        err << "morvelan: --aep: '" << item
            << "' is not an annual exceedance probability between 0 and 1 (e.g. --aep 0.0033,0.001,0.0001)\n";
        return std::nullopt;
      }
      opt.aep.push_back(*v);
      b = e + 1;
    }
    // Repeated values count towards the limit, since nothing was merged above.
    if (opt.aep.size() > static_cast<std::size_t>(kMaxRequestedProbabilities)) {
      err << "morvelan: --aep: " << opt.aep.size() << " probabilities (at most " << kMaxRequestedProbabilities
          << ")\n";
      return std::nullopt;
    }
  }
  if (!confidence.empty()) {
    opt.confidence = unit_fraction(confidence);
    if (!opt.confidence) {
      err << "morvelan: --confidence: '" << confidence
          << "' is not a confidence level between 0 and 1 (e.g. --confidence 0.90)\n";
      return std::nullopt;
    }
  }
  return opt;
}

int effective_jobs(const RunOptions& opt) {
  if (opt.jobs > 0) return opt.jobs;
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number of cores is not known; one job is then used,
  // so the result is at least 1.
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace morvelan
