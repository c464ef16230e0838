// The seam of the low-outlier methods: every method of the option table has
// its own rule, and the rules that test nothing fix the thresholds they say.
#include "lowout/low_outlier_rule.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "lowout/gbtest.h"
#include "morvelan/option_texts.h"
#include "support/computation.h"

namespace morvelan {
namespace {

TEST(LowOutlierRule, EveryMethodHasItsOwnRule) {
  for (const EnumText<LowOutlierMethod>& t : enum_texts<LowOutlierMethod>()) {
    EXPECT_EQ(low_outlier_rule(t.value).method, t.value) << t.code;
    EXPECT_NE(low_outlier_rule(t.value).threshold, nullptr) << t.code;
  }
}

// Twenty systematic peaks (log10), one far below the others (about seven
// standard deviations of the rest): the fixed threshold recodes what lies
// below it, NONE nothing, and both tests collect the peaks and find the low
// one.
TEST(LowOutlierRule, ScreeningFollowsTheStationsRule) {
  std::vector<double> ql;
  for (int i = 0; i < 20; ++i) ql.push_back(3.0 + 0.02 * ((i * 7) % 20));
  ql[5] = 2.0;
  const std::vector<double> tl(ql.size(), kLogFloor), tu(ql.size(), 20.0);
  const std::vector<ObservationType> kind(ql.size(), ObservationType::systematic);
  struct Case {
    LowOutlierMethod method;
    double lothresh;
    int nlow;
    std::size_t collected;
  };
  for (const Case& c : {Case{LowOutlierMethod::none, 2.0, 0, 0}, Case{LowOutlierMethod::fixed, 3.05, 4, 0},
                        Case{LowOutlierMethod::grubbs_beck, 0.0, 1, 20},
                        Case{LowOutlierMethod::multiple_grubbs_beck, 0.0, 1, 20}}) {
    SCOPED_TRACE(static_cast<int>(c.method));
    std::ostringstream console;
    Computation ctx(&console);
    std::vector<double> a = ql, b = ql, l = tl, u = tu;
    const LowOutlierResult r =
        screen_low_outliers(ctx, {c.method, c.lothresh}, {ql, ql, tl, tu, kind}, {a, b, l, u});
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.nlow, c.nlow);
    EXPECT_EQ(r.qs.size(), c.collected);
    if (c.method == LowOutlierMethod::fixed) {
      EXPECT_EQ(r.gbthresh, c.lothresh);
    }
    if (c.method == LowOutlierMethod::none) {
      EXPECT_FALSE(r.gbcrit);  // no threshold
    }
    EXPECT_EQ(console.str(), "");
  }
}

}  // namespace
}  // namespace morvelan
