// Publishing output files: every file is written under a temporary name in
// the folder of its final name, checked, and only then given its final
// name, without ever replacing a file that exists. A final name therefore
// never holds an empty or partial file.
//
// Temporaries are hidden files named ".NAME.XXXXXXXX.part" beside NAME. The
// process keeps a list of the temporaries alive; a program that calls
// remove_temporaries_on_signals() at the start of main has them removed
// when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends it (a SIGKILL can leave a
// temporary behind, never a final name). The list is the one piece of
// process-wide state: a signal concerns the whole process.
//
// A set of files (a station's report, CSV, JSON and plots; an imported
// station's .txt and .spc) takes one number: the first file of the set is
// linked to its numbered name with an exclusive link, which claims the
// number against any other process writing into the same folder; the other
// files follow under the same number, or the whole set moves to the next.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace morvelan {

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in the calling thread (and in
// every thread it starts later) and starts a thread that waits for them:
// on a signal it removes every live temporary (waiting for a PublishHold
// to end), then ends the process by the same signal. SIGXFSZ is ignored, so that a file-size limit is a write error
// (EFBIG) the program reports. Call once, first thing in main, before any
// thread is started.
void remove_temporaries_on_signals();

// While one exists, no signal cleanup runs: a set of files is published
// whole (or not at all) even when a signal arrives meanwhile. Hold it only
// for quick work (links, renames, small writes), never across a prompt.
class PublishHold {
 public:
  PublishHold();
  ~PublishHold();
  PublishHold(const PublishHold&) = delete;
  PublishHold& operator=(const PublishHold&) = delete;
};

// A file written under a temporary name, to be published under its final
// name. Writes go through a buffer; every failure (a full disk, a quota, a
// file-size limit, an I/O error) is kept with its errno. The temporary is
// removed by the destructor unless it has been published.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the temporary beside `final_name` (its folder), with the modes
  // the umask leaves of 0666. Returns 0 or the errno of the failure.
  int create(const std::string& final_name);

  // Appends bytes (buffered); a failure is recorded, see error().
  void write(std::string_view bytes);
  // Writes out the buffer; false (and error() set) on failure.
  bool flush();
  // Writes out the buffer and closes the file; returns true when every
  // write and the close succeeded. (The data reach the disk as the system
  // writes them back: a final name is never given before the file is
  // complete, which covers the ends of a process; a crash of the machine
  // is the file system's business.)
  bool finish();

  bool is_open() const { return fd_ >= 0; }
  bool created() const { return !temp_.empty(); }
  // errno of the first failed write, flush or close; 0 when none.
  int error() const { return error_; }
  std::string error_text() const;

  // The name asked for at create() and the temporary's path.
  const std::string& final_name() const { return final_; }
  const std::string& temp_name() const { return temp_; }
  // Bytes written so far (buffered or not).
  std::uint64_t size() const { return size_; }

  // Closes and removes the temporary (if not published).
  void discard();

  // Gives the finished file the name `name` unless a file of that name
  // exists: 0 on success, EEXIST when the name is taken, another errno
  // when it cannot be placed. The temporary is gone after a success.
  int publish_as(const std::string& name);

  // Removes the published file `name` again if it is still this file (an
  // all-or-nothing placement that failed further on).
  void unpublish(const std::string& name) const;

 private:
  friend struct PublishSet;
  int link_to(const std::string& name);  // the final name as a second link
  void forget_temp();                    // after the final name took over

  int fd_ = -1;
  int error_ = 0;
  std::string final_;
  std::string temp_;
  std::uint64_t temp_id_ = 0;  // in the list of live temporaries
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::string buffer_;
  std::uint64_t size_ = 0;
  bool via_rename_ = false;  // placed by rename (the file system has no hard links)
};

namespace detail {
// Unbuffered stream buffer over a PendingFile (which buffers).
class PendingBuf : public std::streambuf {
 public:
  PendingFile file;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
};
struct PendingBufHolder {
  PendingBuf buf;
};
}  // namespace detail

// An output stream onto a PendingFile (the writers of the report, CSV and
// JSON take a std::ostream).
class PendingOut : private detail::PendingBufHolder, public std::ostream {
 public:
  PendingOut() : std::ostream(&buf) {}
  PendingFile& file() { return buf.file; }
  const PendingFile& file() const { return buf.file; }
};

// The numbered names of a set: stem + number + extension, number 0 written
// as nothing ("site.out", "site1.out", ... "site9.out").
std::string numbered_name(std::string_view stem, int number, std::string_view extension);

struct PublishSet {
  // Publishes `files` (in order; the first claims the number) under
  // stem + k + extensions[i] for the first k in 0..max_number at which
  // none of the names exists. `name_ok`, when given, sees each candidate
  // name first and may refuse it (too long, say): a refusal stops the
  // search and is returned as `refused`. `claimed`, when given, is called
  // with k once the first file holds its name, to write the others (whose
  // content may depend on the number; it may create them anew). Returns
  // the number, or nullopt when every number is taken; `error` is set
  // (errno) when a file could not be written or placed for another reason,
  // and nothing of the set is left.
  struct Outcome {
    std::optional<int> number;
    int error = 0;             // errno of a failure other than a taken name
    std::string failed_name;   // the name at which it failed
    std::string refused;       // a name that name_ok refused
  };
  static Outcome publish(const std::vector<PendingFile*>& files, std::string_view stem,
                         const std::vector<std::string>& extensions, int max_number,
                         const std::function<bool(const std::string&)>& name_ok = {},
                         const std::function<void(int)>& claimed = {});
};

// The system's reason for an errno ("No space left on device").
std::string errno_text(int error_number);

}  // namespace morvelan
