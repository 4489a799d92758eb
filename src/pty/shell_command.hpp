#pragma once
// What the shell is started as: its program and arguments, where that
// program is, and its start directory, all read from the shell's own
// environment. One implementation per platform; the rules written here are
// POSIX's (a Windows one takes ComSpec, PATH with PATHEXT and USERPROFILE
// in their places).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/error.hpp"
#include "src/pty/pty.hpp"

namespace quenlar {

struct ShellCommand {
  std::string program;            // the name to look up, or a path
  std::vector<std::string> argv;  // argv[0] included
};

// The command a session starts in the shell's environment `env`: the given
// words, or the default shell with the user's login shell from the password
// database (see shell_command in posix_shell_command.hpp).
ShellCommand command_to_start(const std::optional<std::vector<std::string>>& command,
                              const EnvPairs& env);

// The file to execute for `name`: a name with "/" as given, otherwise the
// first executable regular file along PATH of `env` (the system's default
// path when PATH is unset). A relative result is made absolute against the
// current directory, so it does not depend on the shell's start directory.
Result<std::string> find_program(std::string_view name, const EnvPairs& env);

// HOME of the shell's environment when it names a directory.
std::optional<std::string> start_directory(const EnvPairs& env);

}  // namespace quenlar
