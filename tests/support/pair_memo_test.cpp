// The memo of a two-argument function: values found for the exact bits of
// their arguments only, and a full table keeps no more.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/pair_memo.h"

namespace morvelan {
namespace {

TEST(PairMemo, FindsWhatWasStoredForTheSameBitsOnly) {
  PairMemo memo;
  double v = 0.0;
  EXPECT_FALSE(memo.find(0.5, 2.0, v));
  memo.store(0.5, 2.0, 7.25);
  memo.store(0.5, std::nextafter(2.0, 3.0), 8.5);
  memo.store(0.0, 1.0, 1.0);
  ASSERT_TRUE(memo.find(0.5, 2.0, v));
  EXPECT_EQ(v, 7.25);
  ASSERT_TRUE(memo.find(0.5, std::nextafter(2.0, 3.0), v));
  EXPECT_EQ(v, 8.5);
  EXPECT_FALSE(memo.find(2.0, 0.5, v));   // the arguments in the other order
  EXPECT_FALSE(memo.find(-0.0, 1.0, v));  // -0 is not +0
  // A second store of the same arguments keeps the first value.
  memo.store(0.5, 2.0, 99.0);
  ASSERT_TRUE(memo.find(0.5, 2.0, v));
  EXPECT_EQ(v, 7.25);
}

TEST(PairMemo, AFullTableKeepsWhatItHasAndNothingMore) {
  PairMemo memo;
  int kept = 0;
  for (int i = 0; i < 2000; ++i) memo.store(i * 0.001, 3.0, i);
  double v = 0.0;
  for (int i = 0; i < 2000; ++i) {
    if (memo.find(i * 0.001, 3.0, v)) {
      EXPECT_EQ(v, i);
      ++kept;
    }
  }
  EXPECT_GT(kept, 400);
  EXPECT_LT(kept, 2000);
}

}  // namespace
}  // namespace morvelan
