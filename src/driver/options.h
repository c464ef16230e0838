// The command line of the program.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "morvelan/types.h"

namespace morvelan {

struct RunOptions {
  std::string input;            // specification or command file ("" asks on the console)
  bool help = false;
  std::string help_topic;       // "", "keywords", "data"
  bool version = false;
  bool strict = false;          // any warning ends the station as an error
  bool keep_going = false;      // a failed station does not end a batch
  std::string out_dir;          // where the outputs go ("" next to the specification file)
  std::string summary;          // tab-separated summary table ("" none)
  std::string html;             // the study page ("" none)
  int jobs = 0;                 // stations analysed at once (0: the cores available)
  // The files asked for beyond the report and the CSV file, by the names
  // of their writers (output/writers.h), in the order they are written:
  // the options in the order of the writers' list, an option's list of
  // formats as given ("json", "svg", "png").
  std::vector<std::string> formats;
  std::vector<double> aep;      // annual exceedance probabilities of requested rows
  std::optional<double> confidence;  // two-sided level of the requested rows' limits
  // The small-sample constants of every station of the run, in place of
  // its EMA_CONSTANTS line (unset: each station's own).
  std::optional<EmaConstants> ema_constants;
  // The stopping rule of every EMA iteration of the run, in place of each
  // station's EMA_CONVERGENCE line (unset: each station's own).
  std::optional<EmaConvergence> ema_convergence;
};

// Parses the command line. On a bad option writes a message naming it to
// `err` and returns nothing.
std::optional<RunOptions> parse_options(int argc, char** argv, std::ostream& err);

// The number of stations analysed at once for `opt.jobs`.
int effective_jobs(const RunOptions& opt);

}  // namespace morvelan
