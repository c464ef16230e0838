// Program entry: the run on the console.
#include <poll.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <streambuf>
#include <system_error>

#include "driver/run_driver.h"
#include "support/context.h"
#include "support/publish.h"

namespace {

// Standard input for the prompts. When it is not a terminal, a read that
// would wait (a pipe or socket with nothing to read yet) is taken as the
// end of the input, so that an unattended run never hangs at a prompt.
class ConsoleInput : public std::streambuf {
 public:
  ConsoleInput() : interactive_(isatty(STDIN_FILENO) != 0) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!interactive_) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return traits_type::eof();
    }
    const ssize_t n = ::read(STDIN_FILENO, buf_, sizeof buf_);
    if (n <= 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  bool interactive_;
  char buf_[4096];
};

}  // namespace

namespace {

// Flushes standard output and reports on standard error when anything
// written to it was lost (a closed pipe, a full disk, /dev/full). Returns
// false in that case.
bool flush_standard_output() {
  errno = 0;
  std::cout.flush();
  const bool stream_ok = static_cast<bool>(std::cout);
  const int flush_errno = std::fflush(stdout) == 0 ? 0 : (errno != 0 ? errno : EIO);
  if (stream_ok && flush_errno == 0 && std::ferror(stdout) == 0) return true;
  const int err = flush_errno != 0 ? flush_errno : (errno != 0 ? errno : EIO);
  std::cerr << "morvelan: error writing standard output: " << std::generic_category().message(err) << '\n';
  return false;
}

// The memory of a run stays with the process until it ends: blocks up to a
// few megabytes (the quadrature's storage of each thread of the low-outlier
// test) come from the threads' heaps instead of mappings of their own, and a
// heap is not given back piece by piece. Mappings made and released by many
// threads at once queue on the process's memory map: a run of one station
// on all cores spent a quarter of its time there.
void keep_memory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  keep_memory();
  // Before any thread starts: a signal that ends the run removes the
  // temporaries of the files not yet published.
  morvelan::remove_temporaries_on_signals();
  // Standard error is not tied to standard output: a write to standard
  // error does not flush the console, so that a failure of standard output
  // is seen (and reported) where it is finally flushed.
  std::cerr.tie(nullptr);
  ConsoleInput input_buf;
  std::istream input(&input_buf);
  morvelan::Context ctx(std::cout, input);
  const morvelan::RunEnv env{std::cerr, isatty(STDERR_FILENO) != 0};
  int status = 1;
  try {
    status = morvelan::run(ctx, argc, argv, env);
  } catch (const morvelan::RunStop& stop) {
    status = stop.status();
  } catch (const std::exception& e) {
    std::cout << " Error: " << e.what() << '\n';
    status = 1;
  }
  if (!flush_standard_output()) status = 1;
  return status;
}
