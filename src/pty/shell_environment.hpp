#pragma once
// What the shell is started with: its environment, its program and
// arguments, and its start directory. Names are exact and case-sensitive, as
// POSIX environments are.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/error.hpp"
#include "src/pty/pty.hpp"

namespace quenlar {

// The entries of a "NAME=VALUE" list such as `environ`, in order; entries
// without "=" are left out.
EnvPairs parse_environ(const char* const* entries);
std::vector<std::string> format_environ(const EnvPairs& env);

// The value of the first entry named `name`.
std::optional<std::string> env_value(const EnvPairs& env, std::string_view name);

// The base environment changed for a terminal session: TERM,
// NCURSES_NO_UTF8_ACS, COLORTERM and the TERM_PROGRAM pair set, STY and
// SSH_TTY removed, then each extra pair set in order. A setting replaces the
// value of an entry already there and removes its duplicates.
EnvPairs shell_environment(EnvPairs base, const EnvPairs& extra);

struct ShellCommand {
  std::string program;            // the name to look up along PATH, or a path
  std::vector<std::string> argv;  // argv[0] included
};

// The command to run: the given words, or the default shell (SHELL of the
// shell's environment, else `login_shell` from the password database, else
// /bin/sh) started as a login shell, with "-" and its base name as argv[0].
ShellCommand shell_command(const std::optional<std::vector<std::string>>& command,
                           const EnvPairs& env, const std::optional<std::string>& login_shell);

// The command a session starts in the shell's environment `env`: the given
// words, or the default shell with the user's login shell from the password
// database.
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
