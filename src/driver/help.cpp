#include "driver/help.h"

namespace morvelan {

namespace {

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

}  // namespace

bool write_help(std::ostream& out, std::string_view topic) {
  if (!topic.empty()) return false;
  write_usage(out);
  return true;
}

}  // namespace morvelan
