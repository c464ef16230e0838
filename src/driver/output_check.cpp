/*
 * Turns a write error recorded in an OutFile into a console message, the removal of the incomplete
 * file and a RunStop. The errors are collected by the stream buffer, so callers need not test each
 * write.
 */
#include "driver/output_check.h"

#include <string>

#include "support/console.h"

namespace morvelan {

namespace {

// Writes the failure message of `file`, removes the file when this run
// created it, and returns the message.
std::string report_failure(Context& ctx, OutFile& file, std::string_view what) {
  const std::string text =
      console_text({ci("Error writing "), ci(what), ci(" "), ci(file.name()), ci(": "), ci(file.error_text())});
  file.remove_created();
  ctx.out << text << '\n';
  return text;
}

}  // namespace

void stop_if_output_failed(Context& ctx, OutFile& file, std::string_view what) {
  if (!file.failed()) return;
  throw RunStop(report_failure(ctx, file, what), 1);
}

// Closing comes first because buffered text may fail only when flushed. A file that was never
// opened has no error and passes.
void finish_output(Context& ctx, OutFile& file, std::string_view what) {
  if (file.is_open()) file.close();
  stop_if_output_failed(ctx, file, what);
}

void finish_station_outputs(Context& ctx, OutFile& report, OutFile* csv) {
  if (csv != nullptr && csv->is_open()) csv->flush();
  report.close();
  // Both files are reported and removed before the throw; the stop carries the report's message if
  // both failed.
  std::string first;
  if (report.failed()) first = report_failure(ctx, report, "report file");
  if (csv != nullptr && csv->failed()) {
    const std::string text = report_failure(ctx, *csv, "CSV file");
    if (first.empty()) first = text;
  }
  if (!first.empty()) throw RunStop(first, 1);
}

}  // namespace morvelan
