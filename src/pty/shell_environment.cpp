/*
 * Converts between NAME=VALUE lists and name-value pairs, and builds the shell's environment from
 * a base. shell_environment first sets the terminal variables and removes STY and SSH_TTY, then
 * applies the extra pairs last, so a caller's pair overrides any of them, TERM included. Each set
 * goes through set_env_entry with same_environment_name, which keeps the first entry's position
 * and drops later duplicates.
 */
#include "src/pty/shell_environment.hpp"

#include <algorithm>

#include "src/common/environment_names.hpp"
#include "src/common/version.hpp"

namespace quenlar {
namespace {

void set_entry(EnvPairs& env, std::string_view name, std::string_view value) {
  set_env_entry(env, name, std::string(value), same_environment_name);
}

void remove_entry(EnvPairs& env, std::string_view name) {
  // Every entry of that name goes, not just the first.
  std::erase_if(env, [&](const auto& entry) { return same_environment_name(entry.first, name); });
}

}  // namespace

EnvPairs parse_environ(const char* const* entries) {
  EnvPairs env;
  for (; entries != nullptr && *entries != nullptr; ++entries) {
    const std::string_view entry(*entries);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    // Splitting at the first "=" leaves later ones in the value: "A=b=c" gives name A and value
    // "b=c".
    env.emplace_back(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
  }
  return env;
}

std::vector<std::string> format_environ(const EnvPairs& env) {
  std::vector<std::string> entries;
  entries.reserve(env.size());
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

std::optional<std::string> env_value(const EnvPairs& env, std::string_view name) {
  return find_env_value(env, name, same_environment_name);
}

EnvPairs shell_environment(EnvPairs base, const EnvPairs& extra) {
  set_entry(base, "TERM", "xterm-256color");
  set_entry(base, "NCURSES_NO_UTF8_ACS", "1");
  remove_entry(base, "STY");
  set_entry(base, "COLORTERM", "truecolor");
  remove_entry(base, "SSH_TTY");
  set_entry(base, "TERM_PROGRAM", kProgramName);
  set_entry(base, "TERM_PROGRAM_VERSION", kVersion);
  for (const auto& [name, value] : extra) set_entry(base, name, value);
  return base;
}

}  // namespace quenlar
