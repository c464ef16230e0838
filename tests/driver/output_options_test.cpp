// The options that ask for files beyond the report and the CSV come from the
// list of output writers: a writer's flag asks for its format, a list
// option's value names several; the files are asked for in the list's order
// of options, a list's formats as given, each once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"
#include "driver_test_util.h"
#include "output/writers.h"

namespace morvelan {
namespace {

using testing::parse_args;

TEST(OutputOptions, FormatsInTheOrderOfTheWritersOptions) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> formats;
  } cases[] = {
      {{"site.spc"}, {}},
      {{"--json", "site.spc"}, {"json"}},
      {{"--plot", "PNG,svg,png", "--json", "site.spc"}, {"json", "png", "svg"}},
      {{"--plot", "pdf", "site.spc"}, {"pdf"}},
  };
  for (const auto& c : cases) {
    std::string err;
    const auto o = parse_args(c.args, err);
    ASSERT_TRUE(o.has_value()) << err;
    EXPECT_EQ(o->formats, c.formats) << c.args.front();
  }
}

TEST(OutputOptions, EveryWriterWithAnOptionCanBeAskedFor) {
  for (const OutputWriter& w : output_writers()) {
    if (w.option.empty()) continue;
    std::string err;
    // An option of one writer is a flag; one of several takes their names.
    int sharing = 0;
    for (const OutputWriter& other : output_writers()) sharing += other.option == w.option ? 1 : 0;
    const bool flag = sharing == 1;
    const auto o = flag ? parse_args({std::string(w.option), "s.spc"}, err)
                        : parse_args({std::string(w.option), std::string(w.name), "s.spc"}, err);
    ASSERT_TRUE(o.has_value()) << w.name << ": " << err;
    EXPECT_EQ(o->formats, std::vector<std::string>{std::string(w.name)});
  }
}

TEST(OutputOptions, AFormatOfAnotherOptionIsRefused) {
  for (const char* bad : {"xls", "json", "report", "svg,"}) {
    std::string err;
    EXPECT_FALSE(parse_args({"--plot", bad, "site.spc"}, err).has_value()) << bad;
    std::string item(bad);
    if (item.back() == ',') item.clear();
    EXPECT_EQ(err, "morvelan: --plot: unknown format '" + item + "' (svg, png, pdf)\n");
  }
}

}  // namespace
}  // namespace morvelan
