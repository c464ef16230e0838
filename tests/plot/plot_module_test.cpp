// The loader of the plot module: where it looks, the module it accepts and
// the one-line message of each way it can fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plot/cairo_module.h"

namespace morvelan::plot {
namespace {

namespace fs = std::filesystem;

const fs::path kBuild = MORVELAN_BINARY_DIR;

TEST(PlotModule, IsLookedForBesideTheProgramFirstAndOnTheLibraryPathLast) {
  const std::vector<std::string> c = module_candidates(kPlotModule);
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c.front(), (fs::canonical(kBuild) / kPlotModule.file).string());
  EXPECT_EQ(c.back(), kPlotModule.file);
  for (std::size_t i = 0; i + 1 < c.size(); ++i) EXPECT_EQ(c[i].front(), '/') << c[i];
}

TEST(PlotModule, LoadsTheFirstThatExistsAndTellsEachFailureInOneLine) {
  char tmpl[] = "/tmp/morvelan-plot-module-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  fs::create_directories(dir / "text");
  std::ofstream(dir / "text" / kPlotModule.file) << "not a shared object\n";
  const std::string real = (kBuild / kPlotModule.file).string();
  const std::string text = (dir / "text" / kPlotModule.file).string();
  const std::string none_a = (dir / "a" / kPlotModule.file).string();
  const std::string none_b = (dir / "b" / kPlotModule.file).string();
  const std::string key = module_build_key();
  const struct {
    std::vector<std::string> candidates;
    bool loads;
    std::string error;  // the whole message, or its beginning when it ends with dlerror's text
    bool prefix;
  } cases[] = {
      {{none_a, real, text}, true, "", false},
      {{real}, true, "", false},
      {{none_a, none_b},
       false,
       "cannot load the plot module libmorvelan-cairo.so: not found (looked in " + (dir / "a").string() + ", " +
           (dir / "b").string() + ")",
       false},
      {{none_a, "libmorvelan-cairo-nowhere.so"},
       false,
       "cannot load the plot module libmorvelan-cairo.so: not found (looked in " + (dir / "a").string() +
           ", the library path)",
       false},
      {{none_a, text, real}, false, "cannot load the plot module " + text + ": " + text + ": ", true},
      {{"libm.so.6"}, false, "", true},  // a library without the entry point: checked below
      {{MORVELAN_OTHER_BUILD_MODULE},
       false,
       std::string("cannot load the plot module ") + MORVELAN_OTHER_BUILD_MODULE +
           ": it belongs to another build of morvelan (0.0-another-build, this program " + key + ")",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidates.front());
    const LoadedModule m = load_module(kPlotModule, c.candidates);
    EXPECT_EQ(m.api != nullptr, c.loads) << m.error;
    EXPECT_EQ(m.error.find('\n'), std::string::npos) << m.error;
    if (c.prefix)
      EXPECT_EQ(m.error.substr(0, c.error.size()), c.error);
    else
      EXPECT_EQ(m.error, c.error);
  }
  const LoadedModule libm = load_module(kPlotModule, {"libm.so.6"});
  EXPECT_NE(libm.error.find(": it is not a morvelan plot module"), std::string::npos) << libm.error;
  EXPECT_EQ(libm.error.rfind("cannot load the plot module /", 0), 0u) << libm.error;
  fs::remove_all(dir);
}

// The module found measures and draws (the plot tests check what it draws).
TEST(PlotModule, TheLoadedModuleMeasuresTexts) {
  const LoadedModule m = load_module(kPlotModule, {(kBuild / kPlotModule.file).string()});
  ASSERT_NE(m.api, nullptr) << m.error;
  const auto meter = static_cast<const CairoBackend*>(m.api)->text_meter();
  const double one = meter->advance("1", 10.0, false);
  EXPECT_GT(one, 0.0);
  EXPECT_DOUBLE_EQ(meter->advance("11", 10.0, false), 2 * one);  // DejaVu digits: one advance each
  EXPECT_DOUBLE_EQ(meter->advance("1", 20.0, false), 2 * one);
  EXPECT_EQ(&cairo_backend(), m.api);  // the same module as the process's own
}

}  // namespace
}  // namespace morvelan::plot
