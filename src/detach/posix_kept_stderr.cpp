// -v's kept standard error on POSIX: descriptor kKeptStderrFd.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "src/detach/kept_stderr.hpp"
#include "src/detach/posix_kept_stderr.hpp"

namespace quenlar {

std::optional<UniqueHandle> claim_kept_stderr() {
  // F_GETFD fails when descriptor 3 is not open, which is how a session process started without -v
  // finds that nothing came along.
  const int flags = ::fcntl(kKeptStderrFd, F_GETFD);
  if (flags < 0) return std::nullopt;
  ::fcntl(kKeptStderrFd, F_SETFD, flags | FD_CLOEXEC);
  return UniqueFd(kKeptStderrFd);
}

UniqueFd nonblocking_writer(UniqueFd fd) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    return fd;
  }
  // Opening the /proc link creates a new open file description, so O_NONBLOCK here leaves the one
  // shared with the shell in blocking mode.
  const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  UniqueFd reopened(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!reopened) return fd;
  return reopened;
}

}  // namespace quenlar
