#include "src/pty/shell_environment.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "src/common/version.hpp"

namespace quenlar {
namespace {

// Room for one password-database entry when the system gives no size.
constexpr std::size_t kPasswdBufferSize = 16384;

std::optional<std::string> login_shell() {
  long hinted = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hinted > 0 ? static_cast<std::size_t>(hinted) : kPasswdBufferSize);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_shell == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_shell);
}

void set_entry(EnvPairs& env, std::string_view name, std::string_view value) {
  auto same = [&](const auto& entry) { return entry.first == name; };
  auto first = std::find_if(env.begin(), env.end(), same);
  if (first == env.end()) {
    env.emplace_back(std::string(name), std::string(value));
    return;
  }
  first->second = std::string(value);
  env.erase(std::remove_if(std::next(first), env.end(), same), env.end());
}

void remove_entry(EnvPairs& env, std::string_view name) {
  std::erase_if(env, [&](const auto& entry) { return entry.first == name; });
}

// The search path execvp uses when PATH is unset.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

std::string absolute(std::string path) {
  if (path.starts_with('/')) return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string joined(cwd);
  if (!joined.ends_with('/')) joined += '/';
  return joined + path;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

EnvPairs parse_environ(const char* const* entries) {
  EnvPairs env;
  for (; entries != nullptr && *entries != nullptr; ++entries) {
    const std::string_view entry(*entries);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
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
  for (const auto& [key, value] : env) {
    if (key == name) return value;
  }
  return std::nullopt;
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

ShellCommand shell_command(const std::optional<std::vector<std::string>>& command,
                           const EnvPairs& env, const std::optional<std::string>& login_shell) {
  if (command && !command->empty()) return ShellCommand{command->front(), *command};
  std::string shell = "/bin/sh";
  if (auto from_env = env_value(env, "SHELL"); from_env && !from_env->empty()) {
    shell = std::move(*from_env);
  } else if (login_shell && !login_shell->empty()) {
    shell = *login_shell;
  }
  const auto slash = shell.find_last_of('/');
  std::string arg0 = "-" + (slash == std::string::npos ? shell : shell.substr(slash + 1));
  return ShellCommand{shell, {std::move(arg0)}};
}

Result<std::string> find_program(std::string_view name, const EnvPairs& env) {
  if (name.empty()) return fail(Error::from_errno(ENOENT));
  if (name.find('/') != std::string_view::npos) return absolute(std::string(name));
  const auto path_value = env_value(env, "PATH");
  const std::string_view path = path_value ? std::string_view(*path_value) : kDefaultSearchPath;
  int error = ENOENT;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    std::string dir(path.substr(start, end - start));
    if (dir.empty()) dir = ".";  // an empty entry is the current directory
    start = end + 1;
    std::string candidate = dir + "/" + std::string(name);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::access(candidate.c_str(), X_OK) != 0) {
      error = EACCES;
      continue;
    }
    return absolute(std::move(candidate));
  }
  return fail(Error::from_errno(error));
}

std::optional<std::string> start_directory(const EnvPairs& env) {
  auto home = env_value(env, "HOME");
  if (!home || home->empty() || !is_directory(*home)) return std::nullopt;
  return home;
}

ShellCommand command_to_start(const std::optional<std::vector<std::string>>& command,
                              const EnvPairs& env) {
  const bool default_shell = !command || command->empty();
  return shell_command(command, env, default_shell ? login_shell() : std::nullopt);
}

}  // namespace quenlar
