// The command printed for running from another folder: the program as seen
// from that folder, shell words quoted.
#include "input/relative_names.h"

#include <gtest/gtest.h>

namespace morvelan {
namespace {

TEST(RelativeNames, CommandFromFolder) {
  // The program path gets one ../ for each level of the folder, and stays as it is when absolute
  // or without a slash. A program inside the folder becomes ./morvelan, because a bare name would
  // be searched in PATH. For "." and "" there is no cd.
  const struct {
    const char* folder;
    const char* program;
    const char* file;
    const char* command;
  } cases[] = {
      {"out", "morvelan", "SITES.cmd", "cd out && morvelan SITES.cmd"},
      {"stations", "build/morvelan", "SITES.cmd", "cd stations && ../build/morvelan SITES.cmd"},
      {"a/b", "./morvelan", "x.spc", "cd a/b && ../../morvelan x.spc"},
      {"out", "/opt/bin/morvelan", "SITES1.cmd", "cd out && /opt/bin/morvelan SITES1.cmd"},
      {".", "build/morvelan", "SITES.cmd", "build/morvelan SITES.cmd"},
      {"", "morvelan", "SITES.cmd", "morvelan SITES.cmd"},
      {"my out", "morvelan", "it's.spc", "cd 'my out' && morvelan 'it'\\''s.spc'"},
      {"out", "out/morvelan", "s.spc", "cd out && ./morvelan s.spc"},
  };
  for (const auto& c : cases) EXPECT_EQ(command_from_folder(c.folder, c.program, c.file), c.command) << c.command;
}

// An empty word needs its quotes or the shell would drop the argument; single quotes also keep
// $HOME from being expanded.
TEST(RelativeNames, ShellWords) {
  EXPECT_EQ(shell_word("a/b-c_d.e"), "a/b-c_d.e");
  EXPECT_EQ(shell_word(""), "''");
  EXPECT_EQ(shell_word("$HOME"), "'$HOME'");
  EXPECT_EQ(shell_word("a b"), "'a b'");
}

}  // namespace
}  // namespace morvelan
