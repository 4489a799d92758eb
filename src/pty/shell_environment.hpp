#pragma once
// The environment the shell is started with. Names compare as the system
// compares them (environment_names.hpp): exactly on POSIX.

#include <algorithm>
#include <iterator>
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

// The value of the first entry whose name is `name` by `same` (a name
// comparison such as same_environment_name).
template <class Same>
std::optional<std::string> find_env_value(const EnvPairs& env, std::string_view name, Same same) {
  for (const auto& [key, value] : env) {
    if (same(key, name)) return value;
  }
  return std::nullopt;
}

// Sets `name` to `value`, names compared by `same`: the first entry of that
// name takes the value in place and its later copies go; a new name goes at
// the end.
template <class Same>
void set_env_entry(EnvPairs& env, std::string_view name, std::string value, Same same) {
  const auto named = [&](const auto& entry) { return same(entry.first, name); };
  const auto first = std::find_if(env.begin(), env.end(), named);
  if (first == env.end()) {
    env.emplace_back(std::string(name), std::move(value));
    return;
  }
  first->second = std::move(value);
  env.erase(std::remove_if(std::next(first), env.end(), named), env.end());
}

// The value of the first entry named `name`, as the system compares names.
std::optional<std::string> env_value(const EnvPairs& env, std::string_view name);

// The base environment changed for a terminal session: TERM,
// NCURSES_NO_UTF8_ACS, COLORTERM and the TERM_PROGRAM pair set, STY and
// SSH_TTY removed, then each extra pair set in order. A setting replaces the
// value of an entry already there and removes its duplicates.
EnvPairs shell_environment(EnvPairs base, const EnvPairs& extra);

// What a shell's environment starts from: the process environment.
EnvPairs base_environment();

}  // namespace quenlar
