// Files of an imported station: SITE.spc (keyword lines of the station's
// specification), SITE.txt (the decisions as a comment block, then one Q or
// QINT line per water year) and SITES.cmd naming the specification files.
// Files are never overwritten: each is written under a temporary name in
// the target directory (with the modes the umask leaves of 0666) and
// linked into place only where no file of that name exists; a station's
// pair takes one number, SITE, else SITE1 ... SITE9.
#pragma once

#include <string>
#include <vector>

#include "input/nwis_import.h"

namespace morvelan::nwis {

// Text of the specification file; `data_name` is the name on its I line.
std::string spc_text(const ImportedStation& st, const std::string& data_name);
// Text of the peak data file.
std::string txt_text(const ImportedStation& st);

struct WrittenStation {
  std::string site_no;
  std::string spc;  // file names inside the output directory
  std::string txt;
  std::string raw;  // the saved response, when one was given
};

// A station's downloaded response, saved beside its files under the
// station's number (SITE.peaks.json, SITE1.peaks.json ...) so that the
// import can be repeated from what was downloaded; the station's files
// name it as their source.
struct RawResponse {
  std::string suffix;  // ".peaks.json", ".peaks.rdb"
  std::string text;
};

struct WrittenImport {
  std::vector<WrittenStation> stations;
  std::string cmd;  // the command file
};

// Writes every station and the command file into `dir` (created when
// missing). All or nothing: when any file cannot be written or placed, the
// files already placed are removed and an input stop (RunStop::input) is thrown; a signal
// that ends the program (see remove_temporaries_on_signals) finds either
// no file placed or every file and the command file. raw[i], where `raw`
// is given, is saved beside stations[i] under the same number.
WrittenImport write_import(const std::string& dir, const std::vector<ImportedStation>& stations,
                           const std::vector<RawResponse>& raw = {});

}  // namespace morvelan::nwis
