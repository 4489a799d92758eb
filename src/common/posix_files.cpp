// Files on POSIX: open(2), read(2) and stat(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "src/common/files.hpp"
#include "src/common/unique_fd.hpp"

namespace quenlar {

std::optional<std::string> read_whole_file(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from processes started later, and UniqueFd closes it on every
  // return below.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  std::string contents;
  std::array<char, 8192> buffer{};
  while (true) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      // A failure after earlier reads drops the partial contents too.
      return std::nullopt;
    }
    if (got == 0) return contents;
    contents.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

bool path_exists(const std::string& path) {
  struct stat info {};
  // Any stat failure, a permission error included, counts as absent.
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace quenlar
