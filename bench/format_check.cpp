// The field-code formatter against its former snprintf form on many
// millions of random values (the comparison of
// tests/support/fortran_format_compare_test.cpp, in larger numbers).
// Usage: format-check [VALUE_SETS_PER_LAYOUT [SEED]]; prints the count
// compared and every difference (up to 20); exit status 1 on a difference.
#include <cstdio>
#include <cstdlib>

#include "support/format_cases.h"

using namespace morvelan;

int main(int argc, char** argv) {
  const long long per_layout = argc > 1 ? std::atoll(argv[1]) : 100000;
  const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1u;
  format_cases::ValueSource src(seed);
  long long compared = 0, values = 0, failures = 0;
  const auto cases = format_cases::layout_cases();
  for (const format_cases::LayoutCase& c : cases) {
    const CompiledLayout compiled(c.layout);
    for (long long k = 0; k < per_layout; ++k) {
      const std::vector<FmtArg> args = format_cases::draw_args(c.kinds, src);
      const std::string why = format_cases::compare(c.layout, compiled, args);
      ++compared;
      values += static_cast<long long>(args.size());
      if (!why.empty() && ++failures <= 20) std::fputs(why.c_str(), stdout);
    }
  }
  std::printf("format-check: %zu layouts, %lld renderings, %lld values, seed %llu: %lld differences\n",
              cases.size(), compared, values, seed, failures);
  return failures == 0 ? 0 : 1;
}
