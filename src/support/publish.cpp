/*
 * Carries an output file from a hidden temporary to its final name, which is given only after
 * every write and the close have succeeded. PendingFile buffers the bytes, keeps the first errno
 * and remembers the file's device and inode, by which later removals recognise it. One
 * process-wide list names the live temporaries, and its mutex keeps creation, publication and
 * signal cleanup apart. PublishSet::publish places several files under one number, taking back the
 * names already placed when a later one is taken.
 */
#include "support/publish.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace morvelan {

namespace {

constexpr std::size_t kWriteBufferBytes = 65536;
// A temporary's name keeps at most this much of the final name (a name
// component may have 255 bytes).
constexpr std::size_t kTempNameKeep = 200;
constexpr int kTempNameAttempts = 100;

// The live temporaries and the placed files to remove on a signal. A
// recursive mutex: a thread that holds a PublishHold may create a
// temporary.
struct CleanupList {
  std::recursive_mutex mutex;
  std::map<std::uint64_t, std::string> temps;
  std::uint64_t next_id = 1;
};

CleanupList& cleanup_list() {
  static CleanupList list;
  return list;
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

// Removes the name only while it still leads to the file with this device and inode, so a file
// that someone else has since put there stays. lstat examines a symbolic link itself, not its
// target.
void same_file_unlink(const std::string& path, dev_t dev, ino_t ino) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) ::unlink(path.c_str());
}

// Runs in the ordinary thread that sigwait woke, not in a signal handler, so taking a mutex and
// calling stdio are allowed here.
[[noreturn]] void clean_up_and_die(int sig) {
  CleanupList& list = cleanup_list();
  // Waits for a set being published; the lock is never released, so that
  // nothing is published after the cleanup.
  list.mutex.lock();
  for (const auto& [id, path] : list.temps) ::unlink(path.c_str());
  // Death by a signal skips the usual flush at exit, so buffered output would be lost without
  // this.
  std::fflush(stdout);
  ::signal(sig, SIG_DFL);
  // The signal is blocked in this thread too; unless it is unblocked, raise would only leave it
  // pending. The _exit is reached only if raise returns, with SIGTERM (15) giving status 143.
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// Keeps the slash, so a name can be appended directly: "out/site.csv" gives "out/", and a bare
// "site.csv" gives an empty string, meaning the current folder.
std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Eight letters and digits, different at every call of the process.
std::string temp_suffix(std::uint64_t id, int attempt) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t x = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (id << 20) ^ static_cast<std::uint64_t>(attempt);
  std::string s(8, 'x');
  for (char& c : s) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 29;
    // 26 + 26 + 10 characters make 62, so the remainder never picks the terminating null of the
    // array.
    c = kAlphabet[x % 62];
  }
  return s;
}

// Places `from` at `to` without replacing a file: a second link, or a
// rename where the file system has no hard links. Returns 0 or errno;
// `renamed` says which way was taken.
int place_no_replace(const std::string& from, const std::string& to, bool& renamed) {
  renamed = false;
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  const int e = errno;
  // Only these errors, which mean that no further link can be made here, lead to the rename.
  // EEXIST is returned as it is, since it tells the caller that the name is taken.
  if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS && e != EMLINK) return e;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    renamed = true;
    return 0;
  }
  return errno;
}

}  // namespace

std::string errno_text(int error_number) { return std::generic_category().message(error_number); }

void remove_temporaries_on_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  const sigset_t set = cleanup_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  cleanup_list();  // constructed before the thread can need it
  std::thread([set] {
    int sig = 0;
    while (::sigwait(&set, &sig) != 0) {
    }
    clean_up_and_die(sig);
  }).detach();
}

PublishHold::PublishHold() { cleanup_list().mutex.lock(); }
PublishHold::~PublishHold() { cleanup_list().mutex.unlock(); }

PendingFile::~PendingFile() { discard(); }

int PendingFile::create(const std::string& final_name) {
  discard();
  error_ = 0;
  size_ = 0;
  buffer_.clear();
  final_ = final_name;
  const std::string base = base_of(final_name);
  // "site.csv" becomes ".site.csv." plus eight characters and ".part". With the base cut at 200
  // bytes the longest name has 1 + 200 + 1 + 8 + 5 = 215 bytes, within the limit of 255.
  std::string stem(1, '.');
  stem.append(base, 0, kTempNameKeep);
  stem.push_back('.');
  CleanupList& list = cleanup_list();
  // Held from before the open until the name is in the list, so that the signal thread cannot
  // clean up in between and miss the new file.
  std::lock_guard<std::recursive_mutex> g(list.mutex);
  const std::uint64_t id = list.next_id++;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const std::string name = dir_of(final_name) + stem + temp_suffix(id, attempt) + ".part";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      // O_EXCL refuses an existing name; only that case is worth another suffix, any other error
      // would come back.
      if (errno == EEXIST) continue;
      return errno;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
    fd_ = fd;
    temp_ = name;
    temp_id_ = id;
    list.temps.emplace(id, name);
    return 0;
  }
  return EEXIST;
}

void PendingFile::write(std::string_view bytes) {
  size_ += bytes.size();
  if (fd_ < 0 || error_ != 0) return;
  buffer_.append(bytes);
  // A large write is appended whole before this test, so the buffer can exceed the limit: 65000
  // bytes held plus 1000 more make 66000, written out together.
  if (buffer_.size() >= kWriteBufferBytes) flush();
}

bool PendingFile::flush() {
  if (fd_ < 0) return error_ == 0;
  std::size_t done = 0;
  while (error_ == 0 && done < buffer_.size()) {
    // The system may accept fewer bytes than offered: if 40000 of 66000 go out, the next round
    // offers the remaining 26000. A count of zero is turned into EIO so that the loop ends.
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (n == 0) {
      error_ = EIO;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  buffer_.clear();
  return error_ == 0;
}

bool PendingFile::finish() {
  if (fd_ < 0) return error_ == 0;
  flush();
  // A close can report a write failure that had not shown before; an earlier error takes
  // precedence. The descriptor is given up either way, so it is not closed twice.
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}

std::string PendingFile::error_text() const { return error_ != 0 ? errno_text(error_) : std::string(); }

// Touches the list and temp_ but not the disk. With temp_ empty, the destructor's discard has
// nothing left to remove.
void PendingFile::forget_temp() {
  if (temp_.empty()) return;
  CleanupList& list = cleanup_list();
  std::lock_guard<std::recursive_mutex> g(list.mutex);
  list.temps.erase(temp_id_);
  temp_.clear();
}

void PendingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  if (temp_.empty()) return;
  CleanupList& list = cleanup_list();
  std::lock_guard<std::recursive_mutex> g(list.mutex);
  same_file_unlink(temp_, dev_, ino_);
  list.temps.erase(temp_id_);
  temp_.clear();
}

int PendingFile::link_to(const std::string& name) {
  // Closing comes before naming, so an error that appears only at the close still keeps the final
  // name from being given.
  if (fd_ >= 0 && !finish()) return error_;
  if (error_ != 0) return error_;
  if (temp_.empty()) return ENOENT;
  return place_no_replace(temp_, name, via_rename_);
}

int PendingFile::publish_as(const std::string& name) {
  // Covers both the new name and the end of the temporary. forget_temp locks the same mutex again,
  // which a recursive one permits.
  PublishHold hold;
  const int e = link_to(name);
  if (e != 0) return e;
  if (!via_rename_) ::unlink(temp_.c_str());
  forget_temp();
  return 0;
}

namespace detail {

PendingBuf::int_type PendingBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  file.write(std::string_view(&ch, 1));
  return c;
}

// Reports all bytes as taken even after a failed write; the error stays in the file and reaches
// the stream through sync.
std::streamsize PendingBuf::xsputn(const char* s, std::streamsize n) {
  if (n > 0) file.write(std::string_view(s, static_cast<std::size_t>(n)));
  return n;
}

int PendingBuf::sync() { return file.flush() ? 0 : -1; }

}  // namespace detail

void PendingFile::unpublish(const std::string& name) const { same_file_unlink(name, dev_, ino_); }

std::string numbered_name(std::string_view stem, int number, std::string_view extension) {
  std::string s(stem);
  if (number > 0) s += std::to_string(number);
  s += extension;
  return s;
}

PublishSet::Outcome PublishSet::publish(const std::vector<PendingFile*>& files, std::string_view stem,
                                        const std::vector<std::string>& extensions, int max_number,
                                        const std::function<bool(const std::string&)>& name_ok,
                                        const std::function<void(int)>& claimed) {
  Outcome out;
  PublishHold hold;
  // Every file open at this point is finished and checked before the first name is placed, so an
  // earlier write error leaves no name to undo.
  for (PendingFile* f : files) {
    if (f->fd_ >= 0) f->finish();
    if (f->error_ != 0) {
      out.error = f->error_;
      out.failed_name = f->final_;
      return out;
    }
  }
  // Undoes the placed names of a number that did not take.
  struct Placed {
    PendingFile* file;
    std::string name;
  };
  std::vector<Placed> placed;
  const auto undo = [&placed] {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      if (it->file->via_rename_) {
        // Back to the temporary's name, which is free since the rename.
        ::renameat2(AT_FDCWD, it->name.c_str(), AT_FDCWD, it->file->temp_.c_str(), RENAME_NOREPLACE);
      } else {
        // The temporary is still there as the other link, so the same file can be tried under the
        // next number.
        same_file_unlink(it->name, it->file->dev_, it->file->ino_);
      }
    }
    placed.clear();
  };
  // With stem "site" and extensions ".out" and ".csv", an existing "site.csv" makes round 0 place
  // "site.out", meet EEXIST and take "site.out" back; round 1 tries "site1.out".
  for (int k = 0; k <= max_number; ++k) {
    bool taken = false;
    for (std::size_t i = 0; i < files.size() && !taken; ++i) {
      const std::string name = numbered_name(stem, k, extensions.at(i));
      if (name_ok && !name_ok(name)) {
        undo();
        out.refused = name;
        return out;
      }
      const int e = files[i]->link_to(name);
      if (e == EEXIST) {
        taken = true;
      } else if (e != 0) {
        undo();
        out.error = e;
        out.failed_name = name;
        return out;
      } else {
        placed.push_back({files[i], name});
        // Runs again for each number whose first name could be placed. Files created anew by the
        // callback are finished by link_to when their turn comes.
        if (i == 0 && claimed) {
          try {
            claimed(k);
          } catch (...) {
            undo();
            throw;
          }
        }
      }
    }
    if (taken) {
      undo();
      continue;
    }
    // Temporaries go only now that all names are in place; until here undo relied on them.
    for (PendingFile* f : files) {
      if (!f->via_rename_) ::unlink(f->temp_.c_str());
      f->forget_temp();
    }
    out.number = k;
    return out;
  }
  // Every number was taken: number is empty while error is 0 and refused is blank.
  return out;
}

}  // namespace morvelan
