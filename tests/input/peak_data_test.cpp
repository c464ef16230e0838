/*
 * Checks how a station's peak flow lines are read and turned into one observation per year, with
 * flows and thresholds held as log10 values. Station runs the whole chain in its constructor: the
 * specification is read and finished first, because the observations are built from the
 * specification and the data records together. The tests then look at its observations, counts,
 * console text and replayed notices, with expect_obs comparing one year at a time. The reader
 * tests call read_data_file directly and need no specification. Input that cannot be used ends in
 * a RunStop, and those tests check its status and the console message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "analysis/observations.h"
#include "driver_test_util.h"
#include "input/data_file.h"
#include "input/station_spec.h"
#include "support/computation.h"
#include "support/run_stop.h"

namespace morvelan {
namespace {

// A station built from specification and data texts, as the run driver does.
struct Station {
  // Declared ahead of ctx because members are initialised in declaration order and destroyed in
  // reverse: the stream whose address ctx receives then exists before the Computation and outlives
  // it.
  std::ostringstream console;
  Computation ctx{&console};
  StationSpec spec;
  std::vector<DataRecord> records;
  std::vector<InputNotice> notices;
  std::ostringstream report;  // the notices as the report begins with them
  ObservationSet obs;
  DataCounts counts;

  // The steps depend on each other: finish_spec needs the codes collected by read_spec_file, and
  // build_observations needs the finished specification and the records. A RunStop thrown by a
  // step leaves the constructor, so the caller gets no Station and cannot read its console.
  Station(const std::string& spec_text, const std::string& data_text) {
    reset_station_spec(spec);
    std::istringstream s(spec_text);
    SpecCodes codes;
    read_spec_file(ctx, s, "site.spc", spec, {}, nullptr, &codes);
    finish_spec(ctx, "site.spc", codes, spec);
    std::istringstream d(data_text);
    counts.data_lines = read_data_file(ctx, d, "site.txt", records);
    build_observations(ctx, spec, records, obs, counts, notices);
    for (const InputNotice& n : notices) write_input_notice(report, n);
  }
  // Gives the position in the parallel vectors of obs, or -1 for a year that has no observation,
  // which is how a dropped year is recognised.
  int index_of(int year) const {
    const auto it = std::find(obs.wy.begin(), obs.wy.end(), year);
    return it == obs.wy.end() ? -1 : static_cast<int>(it - obs.wy.begin());
  }
};

// The four limits are log10 values: a flow or threshold of 0 is written as -99 and an upper
// threshold of 1e20 as 20. An exact peak has ql equal to qu; a censored one has ql = -99 and qu at
// its threshold.
struct Expected { int wy; double ql, qu, tl, tu; const char* type; };

// The ASSERT stops a missing year before -1 is cast to an unsigned index. It returns from this
// helper only, so the calling test goes on with its next check, and the trace names the year in
// each failure.
void expect_obs(const Station& st, const Expected& e) {
  SCOPED_TRACE(e.wy);
  const int i = st.index_of(e.wy);
  ASSERT_GE(i, 0);
  const std::size_t u = static_cast<std::size_t>(i);
  EXPECT_NEAR(st.obs.ql[u], e.ql, 1e-14);
  EXPECT_NEAR(st.obs.qu[u], e.qu, 1e-14);
  EXPECT_NEAR(st.obs.tl[u], e.tl, 1e-14);
  EXPECT_NEAR(st.obs.tu[u], e.tu, 1e-14);
  const std::string type = e.type;
  // Only "Syst" and "Hist" are compared; whatever other text is given, "Cens" in these tests, asks
  // for the censored type.
  EXPECT_EQ(st.obs.q_type[u], type == "Syst"   ? ObservationType::systematic
                              : type == "Hist" ? ObservationType::historic
                                               : ObservationType::censored);
}

TEST(DataFile, ReadsQAndQintLinesAndCountsEveryLine) {
  std::ostringstream console;
  Computation ctx(&console);
  std::vector<DataRecord> r;
  std::istringstream in(
      "Peak flows of a station\r\n"
      "\r\n"
      "Q 1950 1200\r\n"
      "q 1951 1.5e3   \r\n"
      "QINT 1952 800 1200\n"
      "Qint 1953 0 2.5D2\n"
      "Q\t1954\t900\n"          // one token: ignored
      "QQ 1955 100\n"
      "  Q   1956   300,   7\n"
      "Q 1957 400 extra words\n");
  // The count covers the title, the blank line and the two ignored lines as well, so 10 lines
  // yield only 6 records. The size is asserted next because the loop below indexes r up to 5.
  EXPECT_EQ(read_data_file(ctx, in, "site.txt", r), 10);
  ASSERT_EQ(r.size(), 6u);
  // A Q line puts its one value in both limits, a QINT line fills them separately. The exponent
  // letter D reads like E, so 2.5D2 is 250, and a value ends at a comma, so "300," is 300 and the
  // 7 after it is ignored.
  const DataRecord expected[] = {{1950, 1200, 1200}, {1951, 1500, 1500}, {1952, 800, 1200},
                                 {1953, 0, 250},     {1956, 300, 300},   {1957, 400, 400}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(r[i].wy_in, expected[i].wy_in);
    EXPECT_EQ(r[i].ql_in, expected[i].ql_in);
    EXPECT_EQ(r[i].qu_in, expected[i].qu_in);
  }
  EXPECT_EQ(console.str(), "");
}

TEST(DataFile, BadInputStopsNamingFileAndLine) {
  std::string big;
  for (int i = 0; i < 20001; ++i) big += "Q 1950 10\n";
  struct Case { std::string text; std::string message; };
  const Case cases[] = {
      {"x\nQ 1950.5 100", "Error in data file site.txt, line 2: Q year '1950.5' cannot be read as an integer"},
      {"Q 1950 12OO", "Error in data file site.txt, line 1: Q value '12OO' cannot be read as a number"},
      {"QINT 1950 100 abc", "line 1: QINT value 'abc' cannot be read as a number"},
      {"Q 1950", "Error in data file site.txt, line 1: Q needs 2 values"},
      {"c\nc\nQINT 1950 100", "Error in data file site.txt, line 3: QINT needs 3 values"},
      {big, "line 20001: Q: more than 20000 peak records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::ostringstream console;
    Computation ctx(&console);
    std::vector<DataRecord> r;
    std::istringstream in(c.text);
    try {
      read_data_file(ctx, in, "site.txt", r);
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status(), 1);
      // A substring search, so the shorter messages in the table can leave out the common
      // beginning and check only the part that differs.
      EXPECT_NE(console.str().find(c.message), std::string::npos) << console.str();
    }
  }
}

TEST(Observations, SystematicRecord) {
  // The threshold pair 0 and 1e20 leaves the flow range open at both ends. Its logs are -99 and
  // 20, which is why each of the five peaks counts as uncensored and none as an interval.
  Station st("BEGYEAR 1900\nENDYEAR 1904\nTHRESHOLD 1900 1904 0 1e20",
             "Q 1900 100\nQ 1901 1000\nQ 1902 250\nQ 1903 10000\nQ 1904 1");
  ASSERT_EQ(st.obs.n(), 5);
  const double flows[] = {100, 1000, 250, 10000, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(st.obs.wy[static_cast<std::size_t>(i)], 1900 + i);
    // Each peak is exact, so the same log is expected at both ends. The flow of 1 gives log10 = 0,
    // an ordinary value that must not be mistaken for the -99 of a zero flow.
    expect_obs(st, {1900 + i, std::log10(flows[i]), std::log10(flows[i]), -99.0, 20.0, "Syst"});
  }
  const DataCounts& c = st.counts;
  EXPECT_EQ(c.data_lines, 5);
  EXPECT_EQ(c.nyrs, 5);
  EXPECT_EQ(c.n, 5);
  EXPECT_EQ(c.peaks, 5);
  EXPECT_EQ(c.peaks_not_used, 0);
  EXPECT_EQ(c.systematic, 5);
  EXPECT_EQ(c.historic, 0);
  EXPECT_EQ(c.uncensored, 5);
  EXPECT_EQ(c.interval, 0);
  EXPECT_EQ(c.left_censored, 0);
  EXPECT_EQ(c.right_censored, 0);
  EXPECT_EQ(c.cltq, std::nullopt);
  EXPECT_EQ(st.report.str(), "");
  EXPECT_EQ(st.console.str(), "");
}

TEST(Observations, HistoricalPeriodWithCensoredYears) {
  // 1850-1899 perceive floods above 5000; 1900-1904 are systematic with a
  // gage base of 50. 1880 is a historic peak; the recorded 3000 of 1890 lies
  // below its threshold; 1845 lies before the period and is not used; 1902
  // is a QINT interval; 1904 appears twice.
  Station st("BEGYEAR 1850\nENDYEAR 1904\nGAGEBASE 50\n"
             "THRESHOLD 1850 1899 5000 1e20\nTHRESHOLD 1900 1904 0 1e20",
             "Q 1845 9000\nQ 1880 7200\nQ 1890 3000\n"
             "Q 1900 400\nQ 1901 600\nQINT 1902 800 1200\nQ 1903 700\nQ 1904 900\nQ 1904 950\n");
  const double l5000 = std::log10(5000.0), lgb = std::log10(50.0);
  // Both end years belong to the period: 1904 - 1850 + 1 = 55, with one observation for each year
  // whether or not a peak was recorded.
  ASSERT_EQ(st.obs.n(), 55);
  expect_obs(st, {1880, std::log10(7200.0), std::log10(7200.0), l5000, 20.0, "Hist"});
  expect_obs(st, {1890, -99.0, l5000, l5000, 20.0, "Hist"});  // censored: peak below its threshold
  // The years chosen are the two ends of the historical threshold, the second year, and the
  // neighbours of the 1880 peak, where a range or index off by one would show.
  for (int y : {1850, 1851, 1879, 1881, 1899}) expect_obs(st, {y, -99.0, l5000, l5000, 20.0, "Cens"});
  expect_obs(st, {1900, std::log10(400.0), std::log10(400.0), lgb, 20.0, "Syst"});
  expect_obs(st, {1902, std::log10(800.0), std::log10(1200.0), lgb, 20.0, "Syst"});
  expect_obs(st, {1904, std::log10(950.0), std::log10(950.0), lgb, 20.0, "Syst"});  // duplicate: second wins
  EXPECT_EQ(st.obs.wy.front(), 1850);
  EXPECT_EQ(st.obs.wy.back(), 1904);
  const DataCounts& c = st.counts;
  EXPECT_EQ(c.nyrs, 55);
  EXPECT_EQ(c.peaks, 8);  // the duplicate counts twice
  EXPECT_EQ(c.peaks_not_used, 1);
  // These two count peak records, not years: 1900 to 1903 plus 1904 twice make 6, and 1880 and
  // 1890 make 2, together the 8 peaks above. The uncensored and interval counts below go by year
  // instead and add up to 5 + 50 = 55.
  EXPECT_EQ(c.systematic, 6);
  EXPECT_EQ(c.historic, 2);
  EXPECT_EQ(c.uncensored, 5);       // 1880, 1900, 1901, 1903, 1904
  EXPECT_EQ(c.interval, 50);        // 48 censored years, 1890 and the QINT
  EXPECT_EQ(c.left_censored, 49);   // every (-99, 5000) year
  EXPECT_EQ(c.right_censored, 0);
  EXPECT_EQ(st.console.str(), "");  // no systematic year lacks its peak
}

TEST(Observations, YearsWithoutThresholdAreDroppedAndRightCensoring) {
  // 1903 has no threshold line; its peak counts as historic all the same.
  Station st("BEGYEAR 1900\nENDYEAR 1905\nTHRESHOLD 1900 1902 0 1e20\nTHRESHOLD 1904 1905 0 500",
             "Q 1900 10\nQ 1901 20\nQ 1902 30\nQ 1903 40\nQ 1904 50\nQ 1905 800");
  // Six years less 1903. The year gets no observation, yet its peak is still counted, so the peak
  // counts below add up to 6 while there are 5 observations.
  EXPECT_EQ(st.obs.n(), 5);
  EXPECT_EQ(st.index_of(1903), -1);
  EXPECT_EQ(st.counts.historic, 1);
  EXPECT_EQ(st.counts.systematic, 5);
  EXPECT_EQ(st.counts.right_censored, 1);  // 800 above the upper threshold 500
  // The peak keeps its own value of 800 at both limits although it exceeds the upper threshold;
  // the excess shows only in the right-censored count.
  expect_obs(st, {1905, std::log10(800.0), std::log10(800.0), -99.0, std::log10(500.0), "Syst"});
}

TEST(Observations, LaterThresholdOverwritesButSystematicMarkStays) {
  // The two threshold lines overlap in 1901. The later one supplies the limits there, so tl is
  // log10(1000) = 3 and the 2000 peak is typed historic, while 1900 keeps the first line's limits
  // and the systematic type.
  Station st("BEGYEAR 1900\nENDYEAR 1901\nTHRESHOLD 1900 1901 0 1e20\nTHRESHOLD 1901 1901 1000 1e20",
             "Q 1900 10\nQ 1901 2000");
  expect_obs(st, {1900, 1.0, 1.0, -99.0, 20.0, "Syst"});
  expect_obs(st, {1901, std::log10(2000.0), std::log10(2000.0), 3.0, 20.0, "Hist"});
}

TEST(Observations, ZeroFlowAndMissingYearWriteTheNoticeBlock) {
  // 1901 has a recorded flow of zero and 1902 has no record at all; both must give the same
  // notice, in order of year. The other two years have positive flows and give none.
  Station st("BEGYEAR 1900\nENDYEAR 1903\nTHRESHOLD 1900 1903 0 1e20", "Q 1900 100\nQ 1901 0\nQ 1903 5.005");
  const std::string stars(78, '*');
  const std::string block1 = stars + "\n\n *** Check for error in input data ***\n"
                             "  Zero flow or missing data in systematic record\n"
                             "==> (WY,Ql,Qu,Tl,Tu)    1901           0.00           0.00           0.00" +
                             std::string(15, '*') + "\n";
  const std::string block2 = stars + "\n\n *** Check for error in input data ***\n"
                             "  Zero flow or missing data in systematic record\n"
                             "==> (WY,Ql,Qu,Tl,Tu)    1902           0.00           0.00           0.00" +
                             std::string(15, '*') + "\n";
  // The console text and the notices replayed into the report have to agree character for
  // character, including the row of stars that ends each block.
  EXPECT_EQ(st.console.str(), block1 + block2);
  EXPECT_EQ(st.report.str(), block1 + block2);
  ASSERT_EQ(st.obs.n(), 4);
  expect_obs(st, {1901, -99.0, -99.0, -99.0, 20.0, "Syst"});  // exact zero-flow observation
  expect_obs(st, {1902, -99.0, -99.0, -99.0, 20.0, "Syst"});
  // The two years at -99 have equal limits and so count as exact, which makes 2 + 2 = 4. The peak
  // count goes by data records, and 1902 has none, so it is 3.
  EXPECT_EQ(st.counts.uncensored, 4);
  EXPECT_EQ(st.counts.peaks, 3);
}

TEST(Observations, NoticeBlockValuesWithPositiveThresholds) {
  // Gage base 12.5: a systematic year without a peak shows its thresholds.
  Station st("BEGYEAR 1950\nENDYEAR 1951\nGAGEBASE 12.5\nTHRESHOLD 1950 1951 12.5 123456.789", "Q 1950 40");
  EXPECT_NE(st.console.str().find("==> (WY,Ql,Qu,Tl,Tu)    1951           0.00           0.00          12.50"
                                  "      123456.79\n"),
            std::string::npos)
      << st.console.str();
  // The year without a peak lies below its threshold: censored (-99, log 12.5).
  expect_obs(st, {1951, -99.0, std::log10(12.5), std::log10(12.5), std::log10(123456.789), "Syst"});
}

// Forty systematic peaks 10^(k/10), k = 1..40, in scrambled order.
std::string forty_peaks() {
  std::string d;
  for (int i = 0; i < 40; ++i) {
    // 17 and 40 share no factor, so i * 17 modulo 40 meets each remainder once and k takes each
    // value from 1 to 40 once: 1, 18, 35, 12 and so on. The builder must therefore sort the peaks
    // itself.
    const int k = (i * 17) % 40 + 1;
    d += "Q " + std::to_string(1901 + i) + " " + std::to_string(std::pow(10.0, k / 10.0)) + "\n";
  }
  return d;
}

TEST(Observations, CensoredLeftTailAtSixtyPercent) {
  Station st("BEGYEAR 1901\nENDYEAR 1940\nTHRESHOLD 1901 1940 0 1e20\nCLT 60", forty_peaks());
  // idx = trunc(41 * 60 / 100) = 24, w = 0.6: 60 % of the way from the 24th to
  // the 25th smallest log flow, log10 of the values as written to the file.
  std::vector<double> sorted;
  // std::to_string writes six decimals, so the flows in the data text are rounded. The same text
  // is converted back here, which lets the threshold be compared to 1e-12 instead of the looser
  // 1e-6 used for the round figure.
  for (int k = 1; k <= 40; ++k) sorted.push_back(std::log10(std::stod(std::to_string(std::pow(10.0, k / 10.0)))));
  std::sort(sorted.begin(), sorted.end());
  // Indexes start at 0, so sorted[23] is the 24th smallest. With logs near 2.4 and 2.5 this gives
  // 0.96 + 1.5 = 2.46.
  const double expected = 0.4 * sorted[23] + 0.6 * sorted[24];
  ASSERT_TRUE(st.counts.cltq.has_value());
  EXPECT_NEAR(*st.counts.cltq, expected, 1e-12);
  EXPECT_NEAR(*st.counts.cltq, 2.46, 1e-6);
  int censored = 0;
  for (int i = 0; i < st.obs.n(); ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    // The censoring threshold raises the lower threshold of each year, also for the 16 years whose
    // peaks stay exact, and a censored year takes exactly that value as its upper limit.
    EXPECT_GE(st.obs.tl[u], *st.counts.cltq);
    if (st.obs.ql[u] == -99.0) {
      ++censored;
      EXPECT_EQ(st.obs.qu[u], *st.counts.cltq);
    }
  }
  EXPECT_EQ(censored, 24);  // peaks 10^0.1 .. 10^2.4 lie below the threshold
  EXPECT_EQ(st.counts.left_censored, 24);
  EXPECT_EQ(st.counts.uncensored, 16);
}

TEST(Observations, CensoredLeftTailNeedsEnoughPeaks) {
  Station st("BEGYEAR 1901\nENDYEAR 1904\nTHRESHOLD 1901 1904 0 1e20\nCLT 60",
             "Q 1901 10\nQ 1902 20\nQ 1903 30\nQ 1904 40");
  // Four peaks give trunc(5 * 60 / 100) = 3, which is not below 4 - 3 = 1, so no threshold is set
  // and the lower thresholds stay at -99.
  EXPECT_EQ(st.counts.cltq, std::nullopt);
  EXPECT_EQ(st.counts.uncensored, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(st.obs.tl[static_cast<std::size_t>(i)], -99.0);
  // Nine peaks: (9 + 1) x 60 % = 6 is not below 9 - 3, so nothing is censored;
  // at 50 % the index 5 qualifies and w = 0 gives the 5th smallest peak.
  const std::string nine = "Q 1901 90\nQ 1902 10\nQ 1903 80\nQ 1904 20\nQ 1905 70\nQ 1906 30\nQ 1907 60\n"
                           "Q 1908 40\nQ 1909 50\n";
  Station at60("BEGYEAR 1901\nENDYEAR 1909\nTHRESHOLD 1901 1909 0 1e20\nCLT 60", nine);
  EXPECT_EQ(at60.counts.cltq, std::nullopt);
  Station at50("BEGYEAR 1901\nENDYEAR 1909\nTHRESHOLD 1901 1909 0 1e20\nCLT 50", nine);
  // Compared exactly: with w = 0 nothing is interpolated and the result is the log of the peak 50
  // itself, which is not counted as censored.
  EXPECT_EQ(at50.counts.cltq, std::log10(50.0));
  EXPECT_EQ(at50.counts.left_censored, 4);  // 10, 20, 30, 40 lie below 50
  // An enormous percentage is rejected the same way, without overflow.
  Station big("BEGYEAR 1901\nENDYEAR 1940\nTHRESHOLD 1901 1940 0 1e20\nCLT 1e300", forty_peaks());
  EXPECT_EQ(big.counts.cltq, std::nullopt);
}

TEST(Observations, DefaultsGiveTheSingleYearMinus99) {
  // Without BEGYEAR and ENDYEAR the period is the one year -99, so the threshold and the peak have
  // to name that year. The -99.0 in the expected limits is unrelated: it is the log written for a
  // threshold of 0.
  Station st("THRESHOLD -99 -99 0 1e20", "Q -99 120");
  ASSERT_EQ(st.obs.n(), 1);
  expect_obs(st, {-99, std::log10(120.0), std::log10(120.0), -99.0, 20.0, "Syst"});
  EXPECT_EQ(st.counts.nyrs, 1);
}

TEST(Observations, EmptyPeriodNeedsNoThresholds) {
  // The end lies before the beginning, so there is no year to cover and the missing THRESHOLD does
  // not stop the run. The peak of 2000 falls outside the empty period and is counted as not used.
  Station st("BEGYEAR 2000\nENDYEAR 1999", "Q 2000 5");
  EXPECT_EQ(st.obs.n(), 0);
  EXPECT_EQ(st.counts.peaks_not_used, 1);
}

TEST(Observations, Stops) {
  struct Case { std::string spec; std::string console; };
  // An empty specification still has a period of one year and so needs a threshold. 20001 years is
  // one over the limit. The last period spans 4294967296 years, too many for a 32-bit int, and the
  // message shows the largest int, 2147483647, in its place.
  const Case cases[] = {
      {"BEGYEAR 1900\nENDYEAR 1910",
       "  ** Error in Specification File:   **\n  ** Observation thresholds missing **\n"},
      {"", "  ** Error in Specification File:   **\n  ** Observation thresholds missing **\n"},
      {"BEGYEAR 1\nENDYEAR 20001\nTHRESHOLD 1 20001 0 1e20",
       " Error: the period 1 to 20001 has 20001 years (the limit is 20000)\n"},
      {"BEGYEAR -2147483648\nENDYEAR 2147483647\nTHRESHOLD 1 2 0 1e20",
       " Error: the period -2147483648 to 2147483647 has 2147483647 years (the limit is 20000)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    try {
      // The exception destroys the half-built Station together with its console, so only the
      // status can be checked here; the second loop repeats the steps with a console that
      // survives.
      Station st(c.spec, "Q 1900 10");
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status(), 1);
    }
  }
  // The console text of the stop, checked on its own station.
  for (const Case& c : cases) {
    std::ostringstream console;
    Computation ctx(&console);
    StationSpec spec;
    reset_station_spec(spec);
    std::istringstream s(c.spec);
    SpecCodes codes;
    read_spec_file(ctx, s, "site.spc", spec, {}, nullptr, &codes);
    finish_spec(ctx, "site.spc", codes, spec);
    ObservationSet obs;
    DataCounts counts;
    std::vector<InputNotice> notices;
    // An empty record list is enough, since these stops depend on the specification alone.
    EXPECT_THROW(build_observations(ctx, spec, {}, obs, counts, notices), RunStop);
    EXPECT_EQ(console.str(), c.console);
  }
}

TEST(Observations, WindowsLineEndingsAndTrailingBlanksReadTheSame) {
  const std::string spec = "BEGYEAR 1900\nENDYEAR 1902\nTHRESHOLD 1900 1902 0 1e20\n";
  Station plain(spec, "Q 1900 10\nQINT 1901 5 8\nQ 1902 30\n");
  // The added "\r\n" makes a specification line that holds nothing but a carriage return, and the
  // data lines end in blanks, a carriage return or both. None of this may change a value or write
  // to the console.
  Station dos(spec + "\r\n", "Q 1900 10\r\nQINT 1901 5 8   \r\nQ 1902 30 \r\n");
  ASSERT_EQ(plain.obs.n(), dos.obs.n());
  EXPECT_EQ(plain.obs.ql, dos.obs.ql);
  EXPECT_EQ(plain.obs.qu, dos.obs.qu);
  EXPECT_EQ(plain.obs.tl, dos.obs.tl);
  EXPECT_EQ(plain.obs.tu, dos.obs.tu);
  EXPECT_EQ(dos.console.str(), "");
}

}  // namespace
}  // namespace morvelan
