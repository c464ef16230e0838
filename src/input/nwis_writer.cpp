/*
 * Turns imported stations into text and places the resulting files in an output directory as one
 * unit. spc_text and txt_text build their text in memory, begin puts a text into a PendingFile
 * under a temporary name, and write_import drives them in two passes. The first pass prepares the
 * data files and saved responses; the second has PublishSet settle a number for each station,
 * writes the specification that depends on it, and records what was placed. The command file
 * follows last because it lists the numbered specification names. A throw in the second pass
 * removes the recorded files again.
 */
#include "input/nwis_writer.h"

#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "support/publish.h"

namespace morvelan::nwis {

namespace {

namespace fs = std::filesystem;

// Counts the prefix too: after "# " 76 characters of text remain.
constexpr std::size_t kCommentWidth = 78;
// The stop messages in write_import spell out this limit as text ("1 to 9", "SITES9.cmd"), so a
// change here must be made there as well.
constexpr int kMaxNumbered = 9;

// A comment of several lines: every line begins with '#', so that no line of
// the block can be taken for a keyword; long texts are wrapped at blanks
// (in one pass over the text: a long name costs its length, not its square).
void comment(std::ostream& out, const std::string& first_prefix, const std::string& text) {
  // Continuation lines are indented two columns deeper than the first: "# - " is followed by '#'
  // and five blanks.
  std::string more(first_prefix.size() + 2, ' ');
  more[0] = '#';
  const std::string* prefix = &first_prefix;
  const std::string_view all(text);
  std::size_t at = 0;
  for (;;) {
    // The sizes are unsigned, so a prefix of 78 or more would make the difference wrap round; such
    // a prefix gets 20 columns instead.
    const std::size_t room = kCommentWidth > prefix->size() ? kCommentWidth - prefix->size() : 20;
    const std::string_view rest = all.substr(at);
    if (rest.size() <= room) {
      out << *prefix << rest << '\n';
      return;
    }
    // The search includes index `room` itself: with room 76, a blank at 76 leaves 76 characters of
    // text and a full line of 78.
    std::size_t cut = rest.rfind(' ', room);
    // No usable blank within the width: the word is kept whole and the line runs over, up to the
    // next blank. A cut at 0 would print an empty line.
    if (cut == std::string_view::npos || cut == 0) cut = rest.find(' ', room);
    if (cut == std::string_view::npos) {
      out << *prefix << rest << '\n';
      return;
    }
    out << *prefix << rest.substr(0, cut) << '\n';
    // The blank at the cut is dropped, as the line break replaces it. Since cut is an index inside
    // rest, `at` can reach the end of the text but not pass it, which substr requires.
    at += cut + 1;
    prefix = &more;
  }
}

std::string warning_text(const Warning& w) {
  return (w.line > 0 ? "line " + std::to_string(w.line) + ": " : std::string()) + w.text;
}

// Zero-flow peaks are counted in ImportCounts but do not appear in this text.
std::string counts_text(const ImportCounts& c) {
  return std::to_string(c.systematic_peaks) + " systematic peaks, " + std::to_string(c.historic_peaks) +
         " historic peaks, " + std::to_string(c.interval_peaks) + " interval peaks, " +
         std::to_string(c.censored_years) + " censored years, " + std::to_string(c.missing_years) +
         " missing years";
}

[[noreturn]] void fail(const std::string& file, const std::string& what, int error_number) {
  throw RunStop::input(file, 0, what + ": " + errno_text(error_number));
}

// A file begun in `dir` for the final name `name`, holding `text`.
void begin(PendingFile& f, const std::string& dir, const std::string& name, const std::string& text) {
  // The path is built from the unnumbered name; the number is settled later, by PublishSet. An
  // error from finish() is reported under the temporary name, one from create() under the
  // directory.
  const std::string path = (fs::path(dir) / name).string();
  if (const int e = f.create(path); e != 0) fail(dir, "cannot create a temporary file", e);
  f.write(text);
  if (!f.finish()) fail(f.temp_name(), "cannot write", f.error());
}

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

std::string spc_text(const ImportedStation& st, const std::string& data_name) {
  std::ostringstream out;
  comment(out, "# ", "Specification of " + st.station_name + ", imported from " +
                         base_name(st.source_file) + " by morvelan-import; the decisions are listed at the top of " + data_name + ".");
  comment(out, "# ", counts_text(st.counts));
  // The station name occupies columns 9-80.
  out << "STATION " << st.station_name.substr(0, 72) << '\n';
  out << "SITE_NO " << st.site_no << '\n';
  out << "I " << data_name << '\n';
  out << "BEGYEAR " << st.begyear << '\n';
  out << "ENDYEAR " << st.endyear << '\n';
  for (const Threshold& t : st.thresholds)
    out << "THRESHOLD " << t.first << ' ' << t.last << ' ' << flow_text(t.lower) << ' ' << flow_text(t.upper) << '\n';
  // The record flags, one line per run of consecutive water years.
  for (const FlaggedYears& f : st.flags)
    for (std::size_t i = 0; i < f.years.size();) {
      // Relies on ascending years: 1950, 1951, 1953 give the lines "1950 1951" and "1953 1953".
      std::size_t j = i;
      while (j + 1 < f.years.size() && f.years[j + 1] == f.years[j] + 1) ++j;
      out << "RECORD_FLAG " << f.flag << ' ' << f.years[i] << ' ' << f.years[j] << '\n';
      i = j + 1;
    }
  const AnalysisSettings& a = st.analysis;
  // The three skew values are optional and get a line only when set; SKEWOPT and LOMETHOD are
  // written in every case.
  if (a.genskew) out << "GENSKEW " << flow_text(*a.genskew) << '\n';
  if (a.skewsd) out << "SKEWSD " << flow_text(*a.skewsd) << '\n';
  if (a.skewmse) out << "SKEWMSE " << flow_text(*a.skewmse) << '\n';
  out << "SKEWOPT " << a.skewopt << '\n';
  out << "LOMETHOD " << a.lomethod << '\n';
  if (a.csv) out << "CSV YES\n";
  return out.str();
}

std::string txt_text(const ImportedStation& st) {
  std::ostringstream out;
  comment(out, "# ", "Annual peaks of " + st.station_name + " (cfs, by water year), imported from " +
                         base_name(st.source_file) + " by morvelan-import.");
  out << "#\n# Decisions:\n";
  for (const std::string& d : st.decisions) comment(out, "# - ", d);
  if (!st.warnings.empty()) {
    out << "#\n# Warnings:\n";
    for (const Warning& w : st.warnings) comment(out, "# - ", warning_text(w));
  }
  out << "#\n";
  comment(out, "# ", "Counts: " + counts_text(st.counts) + ".");
  out << "#\n# Each line: Q water-year flow, or QINT water-year lower upper; then the date and codes.\n";
  for (const AnnualPeak& p : st.peaks) {
    // Bounds are compared exactly, as a point value carries the same number twice. A code 4 peak
    // of 50 becomes "QINT year 0 50", while one of 0 has equal bounds and becomes a Q line.
    if (p.lower == p.upper) out << "Q " << p.year << ' ' << flow_text(p.lower);
    else out << "QINT " << p.year << ' ' << flow_text(p.lower) << ' ' << flow_text(p.upper);
    out << "  # " << p.date;
    for (std::size_t i = 0; i < p.codes.size(); ++i) out << (i == 0 ? " code " : ",") << p.codes[i];
    for (std::size_t i = 0; i < p.qualifiers.size(); ++i) out << (i == 0 ? " qualifier " : ",") << p.qualifiers[i];
    out << '\n';
  }
  return out.str();
}

WrittenImport write_import(const std::string& dir, const std::vector<ImportedStation>& stations,
                           const std::vector<RawResponse>& raw) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) throw RunStop::input(dir, 0, "cannot create the output directory");
  const auto in_dir = [&](const std::string& name) { return (fs::path(dir) / name).string(); };
  // Every data file first, under temporary names (the long part: a signal
  // or a fault here leaves nothing).
  std::vector<PendingFile> txt(stations.size()), spc(stations.size()), saved(stations.size());
  // Null when `raw` is shorter than `stations` or the entry has an empty suffix; the station is
  // then written without a saved response.
  const auto response = [&](std::size_t i) { return i < raw.size() && !raw[i].suffix.empty() ? &raw[i] : nullptr; };
  for (std::size_t i = 0; i < stations.size(); ++i) {
    begin(txt[i], dir, stations[i].site_no + ".txt", txt_text(stations[i]));
    if (const RawResponse* r = response(i)) begin(saved[i], dir, stations[i].site_no + r->suffix, r->text);
  }
  PendingFile cmd;

  // Then every name, under one hold: a signal waits until all are placed
  // (or, after a fault, removed again), so that the import is all or
  // nothing. The specification files are small; each names its data file,
  // so it is written once that file's number is claimed.
  PublishHold hold;
  WrittenImport w;
  // The pointers stay valid because the vectors got their full size at the start and do not grow.
  std::vector<std::pair<const PendingFile*, std::string>> placed;
  try {
    for (std::size_t i = 0; i < stations.size(); ++i) {
      const ImportedStation& st = stations[i];
      const RawResponse* r = response(i);
      const auto write_spc = [&](int k) {
        const std::string data_name = numbered_name(st.site_no, k, ".txt");
        // Drops the file of an earlier call, so that a call with another number starts afresh with
        // that number's data name.
        spc[i].discard();
        if (!r) {
          begin(spc[i], dir, st.site_no + ".spc", spc_text(st, data_name));
          return;
        }
        // The saved response holds the number: the station's files name it.
        ImportedStation named = st;
        // Only the copy is changed. With k = 1 and ".peaks.json" both texts name SITE1.peaks.json
        // as their source.
        named.source_file = numbered_name(st.site_no, k, r->suffix);
        // The data file from the first pass still names the original source, so it is written
        // anew.
        txt[i].discard();
        begin(txt[i], dir, st.site_no + ".txt", txt_text(named));
        begin(spc[i], dir, st.site_no + ".spc", spc_text(named, data_name));
      };
      // Files and suffixes are parallel lists: a file added to one needs its suffix at the same
      // position in the other.
      const PublishSet::Outcome o =
          r ? PublishSet::publish({&saved[i], &txt[i], &spc[i]}, in_dir(st.site_no), {r->suffix, ".txt", ".spc"},
                                  kMaxNumbered, {}, write_spc)
            : PublishSet::publish({&txt[i], &spc[i]}, in_dir(st.site_no), {".txt", ".spc"}, kMaxNumbered, {},
                                  write_spc);
      if (o.error != 0) fail(o.failed_name, "cannot create", o.error);
      // No error but no number either: every permitted name is taken. This must come before
      // o.number is dereferenced below.
      if (!o.number)
        throw RunStop::input(in_dir(st.site_no + ".spc"), 0,
                             "exists, and so do the numbered names " + st.site_no + "1 to " + st.site_no +
                                 "9 (.spc or .txt); nothing written");
      WrittenStation ws{st.site_no, numbered_name(st.site_no, *o.number, ".spc"),
                        numbered_name(st.site_no, *o.number, ".txt"),
                        r ? numbered_name(st.site_no, *o.number, r->suffix) : std::string()};
      // Recorded with the full numbered path, which the handler below needs to take the file away
      // again.
      placed.emplace_back(&txt[i], in_dir(ws.txt));
      placed.emplace_back(&spc[i], in_dir(ws.spc));
      if (r) placed.emplace_back(&saved[i], in_dir(ws.raw));
      w.stations.push_back(std::move(ws));
    }
    // Built only now, since a station may have ended up as SITE1.spc; the order is that of
    // `stations`.
    std::string cmd_text;
    for (const WrittenStation& s : w.stations) cmd_text += s.spc + "\n";
    begin(cmd, dir, "SITES.cmd", cmd_text);
    // The command file takes its own number, independent of the stations': SITES.cmd may list
    // SITE1.spc.
    const PublishSet::Outcome o = PublishSet::publish({&cmd}, in_dir("SITES"), {".cmd"}, kMaxNumbered);
    if (o.error != 0) fail(o.failed_name, "cannot create", o.error);
    if (!o.number)
      throw RunStop::input(in_dir("SITES.cmd"), 0, "exists, and so do SITES1.cmd to SITES9.cmd; nothing written");
    w.cmd = numbered_name("SITES", *o.number, ".cmd");
  } catch (...) {
    // Covers the stations finished before the fault; the rethrow passes the original stop on to
    // the caller.
    for (const auto& [file, name] : placed) file->unpublish(name);
    throw;
  }
  return w;
}

}  // namespace morvelan::nwis
