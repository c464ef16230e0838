// The memo of a two-argument function: values found for the exact bits of
// their arguments only, and a full table keeps no more.
#include <bit>
#include <cmath>
#include <cstdint>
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

TEST(PairMemo, InFrontOfAnotherLooksUpThereAndStoresInBoth) {
  PairMemo shared(64), local;
  local.set_next(&shared);
  double v = 0.0;
  shared.store(0.25, 4.0, 1.5);
  ASSERT_TRUE(local.find(0.25, 4.0, v));  // from behind, and now here too
  EXPECT_EQ(v, 1.5);
  local.set_next(nullptr);
  ASSERT_TRUE(local.find(0.25, 4.0, v));
  EXPECT_EQ(v, 1.5);
  local.set_next(&shared);
  local.store(0.75, 4.0, 2.5);
  ASSERT_TRUE(shared.find(0.75, 4.0, v));
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(shared.size(), 2u);
  // A full table behind keeps nothing more; the one in front still does.
  for (int i = 0; i < 100; ++i) local.store(1.0 + i, 4.0, i);
  EXPECT_EQ(shared.size(), 32u);
  EXPECT_EQ(local.size(), 102u);
  // The bits that mark a free slot are never kept.
  const double marker = std::bit_cast<double>(~std::uint64_t{0});
  local.store(marker, 4.0, 3.0);
  EXPECT_FALSE(local.find(marker, 4.0, v));
}

}  // namespace
}  // namespace morvelan
