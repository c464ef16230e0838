// libFuzzer entry of one target (targets.h), chosen when it is built:
// -DMORVELAN_FUZZ_TARGET="peaks". Sanitizer reports, exceptions that
// escape and broken invariants are the failures.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const morvelan::fuzz::Target target = morvelan::fuzz::target_named(MORVELAN_FUZZ_TARGET);
  target(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
