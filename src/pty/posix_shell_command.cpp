// The shell's command, program and start directory on POSIX.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "src/pty/posix_shell_command.hpp"
#include "src/pty/shell_environment.hpp"

namespace quenlar {
namespace {

// Room for one password-database entry when the system gives no size.
constexpr std::size_t kPasswdBufferSize = 16384;

// Reads the calling user's shell from the password database; nullopt when the lookup fails, finds
// no entry or gives no shell.
std::optional<std::string> login_shell() {
  long hinted = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // A hint of zero or below, such as -1 for no fixed limit, falls back to the fixed buffer size.
  std::vector<char> buffer(hinted > 0 ? static_cast<std::size_t>(hinted) : kPasswdBufferSize);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_shell == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_shell);
}

// The search path execvp uses when PATH is unset.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

// Prefixes the current directory to a relative path, e.g. bin/zsh in /srv gives /srv/bin/zsh. When
// getcwd fails, the path comes back unchanged.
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

// A given command runs as it stands, argv[0] included. Otherwise the shell is SHELL, then the
// login shell, then /bin/sh, and argv[0] is a dash before its base name, e.g. /usr/bin/zsh gives
// -zsh.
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

// A name with a slash skips the search. Otherwise each PATH entry, or the default list, is tried
// in order for a regular executable file, which comes back absolute. The error is EACCES when a
// regular file was found but not executable, else ENOENT.
Result<std::string> find_program(std::string_view name, const EnvPairs& env) {
  if (name.empty()) return fail(Error::from_errno(ENOENT));
  if (name.find('/') != std::string_view::npos) return absolute(std::string(name));
  const auto path_value = env_value(env, "PATH");
  const std::string_view path = path_value ? std::string_view(*path_value) : kDefaultSearchPath;
  int error = ENOENT;
  std::size_t start = 0;
  // Using <= lets a trailing colon give a last empty entry, e.g. "/bin:" tries /bin and then the
  // current directory.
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
  // The password database is read only when no command was given, the only case in which its shell
  // can be used.
  const bool default_shell = !command || command->empty();
  return shell_command(command, env, default_shell ? login_shell() : std::nullopt);
}

}  // namespace quenlar
