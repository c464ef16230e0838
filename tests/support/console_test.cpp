/*
 * Pins the layout of a console line: one leading blank, texts run together, integers right-aligned
 * in twelve columns, and an empty string for no items.
 */
#include <gtest/gtest.h>

#include "support/console.h"

using namespace morvelan;

TEST(ConsoleLine, TextAndIntegerItems) {
  EXPECT_EQ(console_text({ci("Specification lines read: "), ci(42)}),
            " Specification lines read: " + std::string(10, ' ') + "42");
  EXPECT_EQ(console_text({ci("a"), ci("b")}), " ab");
  EXPECT_EQ(console_text({}), "");
  EXPECT_EQ(console_text({ci(-7)}), std::string(11, ' ') + "-7");
}
