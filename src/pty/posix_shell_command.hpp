#pragma once
// The POSIX choice of the default shell, apart from the password database.

#include <optional>
#include <string>
#include <vector>

#include "src/pty/shell_command.hpp"

namespace quenlar {

// The command to run: the given words, or the default shell (SHELL of the
// shell's environment, else `login_shell` from the password database, else
// /bin/sh) started as a login shell, with "-" and its base name as argv[0].
ShellCommand shell_command(const std::optional<std::vector<std::string>>& command,
                           const EnvPairs& env, const std::optional<std::string>& login_shell);

}  // namespace quenlar
