// Names in specification and command files are relative to the working
// directory. Run from the folder above the station's files, the program
// says where it looked and, when the file sits next to the naming file,
// how to run from there; the command it prints works. Its meaning of the
// names does not change.
#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using morvelan::test::kBinaryDir;
using morvelan::test::read_file;

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome sh_in(const fs::path& dir, const std::string& command) {
  const std::string cmd = "cd '" + dir.string() + "' && " + command + " > out.txt 2> err.txt < /dev/null";
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

// A fresh folder `top` with the station in top/out: site.spc naming
// site.txt, and SITES.cmd naming site.spc (relative names, as the importer
// writes them).
struct Layout {
  fs::path top;
  Layout() {
    std::string tmpl = (fs::temp_directory_path() / "morvelan-names-XXXXXX").string();
    top = mkdtemp(tmpl.data());
    fs::create_directories(top / "out");
    std::ofstream(top / "out" / "site.spc") << "STATION Names Creek\nI site.txt\nBEGYEAR 1990\nENDYEAR 2001\n"
                                               "THRESHOLD 1990 2001 0 1e20\n";
    std::ofstream data(top / "out" / "site.txt");
    const int q[] = {1200, 3400, 950, 2100, 1700, 640, 2900, 1500, 4800, 1100, 1900, 1350};
    for (int i = 0; i < 12; ++i) data << "Q " << 1990 + i << " " << q[i] << "\n";
    std::ofstream(top / "out" / "SITES.cmd") << "site.spc\n";
  }
  ~Layout() { fs::remove_all(top); }
};

const std::string kProgram = (kBinaryDir / "morvelan").string();

TEST(RelativeNames, MissingNamesSayWhereTheyWereLookedForAndHowToRun) {
  Layout l;
  const std::string cwd = fs::canonical(l.top).string();
  const struct {
    const char* name;
    std::string args;
    std::string note;  // a line of standard error
  } cases[] = {
      {"command file", "--keep-going out/SITES.cmd",
       "morvelan: out/SITES.cmd, line 1: site.spc was looked for in the working directory " + cwd +
           " (names in a command file are relative to the working directory, not to the file); a file of that name "
           "is next to the command file: out/site.spc; run it from that folder: cd out && " + kProgram +
           " SITES.cmd\n"},
      {"specification file", "out/site.spc",
       "morvelan: out/site.spc: the data file (I) site.txt was looked for in the working directory " + cwd +
           " (names in a specification file are relative to the working directory, not to the file); a file of "
           "that name is next to the specification file: out/site.txt; run it from that folder: cd out && " +
           kProgram + " site.spc\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = sh_in(l.top, "'" + kProgram + "' " + c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.note), std::string::npos) << c.name << ":\n" << r.err;
    // Standard output keeps its lines; the note is on standard error only.
    EXPECT_EQ(r.out.find("looked for"), std::string::npos) << c.name;
  }
  // The printed command runs the station.
  const Outcome again = sh_in(l.top, "cd out && '" + kProgram + "' SITES.cmd");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(fs::exists(l.top / "out" / "site.out"));
}

TEST(RelativeNames, NoFileBesideAndAbsoluteNamesGetNoAdvice) {
  Layout l;
  fs::remove(l.top / "out" / "site.txt");
  const Outcome missing = sh_in(l.top, "'" + kProgram + "' out/site.spc");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("site.txt was looked for in the working directory"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.err.find("next to"), std::string::npos) << missing.err;
  // An absolute name was not resolved against the working directory.
  std::ofstream(l.top / "abs.spc") << "I " << (l.top / "none.txt").string()
                                   << "\nBEGYEAR 1990\nENDYEAR 2001\nTHRESHOLD 1990 2001 0 1e20\n";
  const Outcome absolute = sh_in(l.top, "'" + kProgram + "' abs.spc");
  EXPECT_EQ(absolute.status, 1);
  EXPECT_EQ(absolute.err.find("looked for"), std::string::npos) << absolute.err;
}

}  // namespace
