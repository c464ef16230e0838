// Faults of the inputs: read errors in the middle of a file (an injected
// failing stream buffer, and a real read(2) failure), over-long lines,
// inputs that are not regular files (FIFO, device, directory) and the UTF-8
// byte-order mark at the start of a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "input/in_file.h"
#include "input/line_reader.h"
#include "input/data_file.h"
#include "input/station_spec.h"
#include "support/context.h"
#include "support/limits.h"
#include "support/text.h"
#include "driver_test_util.h"

namespace morvelan {
namespace {

using testing::TempDir;

// Serves `text`, then fails as a disk does: the read past byte `fail_at`
// throws std::ios_base::failure with EIO, as the standard library's file
// buffer does when read(2) fails.
class FailingBuf : public std::streambuf {
 public:
  FailingBuf(std::string text, std::size_t fail_at) : text_(std::move(text)), fail_at_(fail_at) {}

 protected:
  int_type underflow() override {
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (served_ >= fail_at_ || served_ >= text_.size()) {
      if (served_ >= fail_at_)
        throw std::ios_base::failure("injected", std::error_code(EIO, std::generic_category()));
      return traits_type::eof();
    }
    // Hands out small pieces so that a failure can fall inside a line.
    const std::size_t n = std::min<std::size_t>({7, fail_at_ - served_, text_.size() - served_});
    char* p = text_.data() + served_;
    setg(p, p, p + n);
    served_ += n;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  std::size_t fail_at_;
  std::size_t served_ = 0;
};

struct Read {
  LineStatus status;
  std::string line;
};

std::vector<Read> read_all(std::istream& in, std::size_t max, int* err = nullptr) {
  std::vector<Read> out;
  for (int guard = 0; guard < 100; ++guard) {
    std::string line;
    const LineStatus st = read_line_bounded(in, line, max, err);
    out.push_back({st, line});
    if (st != LineStatus::line) break;
  }
  return out;
}

TEST(BoundedLineReader, LinesEndAndTooLong) {
  using S = LineStatus;
  const struct {
    const char* text;
    std::size_t max;
    std::vector<Read> want;
  } cases[] = {
      {"", 10, {{S::end, ""}}},
      {"a\nbc\n", 10, {{S::line, "a"}, {S::line, "bc"}, {S::end, ""}}},
      {"a\nbc", 10, {{S::line, "a"}, {S::line, "bc"}, {S::end, ""}}},  // last line without its line end
      {"\n\n", 10, {{S::line, ""}, {S::line, ""}, {S::end, ""}}},
      {"x\r\n", 10, {{S::line, "x\r"}, {S::end, ""}}},                  // the carriage return is the readers' business
      {"abcd\n", 4, {{S::line, "abcd"}, {S::end, ""}}},                // exactly at the bound
      {"abcde\n", 4, {{S::too_long, "abcd"}}},
      {"abcde", 4, {{S::too_long, "abcd"}}},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    const auto got = read_all(in, c.max);
    ASSERT_EQ(got.size(), c.want.size()) << '"' << c.text << '"';
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].status, c.want[i].status) << '"' << c.text << "\" read " << i;
      EXPECT_EQ(got[i].line, c.want[i].line) << '"' << c.text << "\" read " << i;
    }
  }
}

TEST(BoundedLineReader, ReadErrorIsNotEndOfFile) {
  // The failure falls inside the third line: two lines, then the error.
  const std::string text = "Q 1990 100\nQ 1991 200\nQ 1992 300\n";
  for (std::size_t fail_at : {std::size_t{0}, std::size_t{25}, text.size()}) {
    FailingBuf buf(text, fail_at);
    std::istream in(&buf);
    int err = 0;
    const auto got = read_all(in, 100, &err);
    const std::size_t good_lines = fail_at / 11;  // lines of 11 bytes fully served
    ASSERT_EQ(got.size(), good_lines + 1) << "failure at byte " << fail_at;
    EXPECT_EQ(got.back().status, LineStatus::read_error);
    EXPECT_EQ(err, EIO);
    EXPECT_TRUE(in.bad());
    // A second call after the error still reports it.
    std::string line;
    EXPECT_EQ(read_line_bounded(in, line, 100), LineStatus::read_error);
  }
}

TEST(BoundedLineReader, RealReadFailureOfTheStandardFileBuffer) {
  // read(2) on a directory fails with EISDIR; the standard file buffer
  // raises it, and it must come out as a read error with that reason.
  TempDir dir;
  std::ifstream in(dir.path());
  ASSERT_TRUE(in.is_open());
  std::string line;
  int err = 0;
  EXPECT_EQ(read_line_bounded(in, line, 100, &err), LineStatus::read_error);
  EXPECT_EQ(err, EISDIR);
}

TEST(BoundedLineReader, ByteOrderMark) {
  const struct {
    std::string in, out;
    bool had;
  } cases[] = {
      {"\xEF\xBB\xBFSTATION X", "STATION X", true},
      {"\xEF\xBB\xBF", "", true},
      {"\xEF\xBBSTATION", "\xEF\xBBSTATION", false},
      {"STATION \xEF\xBB\xBF", "STATION \xEF\xBB\xBF", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(strip_byte_order_mark(s), c.had);
    EXPECT_EQ(s, c.out);
  }
}

// A specification read through a given stream.
struct SpecRead {
  std::ostringstream console;
  std::istringstream input;
  Context ctx{console, input};
  StationSpec spec;
  int nlines = -1;
  std::string stop;

  void read(std::istream& in) {
    reset_station_spec(spec);
    try {
      nlines = read_spec_file(ctx, in, "site.spc", spec);
    } catch (const RunStop& s) {
      stop = s.what();
    }
  }
};

const std::string kSpecText =
    "STATION Example\nI site.txt\nBEGYEAR 1990\nENDYEAR 2001\nTHRESHOLD 1990 2001 0 1e20\n"
    "SKEWOPT WEIGHTED\nGENSKEW -0.3\nLOMETHOD GBT\nSKEWSD 0.55\n";

TEST(InputFaults, ReadErrorInASpecificationFileStopsNamingFileAndLine) {
  // The failure falls inside the GENSKEW line (line 7): the lines before it
  // have been read, and the run stops instead of fitting without them.
  const std::size_t fail_at = kSpecText.find("GENSKEW") + 3;
  FailingBuf buf(kSpecText, fail_at);
  std::istream in(&buf);
  SpecRead r;
  r.read(in);
  EXPECT_EQ(r.stop, " Error reading specification file site.spc, line 7: Input/output error");
  EXPECT_EQ(r.console.str(), r.stop + "\n");
  EXPECT_EQ(r.spec.skew_option, WeightOption::weighted);  // line 6 was read
  EXPECT_EQ(r.spec.genskew, std::nullopt);
}

TEST(InputFaults, ReadErrorInADataFileStopsNamingFileAndLine) {
  const std::string text = "Peaks\nQ 1990 100\nQ 1991 200\nQ 1992 300\n";
  FailingBuf buf(text, text.find("1992"));
  std::istream in(&buf);
  std::ostringstream console;
  std::istringstream none;
  Context ctx(console, none);
  std::vector<DataRecord> records;
  try {
    read_data_file(ctx, in, "site.txt", records);
    ADD_FAILURE() << "the read error was taken for the end of the file";
  } catch (const RunStop& s) {
    EXPECT_EQ(std::string(s.what()), " Error reading data file site.txt, line 4: Input/output error");
    EXPECT_EQ(s.status(), 1);
  }
  EXPECT_EQ(records.size(), 2u);
}

TEST(InputFaults, OverlongLinesStopNamingFileAndLine) {
  const std::string long_line(kMaxInputLineBytes + 1, 'x');
  {
    std::istringstream in("STATION A\n" + long_line + "\nGENSKEW 0.1\n");
    SpecRead r;
    r.read(in);
    EXPECT_EQ(r.stop, " Error in specification file site.spc, line 2: the line is longer than 65536 bytes");
  }
  {
    // A line of exactly the bound is read (and cut to 80 columns as always).
    std::istringstream in("STATION A\n" + std::string(kMaxInputLineBytes, ' ') + "\nGENSKEW 0.1\n");
    SpecRead r;
    r.read(in);
    EXPECT_EQ(r.stop, "");
    EXPECT_EQ(r.nlines, 3);
    EXPECT_EQ(r.spec.genskew, 0.1);
  }
  {
    std::istringstream in("Q 1990 100\nQ 1991 " + long_line + "\n");
    std::ostringstream console;
    Context ctx(console, in);
    std::vector<DataRecord> records;
    EXPECT_THROW(read_data_file(ctx, in, "site.txt", records), RunStop);
    EXPECT_EQ(console.str(), " Error in data file site.txt, line 2: the line is longer than 65536 bytes\n");
  }
}

TEST(InputFaults, ByteOrderMarkAtTheStartOfSpecificationAndDataFiles) {
  {
    std::istringstream in("\xEF\xBB\xBF" + kSpecText);
    SpecRead r;
    r.read(in);
    EXPECT_EQ(r.stop, "");
    EXPECT_EQ(r.spec.station_column, 36);  // centred, not lost
    EXPECT_EQ(r.spec.station, "Example");
    EXPECT_EQ(r.spec.genskew, -0.3);
  }
  {
    // Only at the start of the file: elsewhere the bytes are part of the line.
    std::istringstream in("STATION A\n\xEF\xBB\xBFGENSKEW 0.5\n");
    SpecRead r;
    r.read(in);
    EXPECT_EQ(r.spec.genskew, std::nullopt);
  }
  {
    std::istringstream in("\xEF\xBB\xBFQ 1990 100\nQ 1991 200\n");
    std::ostringstream console;
    Context ctx(console, in);
    std::vector<DataRecord> records;
    EXPECT_EQ(read_data_file(ctx, in, "site.txt", records), 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].wy_in, 1990);
    EXPECT_EQ(records[0].ql_in, 100.0);
  }
}

TEST(InputFaults, ConsoleReadErrorAtThePrompt) {
  FailingBuf buf("", 0);
  std::istream in(&buf);
  std::ostringstream out;
  Context ctx(out, in);
  std::string prog = "morvelan";
  char* argv[] = {prog.data(), nullptr};
  EXPECT_EQ(run(ctx, 1, argv), 1);
  EXPECT_NE(out.str().find(" Enter SPECIFICATION filename (a80)\n Error reading the console input: Input/output error\n"),
            std::string::npos)
      << out.str();
}

TEST(InFileKinds, RegularFilesOnly) {
  TempDir dir;
  testing::write_file(dir / "plain.txt", "Q 1990 1\n");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  symlink((dir / "plain.txt").c_str(), (dir / "link").c_str());
  const struct {
    std::string path;
    InFile::Open open;
    FileKind kind;
  } cases[] = {
      {dir / "plain.txt", InFile::Open::ok, FileKind::regular},
      {dir / "link", InFile::Open::ok, FileKind::regular},
      {dir / "pipe", InFile::Open::not_regular, FileKind::fifo},
      {dir.path().string(), InFile::Open::not_regular, FileKind::directory},
      {"/dev/null", InFile::Open::not_regular, FileKind::char_device},
      {dir / "none", InFile::Open::missing, FileKind::missing},
      {dir / "plain.txt/x", InFile::Open::missing, FileKind::missing},
  };
  for (const auto& c : cases) {
    InFile f;
    EXPECT_EQ(f.open(c.path), c.open) << c.path;
    EXPECT_EQ(f.kind(), c.kind) << c.path;
    EXPECT_EQ(file_kind(c.path), c.kind) << c.path;
  }
  InFile f;
  ASSERT_EQ(f.open(dir / "plain.txt"), InFile::Open::ok);
  std::string line;
  EXPECT_EQ(read_line_bounded(f, line, 100), LineStatus::line);
  EXPECT_EQ(line, "Q 1990 1");
  EXPECT_EQ(read_line_bounded(f, line, 100), LineStatus::end);
}

// Runs the program in a child process (so that a blocked read cannot hold
// the test suite: the child is killed by an alarm after 20 s) and returns
// its exit status and console output; -1 when it did not end by itself.
testing::RunResult run_in_child(const std::string& arg, const std::string& input = "") {
  TempDir out_dir;
  const std::string out_path = out_dir / "console.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    std::ofstream out(out_path);
    std::istringstream in(input);
    Context ctx(out, in);
    std::string prog = "morvelan";
    std::string a = arg;
    char* argv[] = {prog.data(), a.data(), nullptr};
    const int status = run(ctx, 2, argv);
    out.flush();
    _exit(status);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  testing::RunResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.console = testing::read_file(out_path);
  return r;
}

std::string make_spec(const TempDir& dir, const std::string& stem, const std::string& data) {
  testing::write_file(dir / (stem + ".spc"), "STATION " + stem + "\nI " + data +
                                                 "\nBEGYEAR 1990\nENDYEAR 1993\nTHRESHOLD 1990 1993 0 1e20\n");
  return dir / (stem + ".spc");
}

TEST(InputFaults, NonRegularInputsAreRefusedWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "sub");
  const std::string sub = dir / "sub";
  const struct {
    std::string data;
    std::string message;
  } data_cases[] = {
      {fifo, " Data file " + fifo + " is a FIFO (named pipe), not a regular file\n"},
      {sub, " Data file " + sub + " is a directory, not a regular file\n"},
      {"/dev/zero", " Data file /dev/zero is a character device, not a regular file\n"},
  };
  int k = 0;
  for (const auto& c : data_cases) {
    const std::string spec = make_spec(dir, "d" + std::to_string(k++), c.data);
    const auto r = run_in_child(spec);
    EXPECT_EQ(r.status, 1) << c.data;
    EXPECT_NE(r.console.find(" Specification lines read:            5\n" + c.message), std::string::npos)
        << r.console;
    EXPECT_EQ(r.console.find("Normal Termination"), std::string::npos);
  }

  // As the specification file, or a name in a command file, a FIFO or a
  // directory is said to be what it is and another name is asked for.
  for (const std::string& name : {fifo, sub}) {
    const auto r = run_in_child(name);
    EXPECT_EQ(r.status, 1);
    const std::string what = name == fifo ? "a FIFO (named pipe)" : "a directory";
    EXPECT_NE(r.console.find(" Specification file is " + what + ", not a regular file: " + testing::pad80(name) +
                             "\n Enter SPECIFICATION filename (a80)\n End of console input"),
              std::string::npos)
        << r.console;
  }
  for (const std::string& cmd : {dir / "pipe.cmd", dir / "sub.cmd"}) {
    if (cmd == dir / "pipe.cmd") {
      ASSERT_EQ(mkfifo(cmd.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directory(cmd);
    }
    const auto r = run_in_child(cmd);
    EXPECT_EQ(r.status, 1);
    const std::string what = cmd == dir / "pipe.cmd" ? "a FIFO (named pipe)" : "a directory";
    EXPECT_NE(r.console.find(" Command file " + cmd + " is " + what + ", not a regular file\n"), std::string::npos)
        << r.console;
  }
}

TEST(InputFaults, CommandFileWithByteOrderMarkRunsItsStations) {
  TempDir dir;
  testing::write_file(dir / "a.txt", "Q 1990 120\nQ 1991 340\nQ 1992 95\nQ 1993 210\nQ 1994 170\n");
  testing::write_file(dir / "a.spc", "STATION A\nI " + (dir / "a.txt") +
                                         "\nBEGYEAR 1990\nENDYEAR 1994\nTHRESHOLD 1990 1994 0 1e20\n");
  testing::write_file(dir / "run.cmd", "\xEF\xBB\xBF" + (dir / "a.spc") + "\r\n");
  const auto r = testing::run_program(dir / "run.cmd");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" Input File: " + testing::pad80(dir / "a.spc") + "\n"), std::string::npos);
  EXPECT_NE(r.console.find("Processed   1 specification files"), std::string::npos);
  EXPECT_TRUE(testing::exists(dir / "a.out"));
}

}  // namespace
}  // namespace morvelan
