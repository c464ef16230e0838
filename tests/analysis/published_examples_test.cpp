// The moments Bulletin 17C publishes for its worked examples
// (examples/published) against the expected-moments update with the
// small-sample constants of the exact observations (EMA_CONSTANTS EXACT),
// and the whole analysis with those constants and the iteration taken to its
// fixed point (EMA_CONVERGENCE FIXED_POINT).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ema/p3est_ema.h"
#include "morvelan/morvelan.h"
#include "test_console.h"
#include "test_files.h"

namespace morvelan {
namespace {

namespace fs = std::filesystem;
using test::kSourceDir;
using test::read_file;

const fs::path kPublished = kSourceDir / "examples" / "published";

// The working directory for reading a station whose data file is named
// relative to its folder; restored on leaving the scope.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path old_;
};

double published(const fs::path& folder, const std::string& id) {
  const nlohmann::json doc = nlohmann::json::parse(read_file(folder / "published.json"));
  for (const auto& p : doc["published"])
    if (p["id"] == id) return p["value"].get<double>();
  ADD_FAILURE() << "no " << id << " in " << folder;
  return std::nan("");
}

// The published at-site moments of the examples are the fixed point of the
// expected-moments update with the constants of the exact observations: one
// update from them, over the observations as the screening leaves them,
// returns them to within the rounding of their nine published digits. With
// the constants of all observations the update moves the skew of every
// example with censored or interval years by more than 0.001 (the step
// towards the other fixed point, 0.012 to 0.055 away); a complete record is
// the fixed point of both.
TEST(PublishedExamples, AtSiteMomentsAreTheFixedPointOfTheExactCountUpdate) {
  const struct {
    const char* folder;
    const char* spec;
    bool censored;
  } cases[] = {
      {"backcreek", "backcreek.spc", true}, {"arkansas", "arkansas.spc", true},
      {"bearcreek", "bearcreek.spc", true}, {"santacruz", "santacruz.spc", true},
      {"orestimba", "orestimba782.spc", true}, {"moose", "moose.spc", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.spec);
    const fs::path folder = kPublished / k.folder;
    StationResult r;
    {
      InDirectory here(folder);
      Station st = read_station(k.spec);
      st.spec.ema_constants = EmaConstants::exact_observations;
      r = analyse_station(st);
    }
    // Moose's nine-digit values carry their own names.
    const std::string nine = k.censored ? "" : "_9d";
    const double sd = published(folder, "at_site_std" + nine);
    const P3Moments pub{published(folder, "at_site_mean" + nine), sd * sd, published(folder, "at_site_skew")};
    const int n = static_cast<int>(r.fit.ql.size());
    std::vector<double> work(3 * r.fit.ql.size());
    test::Console c;
    const P3Moments exact =
        expected_moments_step(c.ctx, n, r.fit.ql, r.fit.qu, pub, work, EmaConstants::exact_observations);
    const P3Moments all = expected_moments_step(c.ctx, n, r.fit.ql, r.fit.qu, pub, work, EmaConstants::all_observations);
    EXPECT_NEAR(exact.mean, pub.mean, 2e-9);
    EXPECT_NEAR(std::sqrt(exact.variance), sd, 2e-9);
    EXPECT_NEAR(exact.skew, pub.skew, 5e-9);
    if (k.censored) {
      EXPECT_GT(std::fabs(all.skew - pub.skew), 1e-3);
    } else {
      EXPECT_NEAR(all.skew, pub.skew, 5e-9);
    }
  }
}

// With the constants of the exact observations and every iteration taken to
// its fixed point, the at-site mean, standard deviation and skew of the five
// examples with censored or interval years round to the published values at
// their published decimals; Moose's (a complete record) do so with the
// standard stopping rule and with the fixed-point one.
TEST(PublishedExamples, FixedPointWithExactCountConstantsGivesThePublishedMomentsAtTheirPrecision) {
  const struct {
    const char* folder;
    const char* spec;
    const char* suffix;  // Moose's nine-digit values carry their own names
    int skew_decimals;
  } cases[] = {
      {"backcreek", "backcreek.spc", "", 9}, {"arkansas", "arkansas.spc", "", 9},
      {"bearcreek", "bearcreek.spc", "", 9}, {"santacruz", "santacruz.spc", "", 9},
      {"orestimba", "orestimba782.spc", "", 8}, {"moose", "moose.spc", "_9d", 9},
  };
  const auto agrees = [](double value, double pub, int decimals) {
    return std::fabs(value - pub) <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
  };
  for (const auto& k : cases) {
    const fs::path folder = kPublished / k.folder;
    const double mean = published(folder, std::string("at_site_mean") + k.suffix);
    const double sd = published(folder, std::string("at_site_std") + k.suffix);
    const double skew = published(folder, "at_site_skew");
    const bool complete = std::string(k.suffix) == "_9d";
    for (const EmaConvergence rule : {EmaConvergence::fixed_point, EmaConvergence::standard}) {
      if (rule == EmaConvergence::standard && !complete) continue;
      SCOPED_TRACE(std::string(k.spec) + (rule == EmaConvergence::standard ? " standard" : " fixed point"));
      StationResult r;
      {
        InDirectory here(folder);
        Station st = read_station(k.spec);
        st.spec.ema_constants = EmaConstants::exact_observations;
        st.spec.ema_convergence = rule;
        r = analyse_station(st);
      }
      const P3Moments& m = r.fit.at_site;
      EXPECT_TRUE(agrees(m.mean, mean, 9)) << m.mean << " vs " << mean;
      EXPECT_TRUE(agrees(std::sqrt(m.variance), sd, 9)) << std::sqrt(m.variance) << " vs " << sd;
      EXPECT_TRUE(agrees(m.skew, skew, k.skew_decimals)) << m.skew << " vs " << skew;
    }
  }
}

}  // namespace
}  // namespace morvelan
