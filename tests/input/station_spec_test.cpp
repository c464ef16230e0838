/*
 * Checks how a station's specification text becomes settings, and which values the analysis
 * derives from them. SpecRead resets its specification, reads the text, finishes the codes and
 * then computes the derived values, so a test can look at both the stored setting and its effect.
 * Tables of short texts cover single keywords and the messages of bad input, with a new SpecRead
 * for each case, because a reset keeps the data file name. Other tests reuse one SpecRead on
 * purpose, to show what a second read clears, or use a temporary folder for the CSV output.
 */
#include "input/station_spec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "analysis/analyse.h"
#include "analysis/observations.h"
#include "driver_test_util.h"
#include "driver/out_names.h"
#include "support/computation.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace morvelan {
namespace {

using testing::TempDir;

// A specification read into fresh records, as the run driver does it.
struct SpecRead {
  // Has to stay ahead of ctx, which is given its address and is initialised after it. As a member
  // it also remains readable after a stop inside read.
  std::ostringstream console;
  Computation ctx{&console};
  StationSpec spec;
  PendingFile csv;  // begun at a CSV YES line, as the program does
  // Counts the calls of the CSV callback; read does not set it back, so it adds up over several
  // reads.
  int csv_lines = 0;
  int nlines = 0;
  // Values the analysis derives from the settings.
  double skewmse = 0.0, sdmse = 0.0, lothresh_log = 0.0;
  int nyrs = 0, histperiod = 0;

  // Can be called again on the same object: the specification is reset first, and the derived
  // values are computed anew at the end. If a stop is thrown on the way, the derived values keep
  // what they held before, while the console has the message.
  void read(const std::string& text, const std::string& name = "site.spc") {
    reset_station_spec(spec);
    std::istringstream in(text);
    // New for each read, so that codes collected from an earlier text cannot reach finish_spec.
    SpecCodes codes;
    // The callback runs while the lines are still being read, so the CSV file is begun before
    // finish_spec and before later lines are seen.
    nlines = read_spec_file(
        ctx, in, name, spec,
        [&] {
          ++csv_lines;
          create_output(ctx, output_stem(name), ".csv", csv);
        },
        nullptr, &codes);
    finish_spec(ctx, name, codes, spec);
    skewmse = effective_mse(spec.skew_option, skewmse_value(spec));
    // Without an SDMSE or SDSD line the option is applied to 1e-99, a variance of practically
    // zero; with the default option the result is 1e10 all the same.
    sdmse = effective_mse(spec.sd_option, spec.sdmse.value_or(1e-99));
    // The floor keeps log10 away from zero and negative input: LOTHRESH -3 becomes 1e-99 and gives
    // -99, the same as an absent threshold.
    lothresh_log = std::log10(std::max(lothresh_value(spec), 1e-99));
    nyrs = period_length(spec);
    // An absent HISTPERIOD and the value -99 both mean the length of the period, so 1900 to 1999
    // gives 100, and HISTPERIOD 150 replaces it.
    histperiod = spec.histperiod.value_or(-99) == -99 ? nyrs : *spec.histperiod;
  }
};

// Places the text in a line of 80 columns, with the odd blank on the right: 5 characters start at
// offset 37 and leave 38 behind them. The text must have at most 80 characters.
std::string centred(const std::string& text) {
  std::string s(80, ' ');
  const int k = (80 - static_cast<int>(text.size())) / 2;
  s.replace(static_cast<std::size_t>(k), text.size(), text);
  return s;
}

TEST(SpecFile, Defaults) {
  SpecRead r;
  r.read("");
  EXPECT_EQ(r.nlines, 0);
  EXPECT_EQ(r.spec.station, "");
  EXPECT_EQ(r.spec.station_column, std::nullopt);
  EXPECT_EQ(r.spec.data_file, "");
  EXPECT_EQ(r.spec.site_no, "");
  EXPECT_TRUE(r.spec.record_flags.empty());
  EXPECT_EQ(r.spec.skew_option, WeightOption::station);
  EXPECT_EQ(r.spec.as_written.skewopt, "");
  EXPECT_EQ(r.skewmse, 1e10);  // STATION: the regional skew gets no weight
  EXPECT_EQ(r.sdmse, 1e10);
  EXPECT_EQ(r.spec.genskew, std::nullopt);
  EXPECT_EQ(r.spec.gensd, std::nullopt);
  EXPECT_EQ(r.spec.skewsd, std::nullopt);
  EXPECT_EQ(r.spec.sdsd, std::nullopt);
  EXPECT_EQ(r.spec.begyear, std::nullopt);
  EXPECT_EQ(r.spec.endyear, std::nullopt);
  // Without either year the period counts as one year, and the historical period follows it.
  EXPECT_EQ(r.nyrs, 1);
  EXPECT_EQ(r.histperiod, 1);
  EXPECT_EQ(r.spec.gagebase, std::nullopt);
  EXPECT_EQ(r.spec.lothresh, std::nullopt);
  EXPECT_EQ(r.spec.histperiod, std::nullopt);
  EXPECT_DOUBLE_EQ(r.lothresh_log, -99.0);
  EXPECT_FALSE(r.spec.csv);
  EXPECT_FALSE(r.spec.clt_on);
  EXPECT_TRUE(r.spec.thresholds.empty());
  EXPECT_EQ(r.spec.low_outlier_method, LowOutlierMethod::multiple_grubbs_beck);
  EXPECT_EQ(r.spec.site_skew_method, SiteSkewMethod::adje);
  EXPECT_EQ(r.spec.as_written.a_s_skew_opt, "");
  EXPECT_EQ(r.spec.ema_constants, EmaConstants::all_observations);
  EXPECT_EQ(r.spec.ema_convergence, EmaConvergence::standard);
}

TEST(SpecFile, EachKeywordSetsItsField) {
  // An assertion that fails in a check leaves only that lambda, so the loop goes on to the
  // remaining cases.
  struct Case {
    std::string text;
    std::function<void(const SpecRead&)> check;
  };
  // Expected settings for short texts. Keywords are accepted in either case, a doubled quote
  // inside a quoted file name stands for one quote, and an O line leaves the data file name alone.
  const Case cases[] = {
      {"I /data/site.txt", [](const SpecRead& r) { EXPECT_EQ(r.spec.data_file, "/data/site.txt"); }},
      {"i 'dir/it''s.txt'", [](const SpecRead& r) { EXPECT_EQ(r.spec.data_file, "dir/it's.txt"); }},
      {"O other.out", [](const SpecRead& r) { EXPECT_EQ(r.spec.data_file, ""); }},
      {"SDOPT weighted", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.sd_option, WeightOption::weighted);
         EXPECT_EQ(r.spec.as_written.sdopt, "");  // the code
       }},
      {"SDOPT regional", [](const SpecRead& r) {
         // REGIONAL has no option value of its own: it is stored as other, and its upper-cased
         // text is kept for printing. For a known code such as WEIGHTED the text stays empty.
         EXPECT_EQ(r.spec.sd_option, WeightOption::other);
         EXPECT_EQ(r.spec.as_written.sdopt, "REGIONAL");  // printed as written
       }},
      {"GENSD 0.25", [](const SpecRead& r) { EXPECT_EQ(r.spec.gensd, 0.25); }},
      {"SDOPT WEIGHTED\nSDMSE 0.04", [](const SpecRead& r) {
         EXPECT_EQ(r.sdmse, 0.04);
         // Either of the two keywords sets both values, the deviation being the root of the
         // variance: 0.04 gives 0.2. The case after this one goes the other way, 0.3 giving 0.09.
         EXPECT_EQ(r.spec.sdsd, std::sqrt(0.04));
       }},
      {"SDOPT WEIGHTED\nSDSD 0.3", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.sdsd, 0.3);
         EXPECT_EQ(r.sdmse, 0.3 * 0.3);
       }},
      {"GENSKEW -0.3", [](const SpecRead& r) { EXPECT_EQ(r.spec.genskew, -0.3); }},
      {"A_S_SKEW_OPT B17B", [](const SpecRead& r) { EXPECT_EQ(r.spec.site_skew_method, SiteSkewMethod::b17b); }},
      {"A_S_SKEW_OPT EMA", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.site_skew_method, SiteSkewMethod::ema);
         EXPECT_EQ(r.spec.as_written.a_s_skew_opt, "");
       }},
      {"A_S_SKEW_OPT EMAXYZ", [](const SpecRead& r) {
         // The first three letters are enough to choose EMA, but the fourth character differs from
         // the code, so the four characters are kept for printing.
         EXPECT_EQ(r.spec.site_skew_method, SiteSkewMethod::ema);
         EXPECT_EQ(r.spec.as_written.a_s_skew_opt, "EMAX");  // its first four characters, as written
       }},
      {"A_S_SKEW_OPT ADJEXX", [](const SpecRead& r) {
         // The first four characters are exactly the code and the rest is ignored, so nothing is
         // kept for printing, unlike EMAX above.
         EXPECT_EQ(r.spec.site_skew_method, SiteSkewMethod::adje);
         EXPECT_EQ(r.spec.as_written.a_s_skew_opt, "");
       }},
      {"SKEWOPT regional\nGENSKEW -0.3\nSKEWSD 0.5", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.skew_option, WeightOption::other);
         EXPECT_EQ(r.spec.as_written.skewopt, "REGIONAL");
       }},
      {"SKEWOPT WEIGHTED\nGENSKEW -0.3\nSKEWMSE 0.302", [](const SpecRead& r) {
         EXPECT_EQ(r.skewmse, 0.302);
         EXPECT_EQ(r.spec.skewsd, std::sqrt(0.302));
       }},
      {"SKEWOPT WEIGHTED\nGENSKEW -0.3\nskewsd 0.55", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.skewsd, 0.55);
         // Needs a tolerance because 0.55 squared in binary need not equal the literal 0.3025. In
         // the next case both keywords are given and the later SKEWSD decides: 0.5 squared is
         // 0.25, not 0.30.
         EXPECT_NEAR(r.skewmse, 0.3025, 1e-16);
       }},
      {"SKEWOPT WEIGHTED\nGENSKEW -0.3\nSKEWMSE 0.30\nSKEWSD 0.5", [](const SpecRead& r) { EXPECT_EQ(r.skewmse, 0.25); }},
      {"BEGYEAR 1900\nENDYEAR 1999", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.begyear, 1900);
         EXPECT_EQ(r.spec.endyear, 1999);
         // Both end years count: 1999 - 1900 + 1 = 100. A reversed period is not a stop but
         // follows the same sum, so 2000 to 1990 gives -9.
         EXPECT_EQ(r.nyrs, 100);
         EXPECT_EQ(r.histperiod, 100);
       }},
      {"BEGYEAR 1900\nENDYEAR 1999\nHISTPERIOD 150", [](const SpecRead& r) { EXPECT_EQ(r.histperiod, 150); }},
      {"BEGYEAR 2000\nENDYEAR 1990", [](const SpecRead& r) { EXPECT_EQ(r.nyrs, -9); }},
      {"URB/REG 1.5\nLOHIST 2\nHISYS 3\nHITHRESH 4e3\nLATITUDE 45.5\nLONGITUDE -122.25",
       [](const SpecRead& r) { EXPECT_EQ(r.spec.genskew, std::nullopt); }},
      {"LOMETHOD mgbtx",
       [](const SpecRead& r) { EXPECT_EQ(r.spec.low_outlier_method, LowOutlierMethod::multiple_grubbs_beck); }},
      {"LOMETHOD gbt", [](const SpecRead& r) { EXPECT_EQ(r.spec.low_outlier_method, LowOutlierMethod::grubbs_beck); }},
      {"LOMETHOD fixed", [](const SpecRead& r) { EXPECT_EQ(r.spec.low_outlier_method, LowOutlierMethod::fixed); }},
      {"LOMETHOD None", [](const SpecRead& r) { EXPECT_EQ(r.spec.low_outlier_method, LowOutlierMethod::none); }},
      {"EMA_CONSTANTS exact", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.ema_constants, EmaConstants::exact_observations);
       }},
      {"EMA_CONVERGENCE fixed_point", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.ema_convergence, EmaConvergence::fixed_point);
       }},
      {"EMA_CONVERGENCE FIXED_POINT\nema_convergence Standard", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.ema_convergence, EmaConvergence::standard);
       }},
      {"ema_constants EXACT\nEMA_CONSTANTS All", [](const SpecRead& r) {
         // A later line with the same keyword replaces the earlier choice, even when it goes back
         // to the default.
         EXPECT_EQ(r.spec.ema_constants, EmaConstants::all_observations);
       }},
      {"LOTHRESH 500", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.lothresh, 500.0);
         EXPECT_NEAR(r.lothresh_log, 2.6989700043360187, 1e-15);  // log10(500)
       }},
      {"LOTHRESH -3", [](const SpecRead& r) { EXPECT_DOUBLE_EQ(r.lothresh_log, -99.0); }},
      {"GAGEBASE 250", [](const SpecRead& r) { EXPECT_EQ(r.spec.gagebase, 250.0); }},
      {"GAGEBASE -5", [](const SpecRead& r) { EXPECT_EQ(r.spec.gagebase, 1e-99); }},
      {"GAGEBASE 0", [](const SpecRead& r) { EXPECT_EQ(r.spec.gagebase, 1e-99); }},
      {"CSV yes", [](const SpecRead& r) {
         // The value must be exactly YES in capitals, although keywords may be in lower case. With
         // yes or YESS the callback does not run and no file is begun.
         EXPECT_FALSE(r.spec.csv);
         EXPECT_FALSE(r.csv.is_open());
       }},
      {"CSV YESS", [](const SpecRead& r) { EXPECT_FALSE(r.spec.csv); }},
      {"CLT 10", [](const SpecRead& r) {
         // A positive percentage below 50 is raised to 50, while 80 in the next case is kept.
         EXPECT_TRUE(r.spec.clt_on);
         EXPECT_EQ(r.spec.clt_pct, 50.0);
       }},
      {"CLT 80", [](const SpecRead& r) {
         EXPECT_TRUE(r.spec.clt_on);
         EXPECT_EQ(r.spec.clt_pct, 80.0);
       }},
      {"CLT 80\nCLT 0", [](const SpecRead& r) {
         // A later CLT 0 changes the percentage but does not switch the censoring off again; CLT 0
         // alone never switches it on.
         EXPECT_TRUE(r.spec.clt_on);
         EXPECT_EQ(r.spec.clt_pct, 0.0);
       }},
      {"CLT 0", [](const SpecRead& r) { EXPECT_FALSE(r.spec.clt_on); }},
      {"CLT -20", [](const SpecRead& r) {
         // A negative percentage is stored as given, without being raised to 50, and leaves the
         // switch off.
         EXPECT_FALSE(r.spec.clt_on);
         EXPECT_EQ(r.spec.clt_pct, -20.0);
       }},
      {"THRESHOLD 1900 1999 0 1e20\npcpt_thresh 1850 1899 5000 1.0D20", [](const SpecRead& r) {
         // pcpt_thresh is a second keyword for the same setting. The lines are kept in the order
         // of the text, not sorted by year, which matters because a later threshold overwrites an
         // earlier one. The size is asserted to guard the indexing.
         ASSERT_EQ(r.spec.thresholds.size(), 2u);
         EXPECT_EQ(r.spec.thresholds[0].tyr_beg, 1900);
         EXPECT_EQ(r.spec.thresholds[0].tyr_end, 1999);
         EXPECT_EQ(r.spec.thresholds[0].tl_in, 0.0);
         EXPECT_EQ(r.spec.thresholds[0].tu_in, 1e20);
         EXPECT_EQ(r.spec.thresholds[1].tyr_beg, 1850);
         EXPECT_EQ(r.spec.thresholds[1].tl_in, 5000.0);
         EXPECT_EQ(r.spec.thresholds[1].tu_in, 1e20);
       }},
      // Keywords match over the whole first token only; others are comments.
      {"THRESHOLDS 1900 1999 0 1e20\nSTATION1 x\nGENSKEWX abc\n# GENSKEW abc", [](const SpecRead& r) {
         // GENSKEWX abc proves the point by not stopping: read as GENSKEW, the value abc would be
         // refused as no number.
         EXPECT_TRUE(r.spec.thresholds.empty());
         EXPECT_EQ(r.spec.station, "");
       }},
      // Values end at a comma, slash or semicolon; a tab belongs to the keyword token.
      {"GENSKEW 0.4,0.5\nBEGYEAR 1901/\nGENSD\t0.7 0.9", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.genskew, 0.4);
         EXPECT_EQ(r.spec.begyear, 1901);
         // The tab joins GENSD and 0.7 into one token, which matches no keyword, so the line
         // passes as a comment and 0.9 is not read either.
         EXPECT_EQ(r.spec.gensd, std::nullopt);
       }},
      // Windows line endings and columns past 80.
      {"GENSKEW 0.25\r\n" + std::string(80, ' ') + "GENSD 9\r\n", [](const SpecRead& r) {
         EXPECT_EQ(r.spec.genskew, 0.25);
         // The 80 blanks push GENSD to column 81, beyond the part of the line that is read.
         EXPECT_EQ(r.spec.gensd, std::nullopt);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SpecRead r;
    r.read(c.text);
    c.check(r);
  }
}

TEST(SpecFile, EffectiveMseTable) {
  struct Case { const char* option; double mse; double expected; };
  // STATION gives a variance so large that the regional value has no weight, GENERALIZED gives
  // zero, and GENERAL/VAR passes the variance on with its sign turned. The other options leave it
  // as it is.
  const Case cases[] = {
      {"WEIGHTED", 0.302, 0.302},    {"STATION", 0.302, 1e10},      {"GENERALIZED", 0.302, 0.0},
      {"GENERAL/VAR", 0.302, -0.302}, {"REGIONAL", 0.302, 0.302},   {"GENERAL", 0.302, 0.302},
      {"generalized", 0.302, 0.0},   // upper-cased when read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    SpecRead r;
    // The same option and variance go to the skew and to the standard deviation, so both must
    // follow the one table.
    r.read(std::string("SKEWOPT ") + c.option + "\nGENSKEW -0.3\nSKEWMSE 0.302\nSDOPT " + c.option + "\nSDMSE 0.302");
    EXPECT_EQ(r.skewmse, c.expected);
    EXPECT_EQ(r.sdmse, c.expected);
    EXPECT_EQ(r.spec.skewsd, std::sqrt(0.302));  // not changed by the option
  }
  // Trailing blanks do not count in the comparison, even when they make the option text 132
  // characters long.
  EXPECT_EQ(effective_mse(weight_option(std::string("GENERALIZED") + std::string(121, ' ')), 5.0), 0.0);
  // Absent SKEWOPT: regional skew gets no weight even with GENSKEW and SKEWMSE.
  SpecRead r;
  r.read("GENSKEW -0.2\nSKEWMSE 0.3");
  EXPECT_EQ(r.skewmse, 1e10);
}

// The name is the text of columns 9-80 without the blanks around it; the
// report's station line centres that text as the lines placed it.
TEST(SpecFile, StationNameIsCentredFromColumn9) {
  SpecRead r;
  // Rebuilds the station line from the two stored parts: station_column is the number of blanks
  // before the name, and the result is filled to 80 columns. Without a column the line is empty.
  // Each call reads anew, so no name carries over from the previous one.
  const auto check = [&r](const std::string& line, const std::string& want_line, const std::string& want_name) {
    SCOPED_TRACE(line);
    r.read(line);
    // The report's line: the name from its column, padded to 80.
    const std::string shown =
        r.spec.station_column ? pad_text(std::string(static_cast<std::size_t>(*r.spec.station_column), ' ') +
                                             r.spec.station, 80)
                              : std::string();
    EXPECT_EQ(shown, want_line);
    EXPECT_EQ(r.spec.station, want_name);
  };
  check("STATION USGS 01234567 Sample Creek", centred("USGS 01234567 Sample Creek"), "USGS 01234567 Sample Creek");
  // Indented by two blanks: the text still starts at column 9.
  check("  STATION Sample Creek", centred("N Sample Creek"), "N Sample Creek");
  // A second line replaces only the columns its own centred text covers.
  std::string overlaid = centred("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // The 26 letters start at offset 27 and the two of xy at offset 39, so only M and N are replaced
  // and the rest of the first name stays.
  overlaid.replace(39, 2, "xy");
  check("STATION ABCDEFGHIJKLMNOPQRSTUVWXYZ\nstation xy", overlaid, std::string(rtrim(overlaid.substr(27))));
  // Leading blanks after column 8 belong to the centred text, not to the name.
  check("STATION    abc", centred("   abc"), "abc");
  check("STATION", "", "");
  check("STATION mixed Case ", centred("mixed Case"), "mixed Case");
  // Columns 9 to 80 hold 72 characters, so "cut" is lost, and centring leaves (80 - 72) / 2 = 4
  // blanks on each side.
  check("STATION " + std::string(72, 'w') + "cut", std::string(4, ' ') + std::string(72, 'w') + std::string(4, ' '),
        std::string(72, 'w'));
}

TEST(SpecFile, ReadsAtMost1000Lines) {
  std::string text;
  for (int i = 1; i <= 1200; ++i) text += (i == 1001 ? "GENSKEW 0.9\n" : "comment line\n");
  SpecRead r;
  r.read(text);
  EXPECT_EQ(r.nlines, 1000);
  EXPECT_EQ(r.spec.genskew, std::nullopt);
}

TEST(SpecFile, CsvFileIsCreatedWhenCsvYesIsRead) {
  TempDir dir;
  SpecRead r;
  const std::string spec = dir / "site.spc";
  // The data file named here does not exist, which shows that the CSV file is begun by the reader
  // alone, before data are needed.
  r.read("CSV YES\nI nothing-read-yet.txt", spec);
  EXPECT_TRUE(r.spec.csv);
  EXPECT_TRUE(r.csv.is_open());
  EXPECT_EQ(r.csv.final_name(), dir / "site.csv");
  // Under a temporary name until the station's files are published.
  EXPECT_FALSE(testing::exists(dir / "site.csv"));
  EXPECT_TRUE(testing::exists(r.csv.temp_name()));
  // Finding the text at position 0 tests for a prefix: the temporary file lies in the same folder
  // as the final one, under a name starting with a dot.
  EXPECT_EQ(r.csv.temp_name().rfind(dir / ".site.csv.", 0), 0u);
  // Removes the temporary file, so the folder must be empty afterwards; no final file was
  // published.
  r.csv.discard();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SpecFile, ResetKeepsOnlyTheDataFile) {
  SpecRead r;
  // Gives each setting checked below a value other than its default, so that a field missed by the
  // reset would show after the second read.
  r.read("I a.txt\nSKEWSD 0.5\nSDSD 0.4\nLOMETHOD GBT\nA_S_SKEW_OPT B17B\nCLT 60\nTHRESHOLD 1 2 3 4\n"
         "STATION name\nGENSKEW 0.1\nSKEWOPT WEIGHTED\nBEGYEAR 1900");
  r.read("GENSD 1");
  EXPECT_EQ(r.spec.data_file, "a.txt");
  EXPECT_EQ(r.spec.skewsd, std::nullopt);
  EXPECT_EQ(r.spec.sdsd, std::nullopt);
  EXPECT_EQ(r.spec.low_outlier_method, LowOutlierMethod::multiple_grubbs_beck);
  EXPECT_EQ(r.spec.site_skew_method, SiteSkewMethod::adje);
  EXPECT_FALSE(r.spec.clt_on);
  EXPECT_TRUE(r.spec.thresholds.empty());
  EXPECT_EQ(r.spec.station, "");
  EXPECT_EQ(r.spec.station_column, std::nullopt);
  EXPECT_EQ(r.spec.genskew, std::nullopt);
  EXPECT_EQ(r.spec.skew_option, WeightOption::station);
  EXPECT_EQ(r.spec.begyear, std::nullopt);
}

// Every stop of the reader: status 1 and a message naming what is wrong.
TEST(SpecFile, Stops) {
  struct Case { std::string text; std::string message; };
  std::string many;
  for (int i = 0; i < 101; ++i) many += "THRESHOLD 1900 1901 0 1e20\n";
  // The messages differ in form. A_S_SKEW_OPT and LOMETHOD codes are reported without a line
  // number and filled to four characters, as in 'XYZ '; EMA_CONSTANTS and EMA_CONVERGENCE name the
  // line and quote the value as written. A_S_SKEW_OPT also respects case, so b17b is refused,
  // while LOMETHOD is upper-cased first and pot appears as POT.
  const Case cases[] = {
      {"GENSKEW", "Error in specification file site.spc, line 1: GENSKEW needs a value"},
      {"c\nTHRESHOLD 1900 2000", "Error in specification file site.spc, line 2: THRESHOLD needs 4 values"},
      {"I", "line 1: I needs a value"},
      {"CSV", "line 1: CSV needs a value"},
      {"BEGYEAR 1900.5", "line 1: BEGYEAR value '1900.5' cannot be read as an integer"},
      {"GENSKEW abc", "line 1: GENSKEW value 'abc' cannot be read as a number"},
      {"LATITUDE north", "line 1: LATITUDE value 'north' cannot be read as a number"},
      {"THRESHOLD 1900 2000 zero 1e20", "THRESHOLD value 'zero' cannot be read as a number"},
      {many, "line 101: THRESHOLD: more than 100 threshold lines"},
      {"A_S_SKEW_OPT b17b", "Error in specification file site.spc: A_S_SKEW_OPT code 'b17b' is not one of"},
      {"A_S_SKEW_OPT XYZ", "A_S_SKEW_OPT code 'XYZ ' is not one of"},
      {"LOMETHOD pot", "Error in specification file site.spc: LOMETHOD code 'POT ' is not one of"},
      {"c\nEMA_CONSTANTS published", "line 2: EMA_CONSTANTS value 'published' is not one of ALL, EXACT"},
      {"EMA_CONSTANTS", "line 1: EMA_CONSTANTS needs a value"},
      {"c\nEMA_CONVERGENCE FIXED-POINT", "line 2: EMA_CONVERGENCE value 'FIXED-POINT' is not one of STANDARD, FIXED_POINT"},
      {"EMA_CONVERGENCE", "line 1: EMA_CONVERGENCE needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Created outside the try block so that its console can still be read once the stop has been
    // caught.
    SpecRead r;
    try {
      r.read(c.text);
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status(), 1);
      EXPECT_NE(r.console.str().find(c.message), std::string::npos) << r.console.str();
      // The console text of a stop has to begin with a blank, which the substring search above
      // would not notice.
      EXPECT_EQ(r.console.str().substr(0, 1), " ");
    }
  }
}

}  // namespace
}  // namespace morvelan
