// Text helpers of the warnings: the edit distance behind "did you mean",
// and the printed form of a warning.
#include <gtest/gtest.h>

#include "support/text.h"
#include "support/warning.h"

namespace morvelan {
namespace {

// Distances counted by hand: insertions, deletions, substitutions and
// adjacent transpositions, no substring edited twice.
TEST(EditDistance, OptimalStringAlignment) {
  const struct {
    const char* a;
    const char* b;
    int d;
  } cases[] = {
      {"", "", 0},
      {"", "CSV", 3},
      {"CSV", "CSV", 0},
      {"THERSHOLD", "THRESHOLD", 1},  // one transposition
      {"GENSKWE", "GENSKEW", 1},
      {"CVS", "CSV", 1},
      {"THRESHOLDS", "THRESHOLD", 1},
      {"SKEW", "SKEWSD", 2},
      {"BEGYR", "BEGYEAR", 2},
      {"KITTEN", "SITTING", 3},
      // Optimal string alignment, not the unrestricted Damerau distance
      // (which is 2 here): the transposed pair may not be edited again.
      {"CA", "ABC", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.d) << c.a << " / " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.d) << c.b << " / " << c.a;
  }
}

TEST(FormatWarning, FileLineAndText) {
  EXPECT_EQ(format_warning({"site.spc", 7, "text"}), "warning: site.spc:7: text");
  EXPECT_EQ(format_warning({"site.spc", 0, "text"}), "warning: site.spc: text");
  EXPECT_EQ(format_warning({"site.spc    ", 3, "text"}), "warning: site.spc:3: text");
  EXPECT_EQ(format_warning({"", 0, "text"}), "warning: text");
  std::vector<Warning> sink;
  add_warning(nullptr, "site.spc", 1, "dropped");
  add_warning(&sink, "site.txt  ", 2, "kept");
  ASSERT_EQ(sink.size(), 1u);
  EXPECT_EQ(sink[0].file, "site.txt");
  EXPECT_EQ(sink[0].line, 2);
}

}  // namespace
}  // namespace morvelan
