// Whole runs whose outputs cannot be written: standard output on /dev/full,
// a file-size limit (ulimit -f, as a quota does) and a full 12 KB tmpfs
// (where the test may mount one), a plot without the plot module. The run
// must end with status 1 and a message naming the file (or the module) and
// the reason, and leave no cut file behind.
#include <gtest/gtest.h>

#include "test_files.h"

#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& kSource = morvelan::test::kSourceDir;
const fs::path& kBinary = morvelan::test::kBinaryDir;
using morvelan::test::read_file;

// Runs `prefix; morvelan args` under bash in `dir` (console to
// console.txt, standard error to stderr.txt unless redirected in `args`).
int run_shell(const fs::path& dir, const std::string& prefix, const std::string& args) {
  const std::string cmd = "cd '" + dir.string() + "' && bash -c \"" + prefix + "; exec '" +
                          (kBinary / "morvelan").string() + "' " + args + "\" < /dev/null";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void copy_example(const std::string& name, const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(kSource / "examples" / name))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
}

fs::path fresh_dir(const std::string& tag) {
  const fs::path dir = kBinary / "e2e-work" / tag;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(OutputFaults, StandardOutputOnAFullDevice) {
  const fs::path dir = fresh_dir("stdout-full");
  copy_example("plain", dir);
  EXPECT_EQ(run_shell(dir, "true", "plain.spc > /dev/full 2> stderr.txt"), 1);
  const std::string err = read_file(dir / "stderr.txt");
  const std::string want = "morvelan: error writing standard output: No space left on device\n";
  ASSERT_GE(err.size(), want.size());
  EXPECT_EQ(err.substr(err.size() - want.size()), want) << err;
  EXPECT_EQ(run_shell(dir, "true", "--version > /dev/full 2> stderr.txt"), 1);
  EXPECT_EQ(run_shell(dir, "true", "--version > console.txt 2> stderr.txt"), 0);
  EXPECT_EQ(read_file(dir / "stderr.txt"), "");
}

// File-size limits in KiB: the report (12 to 16 KB) and the CSV file
// (4 to 6 KB) of the examples overflow, or only the report does. Nothing of
// the station is published, not even its complete CSV file, and no
// temporary is left.
TEST(OutputFaults, FileSizeLimitStopsTheStationAndRemovesTheCutFiles) {
  const struct {
    const char* example;
    int limit_kib;
    const char* console_tail;
  } cases[] = {
      {"plain", 8, " Error writing report file plain.out: File too large\n"},
      {"historical", 8, " Error writing report file historical.out: File too large\n"},
      {"historical", 4,
       " Error writing report file historical.out: File too large\n"
       " Error writing CSV file historical.csv: File too large\n"},
  };
  for (const auto& c : cases) {
    const std::string name = c.example;
    const fs::path dir = fresh_dir("fsize-" + name + std::to_string(c.limit_kib));
    copy_example(name, dir);
    // SIGXFSZ ignored: the write fails with EFBIG instead of killing the run.
    const std::string prefix = "trap '' XFSZ; ulimit -f " + std::to_string(c.limit_kib);
    EXPECT_EQ(run_shell(dir, prefix, name + ".spc > console.txt 2> stderr.txt"), 1) << name;
    const std::string console = read_file(dir / "console.txt");
    const std::string tail = c.console_tail;
    ASSERT_GE(console.size(), tail.size());
    EXPECT_EQ(console.substr(console.size() - tail.size()), tail) << console;
    EXPECT_EQ(console.find("Normal Termination"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string f = e.path().filename().string();
      EXPECT_TRUE(f != name + ".out" && f != name + ".csv" && !f.ends_with(".part")) << f;
    }
  }
}

TEST(OutputFaults, FullTmpfs) {
  // A mount left behind by an interrupted earlier run is taken away first.
  umount2((kBinary / "e2e-work" / "tmpfs").c_str(), MNT_DETACH);
  const fs::path dir = fresh_dir("tmpfs");
  if (geteuid() != 0 || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=12k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here; the file-size limit test covers the same path";
  }
  copy_example("historical", dir);  // 0.9 KB of inputs, 21 KB of outputs
  // The console goes outside the tmpfs.
  const fs::path console_dir = fresh_dir("tmpfs-console");
  const int status = run_shell(dir, "true", "historical.spc > '" + (console_dir / "console.txt").string() + "' 2>&1");
  std::error_code ec;
  const bool out_left = fs::exists(dir / "historical.out", ec);
  const bool csv_left = fs::exists(dir / "historical.csv", ec);
  umount(dir.c_str());
  const std::string console = read_file(console_dir / "console.txt");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(out_left);
  EXPECT_FALSE(csv_left);
  EXPECT_NE(console.find(" Error writing report file historical.out: No space left on device\n"), std::string::npos)
      << console;
  EXPECT_EQ(console.find("Normal Termination"), std::string::npos);
}

// The program copied into a folder of its own, without the plot module
// beside it: it runs what draws nothing (the drawing libraries are not
// linked) and fails a station whose plot it cannot draw, in one line,
// leaving none of the station's files.
TEST(OutputFaults, APlotWithoutThePlotModuleFailsItsStationAlone) {
  if (void* h = dlopen("libmorvelan-cairo.so", RTLD_NOW | RTLD_LOCAL)) {
    dlclose(h);
    GTEST_SKIP() << "a plot module is installed on the library path";
  }
  char tmpl[] = "/tmp/morvelan-no-module-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  fs::copy_file(kBinary / "morvelan", dir / "morvelan");
  copy_example("plain", dir);
  const auto run = [&dir](const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && ./morvelan " + args +
                            " > console.txt 2> stderr.txt < /dev/null";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  const auto names = [&dir] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  };
  std::set<std::string> inputs = names();
  inputs.insert({"console.txt", "stderr.txt"});
  for (const char* format : {"png", "pdf", "svg"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(run(std::string("--plot ") + format + " plain.spc"), 1);
    const std::string err = read_file(dir / "stderr.txt");
    const std::string want = std::string("morvelan: plain.spc: failed: Cannot draw the ") + format +
                             " plot: cannot load the plot module libmorvelan-cairo.so: not found (looked in " +
                             dir.string() + ", ";
    EXPECT_EQ(err.substr(0, want.size()), want) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find(", the library path)\n"), std::string::npos) << err;
    EXPECT_EQ(names(), inputs);
  }
  EXPECT_EQ(run("--json plain.spc"), 0);
  EXPECT_EQ(read_file(dir / "stderr.txt"), "morvelan: plain.spc: wrote plain.out, plain.json\n");
  fs::remove_all(dir);
}

}  // namespace
