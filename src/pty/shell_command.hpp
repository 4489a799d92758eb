#pragma once
// What the shell is started as: its program and arguments, where that
// program is, and its start directory, all read from the shell's own
// environment. One implementation per platform, each with its system's
// rules: the default shell, the program's search and the start directory
// differ (POSIX: SHELL, PATH and HOME; Windows: ComSpec, PATH with PATHEXT
// and USERPROFILE).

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
// words, or the default shell. POSIX: SHELL, else the user's login shell
// from the password database, else /bin/sh, started as a login shell (see
// shell_command in posix_shell_command.hpp). Windows: ComSpec, else
// "cmd.exe", with no arguments.
ShellCommand command_to_start(const std::optional<std::vector<std::string>>& command,
                              const EnvPairs& env);

// The file to execute for `name`, made absolute against the current
// directory, so that it does not depend on the shell's start directory.
// POSIX: a name with "/" as given, otherwise the first executable regular
// file along PATH of `env` (the system's default path when PATH is unset).
// Windows: in each folder along PATH of `env` in turn (the system's
// folder and the Windows folder when PATH is unset), `name` with each
// extension of PATHEXT of `env` added in their order, then `name` as it
// is; the first that is a file. A name that has an extension gets none
// added, and a name with a folder is looked for there alone.
Result<std::string> find_program(std::string_view name, const EnvPairs& env);

// The shell's start directory, when it names one: HOME of the shell's
// environment on POSIX, USERPROFILE on Windows.
std::optional<std::string> start_directory(const EnvPairs& env);

}  // namespace quenlar
