// libFuzzer entry: a specification file and a data file (split from one
// input at a "%%DATA" line) through reading, screening, the fit and the
// report. Sanitizer reports and uncaught exceptions are the failures.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "station_input.h"

namespace {
// Fit budget per input: keeps the fuzzer at tens of inputs per second.
constexpr int kMaxFitObservations = 400;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)morvelan::fuzz::run_station_text(input, kMaxFitObservations);
  return 0;
}
