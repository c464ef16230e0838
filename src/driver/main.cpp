// Program entry: the run on the console.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <system_error>

#include "driver/run_driver.h"
#include "numerics/context.h"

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

}  // namespace

int main(int argc, char** argv) {
  morvelan::Context ctx(std::cout, std::cin);
  int status = 1;
  try {
    status = morvelan::run(ctx, argc, argv);
  } catch (const morvelan::RunStop& stop) {
    status = stop.status();
  } catch (const std::exception& e) {
    std::cout << " Error: " << e.what() << '\n';
    status = 1;
  }
  if (!flush_standard_output()) status = 1;
  return status;
}
