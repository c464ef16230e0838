#include "input/nwis_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace morvelan::nwis {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCommentWidth = 78;
constexpr int kMaxNumbered = 9;

// A comment of several lines: every line begins with '#', so that no line of
// the block can be taken for a keyword; long texts are wrapped at blanks.
void comment(std::ostream& out, const std::string& first_prefix, const std::string& text) {
  const std::string more(first_prefix.size() + 2, ' ');
  std::string prefix = first_prefix;
  std::string rest = text;
  for (;;) {
    const std::size_t room = kCommentWidth > prefix.size() ? kCommentWidth - prefix.size() : 20;
    if (rest.size() <= room) {
      out << prefix << rest << '\n';
      return;
    }
    std::size_t cut = rest.rfind(' ', room);
    if (cut == std::string::npos || cut == 0) cut = rest.find(' ', room);
    if (cut == std::string::npos) {
      out << prefix << rest << '\n';
      return;
    }
    out << prefix << rest.substr(0, cut) << '\n';
    rest = rest.substr(cut + 1);
    prefix = more;
    prefix[0] = '#';
  }
}

std::string warning_text(const Warning& w) {
  return (w.line > 0 ? "line " + std::to_string(w.line) + ": " : std::string()) + w.text;
}

std::string counts_text(const ImportCounts& c) {
  return std::to_string(c.systematic_peaks) + " systematic peaks, " + std::to_string(c.historic_peaks) +
         " historic peaks, " + std::to_string(c.interval_peaks) + " interval peaks, " +
         std::to_string(c.censored_years) + " censored years, " + std::to_string(c.missing_years) +
         " missing years";
}

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  throw ImportError(file, 0, what + ": " + std::strerror(errno));
}

// Writes `text` to a new temporary file in `dir`; returns its path.
std::string write_temp(const std::string& dir, const std::string& text) {
  std::string tmpl = (fs::path(dir) / ".morvelan-import-XXXXXX").string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) fail(dir, "cannot create a temporary file");
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      ::unlink(tmpl.c_str());
      errno = e;
      fail(tmpl, "cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmpl.c_str());
    errno = e;
    fail(tmpl, "cannot write");
  }
  return tmpl;
}

// Links the temporary file to `name` unless a file of that name exists.
// Returns false when it exists; throws on any other failure.
bool place(const std::string& tmp, const std::string& name) {
  if (::link(tmp.c_str(), name.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  fail(name, "cannot create");
}

// Files placed so far; removed again unless the import completes.
class Placed {
 public:
  ~Placed() {
    for (const std::string& f : tmps_) ::unlink(f.c_str());
    if (!done_)
      for (const std::string& f : files_) ::unlink(f.c_str());
  }
  void file(std::string f) { files_.push_back(std::move(f)); }
  void drop_last() {
    ::unlink(files_.back().c_str());
    files_.pop_back();
  }
  void tmp(std::string f) { tmps_.push_back(std::move(f)); }
  void finish() { done_ = true; }

 private:
  std::vector<std::string> files_, tmps_;
  bool done_ = false;
};

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

std::string numbered(const std::string& stem, int k, const std::string& ext) {
  return stem + (k == 0 ? std::string() : std::to_string(k)) + ext;
}

}  // namespace

std::string spc_text(const ImportedStation& st, const std::string& data_name) {
  std::ostringstream out;
  comment(out, "# ", "Specification of " + st.station_name + ", imported from " +
                         base_name(st.source_file) + " by morvelan-import; the decisions are listed at the top of " + data_name + ".");
  comment(out, "# ", counts_text(st.counts));
  // The station name occupies columns 9-80.
  out << "STATION " << st.station_name.substr(0, 72) << '\n';
  out << "I " << data_name << '\n';
  out << "BEGYEAR " << st.begyear << '\n';
  out << "ENDYEAR " << st.endyear << '\n';
  for (const Threshold& t : st.thresholds)
    out << "THRESHOLD " << t.first << ' ' << t.last << ' ' << flow_text(t.lower) << ' ' << flow_text(t.upper) << '\n';
  const AnalysisSettings& a = st.analysis;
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
    if (p.lower == p.upper) out << "Q " << p.year << ' ' << flow_text(p.lower);
    else out << "QINT " << p.year << ' ' << flow_text(p.lower) << ' ' << flow_text(p.upper);
    out << "  # " << p.date;
    for (std::size_t i = 0; i < p.codes.size(); ++i) out << (i == 0 ? " code " : ",") << p.codes[i];
    for (std::size_t i = 0; i < p.qualifiers.size(); ++i) out << (i == 0 ? " qualifier " : ",") << p.qualifiers[i];
    out << '\n';
  }
  return out.str();
}

WrittenImport write_import(const std::string& dir, const std::vector<ImportedStation>& stations) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) throw ImportError(dir, 0, "cannot create the output directory");
  Placed placed;
  WrittenImport w;
  const auto in_dir = [&](const std::string& name) { return (fs::path(dir) / name).string(); };
  for (const ImportedStation& st : stations) {
    const std::string txt_tmp = write_temp(dir, txt_text(st));
    placed.tmp(txt_tmp);
    bool ok = false;
    for (int k = 0; k <= kMaxNumbered && !ok; ++k) {
      const std::string txt = numbered(st.site_no, k, ".txt"), spc = numbered(st.site_no, k, ".spc");
      if (!place(txt_tmp, in_dir(txt))) continue;
      placed.file(in_dir(txt));
      const std::string spc_tmp = write_temp(dir, spc_text(st, txt));
      placed.tmp(spc_tmp);
      if (!place(spc_tmp, in_dir(spc))) {
        placed.drop_last();
        continue;
      }
      placed.file(in_dir(spc));
      w.stations.push_back({st.site_no, spc, txt});
      ok = true;
    }
    if (!ok)
      throw ImportError(in_dir(st.site_no + ".spc"), 0, "exists, and so do the numbered names " + st.site_no +
                                                            "1 to " + st.site_no + "9 (.spc or .txt); nothing written");
  }
  std::string cmd_text;
  for (const WrittenStation& s : w.stations) cmd_text += s.spc + "\n";
  const std::string cmd_tmp = write_temp(dir, cmd_text);
  placed.tmp(cmd_tmp);
  for (int k = 0; k <= kMaxNumbered && w.cmd.empty(); ++k) {
    const std::string cmd = numbered("SITES", k, ".cmd");
    if (place(cmd_tmp, in_dir(cmd))) {
      placed.file(in_dir(cmd));
      w.cmd = cmd;
    }
  }
  if (w.cmd.empty())
    throw ImportError(in_dir("SITES.cmd"), 0, "exists, and so do SITES1.cmd to SITES9.cmd; nothing written");
  placed.finish();
  return w;
}

}  // namespace morvelan::nwis
