// Output file names: the stem of an input name, the temporaries of a
// station's files, their publication under one number (with the console
// prompt when every number is taken), and the prompt for a file name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/publish.h"

namespace morvelan {

// True when a file (not a directory) of this name exists. The name is taken
// without trailing blanks.
bool file_exists(std::string_view name);

// The stem of an output name: the name up to the first period or blank of
// its final path component (directories kept as written).
std::string output_stem(std::string_view input_name);

// The stem of a station's outputs: output_stem of the input name, in
// `out_dir` instead of the input's own folder when out_dir is not empty.
std::string output_stem_in(std::string_view input_name, const std::string& out_dir);

// Highest number of a station's set of files (stem1 ... stem9).
inline constexpr int kMaxOutputNumber = 9;

// Creates the temporary of the output stem + `ext` (".out", ".csv"; the
// extension counts up to its first blank) in its folder. Ends the run when
// the name is longer than 80 characters ("Output file name longer than 80
// characters: NAME") or the folder takes no file ("Cannot create output
// file: NAME").
void create_output(Computation& ctx, const std::string& stem, std::string_view ext, PendingFile& file);

// One output of a station: its finished temporary, its extension and what
// it is in messages ("report file", "CSV file").
struct StationOutput {
  PendingFile* file;
  std::string extension;
  std::string what;
};

// Checks and publishes a station's files under one number: stem + k +
// extension for the first k in 0..9 at which none of the names exists
// (claimed by an exclusive link, so that processes sharing the folder never
// interleave). A file whose writing failed ends the run first with
// " Error writing <what> <name>: <reason>", and nothing is published. When
// every number is taken, each file's name is asked for on the console
// ("File already exists:  " with stem9's name, "Need valid name for output
// file", "Enter OUTPUT filename (a80)"; `before_prompt` is called first);
// a typed name that exists or cannot be created is asked for again.
// Returns the names, in the order of `files`.
std::vector<std::string> publish_outputs(Context& ctx, const std::string& stem, const std::vector<StationOutput>& files,
                                         const std::function<void()>& before_prompt = {});

// Reads a file name from the console input by ff_path, skipping empty
// lines. End of input writes a message and ends the run (status 1).
std::string read_console_name(Context& ctx, std::size_t width);

}  // namespace morvelan
