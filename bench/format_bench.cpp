// Cost of the text report and the CSV file alone: one station of 100 and
// one of 10,000 systematic peaks (no screening) is analysed once, then
// formatted many times into a reused string stream. Prints the time per
// formatting and per row. A report row is a line of its two per-peak
// tables (the data as the fit saw them, and the sorted observations);
// both hold every peak of these stations, so a report has 2n rows. A CSV
// row is a line of its sorted observations (n rows). The fixed lines
// around the tables (header, summary, moments, the 15 frequency rows) are
// included in the time, so the figure per row is an upper bound.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "morvelan/morvelan.h"

using namespace morvelan;

namespace {

// n peaks of a log-normal sample (mean 3.3, sd 0.3 in log10), to ten digits.
Station station(int n) {
  std::mt19937 gen(20240601u + static_cast<unsigned>(n));
  std::normal_distribution<double> z(3.3, 0.3);
  std::vector<DataRecord> records;
  const int first = 1001;
  for (int i = 0; i < n; ++i) {
    char b[40];
    std::snprintf(b, sizeof b, "%.10g", std::pow(10.0, z(gen)));
    const double q = std::strtod(b, nullptr);
    records.push_back({first + i, q, q});
  }
  const std::string spec = "STATION  format bench " + std::to_string(n) + "\nBEGYEAR " + std::to_string(first) +
                           "\nENDYEAR " + std::to_string(first + n - 1) + "\nTHRESHOLD " +
                           std::to_string(first) + " " + std::to_string(first + n - 1) + " 0 1e99" +
                           "\nGENSKEW -0.1\nSKEWSD 0.55\nSKEWOPT WEIGHTED\nLOMETHOD NONE\n";
  return station_from_text(spec, std::move(records), "format" + std::to_string(n) + ".spc");
}

// Best of five rounds of `reps` formattings, in seconds per formatting;
// `bytes` gets the size of one output.
template <class F>
double seconds_per_call(F write, int reps, std::size_t& bytes) {
  std::ostringstream out;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < reps; ++k) {
      out.str(std::string());
      write(out);
    }
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count() / reps);
  }
  bytes = out.str().size();
  return best;
}

}  // namespace

int main() {
  for (const int n : {100, 10000}) {
    std::ostringstream console;
    const StationResult r = analyse_station(station(n), &console);
    const int reps = n >= 10000 ? 20 : 2000;
    std::size_t report_bytes = 0, csv_bytes = 0;
    const double t_report = seconds_per_call([&](std::ostream& o) { write_report(r, o); }, reps, report_bytes);
    const double t_csv = seconds_per_call([&](std::ostream& o) { write_csv(r, o); }, reps, csv_bytes);
    const double report_rows = 2.0 * static_cast<double>(r.sorted.size());
    const double csv_rows = static_cast<double>(r.sorted.size());
    std::printf("report, %d peaks (%.0f rows, %zu bytes): %.3f ms, %.2f us per row\n", n, report_rows,
                report_bytes, t_report * 1e3, t_report * 1e6 / report_rows);
    std::printf("csv, %d peaks (%.0f rows, %zu bytes): %.3f ms, %.2f us per row\n", n, csv_rows, csv_bytes,
                t_csv * 1e3, t_csv * 1e6 / csv_rows);
  }
}
