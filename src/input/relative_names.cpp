/*
 * Builds the hint for a relative name that was not found, down to a shell command ready to paste.
 * missing_name_note looks for the name beside the naming file, command_from_folder composes the
 * command when that succeeds, and shell_word quotes its words. The filesystem queries report
 * through an error_code, so that a failing one changes the wording of the note and does not throw
 * in the middle of another error.
 */
#include "input/relative_names.h"

#include <system_error>

namespace morvelan {

namespace fs = std::filesystem;

std::string shell_word(std::string_view word) {
  // An empty word counts as not plain and becomes '', since otherwise it would vanish from the
  // command.
  bool plain = !word.empty();
  for (char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '/' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@' || c == '%';
    plain = plain && ok;
  }
  if (plain) return std::string(word);
  std::string q = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

std::string command_from_folder(const fs::path& folder, std::string_view program, std::string_view file) {
  std::error_code ec;
  std::string prog(program);
  if (prog.find('/') != std::string::npos && prog.front() != '/') {
    // A relative path, as seen from the folder (an absolute one stays).
    const fs::path abs_prog = fs::absolute(prog, ec);
    const fs::path base = fs::absolute(folder.empty() ? fs::path(".") : folder, ec);
    // Lexically, as the user typed the names (symbolic links kept).
    const fs::path rel = ec ? fs::path() : abs_prog.lexically_normal().lexically_relative(base.lexically_normal());
    prog = ec || rel.empty() ? abs_prog.string() : rel.string();
    // A shell looks up a word without a slash in the PATH. From folder bin, bin/tool reduces to
    // "tool" and has to be written ./tool.
    if (prog.find('/') == std::string::npos) prog = "./" + prog;
  }
  const std::string run = shell_word(prog) + " " + shell_word(file);
  if (folder.empty() || folder == ".") return run;
  return "cd " + shell_word(folder.string()) + " && " + run;
}

std::string missing_name_note(std::string_view name, std::string_view naming_file, std::string_view what,
                              std::string_view program) {
  const fs::path p{std::string(name)};
  if (p.empty() || p.is_absolute()) return {};
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  std::string note = std::string(name) + " was looked for in the working directory " +
                     (ec ? std::string(".") : cwd.string()) + " (names in a " + std::string(what) +
                     " are relative to the working directory, not to the file)";
  const fs::path naming{std::string(naming_file)};
  const fs::path folder = naming.parent_path();
  const fs::path beside = folder / p;
  // An empty folder means that the naming file is in the working directory, where the name was
  // already looked for.
  if (!folder.empty() && fs::is_regular_file(beside, ec)) {
    note += "; a file of that name is next to the " + std::string(what) + ": " + beside.string();
    if (!program.empty())
      note += "; run it from that folder: " + command_from_folder(folder, program, naming.filename().string());
  }
  return note;
}

}  // namespace morvelan
