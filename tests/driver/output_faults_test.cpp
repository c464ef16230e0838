// Published output files: a write that fails (a full disk, a file-size
// limit) is kept with the system's reason, nothing appears under a final
// name, and the temporary is removed. The failures are made with a
// file-size limit (RLIMIT_FSIZE, with SIGXFSZ ignored as the programs do),
// which needs no privilege.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/out_names.h"
#include "driver_test_util.h"
#include "support/context.h"
#include "support/publish.h"

namespace morvelan {
namespace {

using testing::TempDir;

// Files of `dir`, hidden ones included.
int entries(const TempDir& dir) {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

// Files may grow to `bytes` while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit r = old_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST(PendingFiles, AFailedWriteIsKeptAndNothingIsPublished) {
  const std::string text(200000, 'r');
  // The room runs out at once, inside a buffer, and not at all.
  for (rlim_t room : {rlim_t{0}, rlim_t{70000}, rlim_t{1000000}}) {
    TempDir dir;
    PendingFile f;
    ASSERT_EQ(f.create(dir / "site.out"), 0);
    bool ok = false;
    {
      FileSizeLimit limit(room);
      for (std::size_t i = 0; i < text.size(); i += 100) f.write(std::string_view(text).substr(i, 100));
      ok = f.finish();
    }
    EXPECT_EQ(ok, room >= text.size()) << room;
    if (!ok) {
      EXPECT_EQ(f.error(), EFBIG) << room;
      EXPECT_EQ(f.error_text(), "File too large");
      EXPECT_EQ(f.publish_as(dir / "site.out"), EFBIG);
      EXPECT_FALSE(testing::exists(dir / "site.out"));
    } else {
      EXPECT_EQ(f.publish_as(dir / "site.out"), 0);
      EXPECT_EQ(testing::read_file(dir / "site.out"), text);
    }
    f.discard();
    EXPECT_EQ(entries(dir), ok ? 1 : 0) << room;
  }
}

TEST(PendingFiles, ModesFollowTheUmaskAndNamesAreNeverReplaced) {
  TempDir dir;
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    const mode_t old = ::umask(mask);
    PendingFile f;
    const std::string name = dir / ("m" + std::to_string(mask));
    ASSERT_EQ(f.create(name), 0);
    f.write("x");
    ::umask(old);
    ASSERT_EQ(f.publish_as(name), 0);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << mask;
  }
  testing::write_file(dir / "taken", "old");
  PendingFile f;
  ASSERT_EQ(f.create(dir / "taken"), 0);
  f.write("new");
  EXPECT_EQ(f.publish_as(dir / "taken"), EEXIST);
  EXPECT_EQ(testing::read_file(dir / "taken"), "old");
}

// The station's end: a file that could not be written is named with its
// reason, the station stops, and none of its files is published.
TEST(PendingFiles, StationEndNamesEveryFailedFileAndPublishesNothing) {
  const struct {
    std::size_t report_bytes, csv_bytes;
    std::string console;
  } cases[] = {
      {100, 100, ""},
      {100000, 100, " Error writing report file @site.out: File too large\n"},
      {100, 100000, " Error writing CSV file @site.csv: File too large\n"},
      {100000, 100000,
       " Error writing report file @site.out: File too large\n"
       " Error writing CSV file @site.csv: File too large\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::ostringstream out;
    std::istringstream in;
    Context ctx(out, in);
    PendingFile report, csv;
    create_output(ctx, dir / "site", ".out", report);
    create_output(ctx, dir / "site", ".csv", csv);
    bool stopped = false;
    {
      FileSizeLimit limit(70000);
      report.write(std::string(c.report_bytes, 'r'));
      csv.write(std::string(c.csv_bytes, 'c'));
      try {
        publish_outputs(ctx, dir / "site", {{&report, ".out", "report file"}, {&csv, ".csv", "CSV file"}});
      } catch (const RunStop& s) {
        stopped = true;
        EXPECT_EQ(s.status(), 1);
      }
    }
    EXPECT_EQ(stopped, !c.console.empty());
    std::string expected = c.console;
    for (std::size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, dir / "");
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(entries(dir), stopped ? 0 : 2);
  }
}

}  // namespace
}  // namespace morvelan
