// The options of the requested rows: --aep takes a comma-separated list of
// probabilities and --confidence one level, each strictly between 0 and 1;
// anything else is refused with a line naming the option and the value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"
#include "driver_test_util.h"

namespace morvelan {
namespace {

using testing::parse_args;

TEST(RequestedOptions, ListAndLevel) {
  std::string err;
  const auto o = parse_args({"--aep", "0.0033,0.001,1e-4", "--confidence", "0.90", "site.spc"}, err);
  ASSERT_TRUE(o.has_value()) << err;
  EXPECT_EQ(o->aep, (std::vector<double>{0.0033, 0.001, 1e-4}));
  ASSERT_TRUE(o->confidence.has_value());
  EXPECT_EQ(*o->confidence, 0.90);
  const auto none = parse_args({"site.spc"}, err);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->aep.empty());
  EXPECT_FALSE(none->confidence.has_value());
}

TEST(RequestedOptions, ValuesOutsideTheUnitIntervalAreRefused) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--aep", "0.01,1"}, "morvelan: --aep: '1' is not an annual exceedance probability between 0 and 1"},
      {{"--aep", "0.01,,0.1"}, "morvelan: --aep: '' is not an annual exceedance probability"},
      {{"--aep", "1%"}, "morvelan: --aep: '1%' is not an annual exceedance probability"},
      {{"--aep", "nan"}, "morvelan: --aep: 'nan' is not"},
      {{"--confidence", "95"}, "morvelan: --confidence: '95' is not a confidence level between 0 and 1"},
      {{"--confidence", "0"}, "morvelan: --confidence: '0' is not a confidence level"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_FALSE(parse_args(c.args, err).has_value()) << c.message;
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
  }
}

}  // namespace
}  // namespace morvelan
