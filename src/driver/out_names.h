// Output file names: the stem of an input name, exclusive creation with
// numbered names on collision, and the console prompt for a file name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "driver/out_file.h"
#include "support/context.h"

namespace morvelan {

// True when a file (not a directory) of this name exists. The name is taken
// without trailing blanks.
bool file_exists(std::string_view name);

// The stem of an output name: the name up to the first period or blank of
// its final path component (directories kept as written).
std::string output_stem(std::string_view input_name);

// Where output files go: a directory that replaces the input name's own
// (empty: next to the input), and a call made once before the first prompt
// (a parallel batch writes out the stations before it in time).
struct OutputPlace {
  std::string dir;
  std::function<void()> before_prompt;
};

// Builds the output name from `input_name` and the extension `ext` (".out",
// ".csv"), creates it as a new file attached to `out` and returns the name
// (trimmed). On collision it tries stem1..stem9, then asks on the console.
// Ends the run when a name exceeds 80 characters, a file cannot be
// created, or the console input ends at the prompt.
std::string makefn_out(Context& ctx, std::string_view input_name, std::string_view ext, OutFile& out,
                       const OutputPlace& place = {});

// Reads a file name from the console input by ff_path, skipping empty
// lines. End of input writes a message and ends the run (status 1).
std::string read_console_name(Context& ctx, std::size_t width);

}  // namespace morvelan
