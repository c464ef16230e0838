// Names that a specification or command file gives (the I line, the lines
// of a command file) are relative to the working directory, not to the
// file that names them. For a name that is not found, the note that says
// where it was looked for and, when a file of that name sits next to the
// naming file, that file and how to run from its folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvelan {

// "NAME was looked for in the working directory CWD (names in a WHAT are
// relative to the working directory, not to the file)", followed, when
// `naming_file`'s folder holds a regular file NAME, by "; a file of that
// name is next to the WHAT: FOLDER/NAME" and, when `program` is given,
// "; run it from that folder: cd FOLDER && PROGRAM FILE". Empty for an
// absolute name (nothing was resolved against the working directory).
std::string missing_name_note(std::string_view name, std::string_view naming_file, std::string_view what,
                              std::string_view program = {});

// The shell command that runs `program` on `file` from `folder`:
// "cd FOLDER && PROGRAM FILE" (just "PROGRAM FILE" when the folder is the
// working directory). A program given with a relative folder
// ("build/morvelan") is written as seen from `folder`; an absolute path
// stays, and a bare name is left to the PATH. Words
// that the shell would split or expand are quoted.
std::string command_from_folder(const std::filesystem::path& folder, std::string_view program,
                                std::string_view file);

// `word` as one word of a POSIX shell command (single-quoted when needed).
std::string shell_word(std::string_view word);

}  // namespace morvelan
