/*
 * Chooses the folder that holds the control sockets and makes sure it is a real directory owned by
 * the user whose mode gives group and others nothing; it also forms a session's socket path from
 * that folder and a pid.
 */
#include "src/control/runtime_dir.hpp"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quenlar {
namespace {

// Group and others may do nothing at all in the folder.
constexpr mode_t kPrivateMode = 0700;

std::string octal_mode(mode_t mode) {
  char text[8];
  // The mask drops the file-type bits, so a directory of mode 040755 prints as "0755".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why the folder cannot hold the sockets, or nothing when it can.
std::optional<std::string> refusal(const struct stat& info, uid_t uid) {
  // The info comes from lstat, so a link is seen as itself and refused without judging its target.
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  if (info.st_uid != uid) {
    return "is owned by uid " + std::to_string(info.st_uid) + ", not by uid " + std::to_string(uid);
  }
  if ((info.st_mode & 077) != 0) {
    return "gives access to group or others (mode " + octal_mode(info.st_mode) +
           "; it must be 0700)";
  }
  return std::nullopt;
}

}  // namespace

std::string runtime_dir_path(const EnvReader& env, uid_t uid) {
  if (auto dir = env("QUENLAR_RUNTIME_DIR"); dir && !dir->empty()) return *dir;
  // A relative XDG_RUNTIME_DIR is ignored; "/run/user/1000" and "/run/user/1000/" both give
  // "/run/user/1000/quenlar".
  if (auto xdg = env("XDG_RUNTIME_DIR"); xdg && xdg->starts_with('/')) {
    return *xdg + (xdg->ends_with('/') ? "quenlar" : "/quenlar");
  }
  return "/tmp/quenlar-" + std::to_string(uid);
}

Result<void> prepare_runtime_dir(const std::string& path, uid_t uid) {
  const std::string context = "runtime folder " + path;
  // An existing folder is kept as it is: its mode is checked below rather than changed, so a wider
  // one is refused.
  if (::mkdir(path.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
    return fail(Error::last_os_error().context(context));
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return fail(Error::last_os_error().context(context));
  if (auto why = refusal(info, uid)) return fail(Error(*why).context(context));
  return {};
}

Result<std::string> user_runtime_dir() {
  const uid_t uid = ::getuid();
  std::string path = runtime_dir_path(read_process_env, uid);
  if (auto prepared = prepare_runtime_dir(path, uid); !prepared) return fail(prepared.error());
  return path;
}

Result<std::string> control_socket_path(const std::string& folder, pid_t pid) {
  std::string path = folder + (folder.ends_with('/') ? "" : "/") + std::to_string(pid);
  // A byte must be left for the terminating NUL, so a path of sizeof(sun_path) bytes or more is
  // refused.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    return fail(Error("the path is too long for a socket").context("control socket " + path));
  }
  return path;
}

}  // namespace quenlar
