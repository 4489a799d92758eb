#pragma once
// The environment the shell is started with. Names compare as the system
// compares them (environment_names.hpp): exactly on POSIX.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a shell's environment starts from: the process environment.
EnvPairs base_environment();

}  // namespace quenlar
