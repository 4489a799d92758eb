/*
 * Both public writes share one loop and differ only in whether a closed descriptor (EBADF) ends it
 * as done or as an error.
 */
#include "src/common/fd_io.hpp"

#include <unistd.h>

#include <cerrno>

namespace quenlar {
namespace {

enum class ClosedIs { Written, Error };

Result<void> write_every_byte(int fd, std::string_view bytes, ClosedIs closed) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF && closed == ClosedIs::Written) return {};
      return fail(Error::last_os_error());
    }
    // A partial write drops what went out and the loop sends the rest, so 10 bytes written of 25
    // leave 15.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Result<void> write_all(int fd, std::string_view bytes) {
  return write_every_byte(fd, bytes, ClosedIs::Written);
}

Result<void> write_all_strict(int fd, std::string_view bytes) {
  return write_every_byte(fd, bytes, ClosedIs::Error);
}

}  // namespace quenlar
