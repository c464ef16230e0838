// Checked output files: a write, flush or close that fails (full disk,
// quota, I/O error) is recorded with the system's reason, and the station's
// end turns it into a stop naming the file. The C streams that fail are
// injected with fopencookie (a write function that accepts a given number
// of bytes, then fails with ENOSPC) and /dev/full.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/out_file.h"
#include "driver/output_check.h"
#include "driver_test_util.h"

namespace morvelan {
namespace {

using testing::TempDir;

struct Budget {
  std::size_t left;
  std::string kept;
};

// A C stream that takes `bytes` bytes and then fails as a full disk does.
std::FILE* disk_with_room_for(Budget& b) {
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* buf, std::size_t size) -> ssize_t {
    auto* budget = static_cast<Budget*>(cookie);
    if (budget->left == 0) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t n = std::min(size, budget->left);
    // The C library takes a short count from a cookie write as the failure
    // (a kernel write would fail on the next call): say why.
    if (n < size) errno = ENOSPC;
    budget->kept.append(buf, n);
    budget->left -= n;
    return static_cast<ssize_t>(n);
  };
  return fopencookie(&b, "w", io);
}

TEST(OutFileChecks, FullDiskIsReportedWhereverTheWriteFails) {
  const std::string text(20000, 'r');
  // The room runs out: before anything, inside the C stream's buffer
  // flushes, and after everything (nothing fails).
  for (std::size_t room : {std::size_t{0}, std::size_t{4096}, std::size_t{12000}, std::size_t{20000}}) {
    Budget b{room, {}};
    OutFile f;
    f.adopt(disk_with_room_for(b), "site.out");
    for (std::size_t i = 0; i < text.size(); i += 100) f << text.substr(i, 100);
    const bool ok = f.finish();
    EXPECT_EQ(ok, room >= text.size()) << "room " << room;
    EXPECT_EQ(f.failed(), !ok);
    if (!ok) {
      EXPECT_EQ(f.error_number(), ENOSPC) << "room " << room;
      EXPECT_EQ(f.error_text(), "No space left on device");
    }
    EXPECT_EQ(b.kept.size(), std::min(room, text.size()));
    EXPECT_FALSE(f.is_open());
  }
}

TEST(OutFileChecks, DevFullFailsOnFlushAndClose) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  OutFile f;
  f.adopt(full, "/dev/full");
  f << "one short line\n";  // fits in the C stream's buffer: no failure yet
  EXPECT_FALSE(f.failed());
  f.flush();
  EXPECT_TRUE(f.failed());
  EXPECT_EQ(f.error_number(), ENOSPC);
  EXPECT_FALSE(f.finish());
  EXPECT_FALSE(f.remove_created());  // an adopted stream is never removed
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(OutFileChecks, RemoveOnlyTheFileThisObjectCreated) {
  TempDir dir;
  {
    OutFile f;
    ASSERT_EQ(f.create_new(dir / "a.out"), OutFile::Create::ok);
    f << "partial";
    EXPECT_TRUE(f.remove_created());
    EXPECT_FALSE(testing::exists(dir / "a.out"));
  }
  {
    // Another file put in its place since the creation is left alone.
    OutFile f;
    ASSERT_EQ(f.create_new(dir / "b.out"), OutFile::Create::ok);
    testing::write_file(dir / "other", "someone else's");
    std::filesystem::rename(dir / "other", dir / "b.out");
    EXPECT_FALSE(f.remove_created());
    EXPECT_EQ(testing::read_file(dir / "b.out"), "someone else's");
  }
  {
    // A new creation starts with a clean error state.
    OutFile f;
    Budget b{0, {}};
    f.adopt(disk_with_room_for(b), "x");
    f << std::string(10000, 'x');
    EXPECT_FALSE(f.finish());
    ASSERT_EQ(f.create_new(dir / "c.out"), OutFile::Create::ok);
    EXPECT_FALSE(f.failed());
    f << "fine\n";
    EXPECT_TRUE(f.finish());
    EXPECT_EQ(testing::read_file(dir / "c.out"), "fine\n");
  }
}

TEST(OutputChecks, StationEndNamesEveryFailedFileAndStops) {
  const struct {
    std::size_t report_room, csv_room;
    std::string console;
  } cases[] = {
      {100000, 100000, ""},
      {100, 100000, " Error writing report file site.out: No space left on device\n"},
      {100000, 100, " Error writing CSV file site.csv: No space left on device\n"},
      {100, 100,
       " Error writing report file site.out: No space left on device\n"
       " Error writing CSV file site.csv: No space left on device\n"},
  };
  for (const auto& c : cases) {
    Budget rb{c.report_room, {}}, cb{c.csv_room, {}};
    OutFile report, csv;
    report.adopt(disk_with_room_for(rb), "site.out");
    csv.adopt(disk_with_room_for(cb), "site.csv");
    report << std::string(5000, 'r');
    csv << std::string(5000, 'c');
    std::ostringstream out;
    std::istringstream in;
    Context ctx(out, in);
    bool stopped = false;
    try {
      finish_station_outputs(ctx, report, &csv);
    } catch (const RunStop& s) {
      stopped = true;
      EXPECT_EQ(s.status(), 1);
    }
    EXPECT_EQ(stopped, !c.console.empty());
    EXPECT_EQ(out.str(), c.console);
    EXPECT_FALSE(report.is_open());
    // A CSV file that took its records stays open for later stations.
    EXPECT_EQ(csv.is_open(), c.csv_room >= 5000);
  }
}

}  // namespace
}  // namespace morvelan
