// The help pages: every keyword the specification reader knows has its
// entry, every option its line, and the pages fit an 80-column terminal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/help.h"
#include "input/station_spec.h"

namespace morvelan {
namespace {

// Uses EXPECT, not ASSERT, so a refused topic is reported with its name while the text written so
// far still reaches the caller's own checks.
std::string page(std::string_view topic) {
  std::ostringstream out;
  EXPECT_TRUE(write_help(out, topic)) << topic;
  return out.str();
}

TEST(Help, KeywordPageHasAnEntryForEveryKeyword) {
  // The entry pattern starts with a line end, so this leading one lets an entry on the very first
  // line of the page match too.
  std::string text = "\n";
  text += page("keywords");
  for (std::string_view k : spec_keywords()) {
    // An entry begins its line with the keyword, and gives an example line.
    std::string entry = "\n", example = "Example: ";
    entry += k;
    // The space closes the keyword: without it, a keyword that is the beginning of a longer one
    // would be satisfied by the longer one's entry.
    entry += ' ';
    example += k;
    example += ' ';
    EXPECT_NE(text.find(entry), std::string::npos) << k;
    EXPECT_NE(text.find(example), std::string::npos) << k;
  }
  for (const char* fact : {"1e20", "water year", "(default: MGBT)", "(default: STATION)", "Read and ignored."})
    EXPECT_NE(text.find(fact), std::string::npos) << fact;
}

TEST(Help, UsageNamesEveryOption) {
  const std::string text = page("");
  for (const char* opt : {"-h, --help", "--version", "--strict", "--keep-going", "--out-dir DIR", "--summary FILE",
                          "--jobs N", "--plot FORMAT", "--json", "--ema-constants all|exact", "--ema-convergence standard|fixed_point", "keywords", "data"})
    EXPECT_NE(text.find(opt), std::string::npos) << opt;
}

TEST(Help, DataPageAndUnknownTopic) {
  const std::string text = page("data");
  for (const char* fact : {"Q YEAR FLOW", "QINT YEAR LOWER UPPER", "1 October to 30 September", "46500",
                           "morvelan-import"})
    EXPECT_NE(text.find(fact), std::string::npos) << fact;
  // An unknown topic must return false and leave the stream untouched, so the caller can report it
  // without half a page already written.
  std::ostringstream out;
  EXPECT_FALSE(write_help(out, "nonsense"));
  EXPECT_TRUE(out.str().empty());
}

TEST(Help, PagesFitEightyColumns) {
  for (const char* topic : {"", "keywords", "data"}) {
    std::istringstream in(page(topic));
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      // The length counts bytes, so a character of several bytes in UTF-8 uses up more than one of
      // the 80.
      EXPECT_LE(line.size(), 80u) << topic << " line " << n << ": " << line;
    }
  }
}

}  // namespace
}  // namespace morvelan
