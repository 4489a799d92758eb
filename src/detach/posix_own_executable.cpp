/*
 * Finds the running executable through the system's link to it, and chooses the path to start the
 * session process from: the resolved path while it still names the same file, otherwise the link
 * itself.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "src/detach/own_executable.hpp"
#include "src/detach/posix_own_executable.hpp"

namespace quenlar {
namespace {

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Either stat failing counts as a different file, so the link is then used.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

Result<std::string> resolve_link(std::string_view link) {
  std::string path(PATH_MAX, '\0');
  // readlink writes no terminator, so the returned length trims the PATH_MAX buffer to the path
  // alone.
  const ssize_t length = ::readlink(std::string(link).c_str(), path.data(), path.size());
  if (length < 0) return fail(Error::last_os_error());
  path.resize(static_cast<std::size_t>(length));
  return path;
}

std::string program_to_start(const std::string& resolved, std::string_view link) {
  const std::string own(link);
  return same_file(resolved, own) ? resolved : own;
}

Result<std::string> own_executable_path() { return resolve_link(kOwnExecutableLink); }

std::string session_program(const std::string& own_path) {
  return program_to_start(own_path, kOwnExecutableLink);
}

}  // namespace quenlar
