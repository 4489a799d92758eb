// Writes and reads on POSIX descriptors.
#include "src/common/handle_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace quenlar {
namespace {

// The writes themselves, with the signal mask as write_all_interruptibly sets it.
Result<WaitedWrite> write_waiting(int fd, std::string_view bytes, const sigset_t& while_waiting) {
  // Open only for reading, it never becomes writable: fail as the write would.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return fail(Error::last_os_error());
  if ((flags & O_ACCMODE) == O_RDONLY) return fail(Error::from_errno(EBADF));
  while (!bytes.empty()) {
    pollfd entry{fd, POLLOUT, 0};
    if (::ppoll(&entry, 1, nullptr, &while_waiting) < 0) {
      // Only a handler that ran while the wait let its signal through
      // interrupts ppoll; a stop and continue restarts it.
      if (errno == EINTR) return WaitedWrite::Interrupted;
      return fail(Error::last_os_error());
    }
    // Ready, or in error (a reader that has gone): the write tells which.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return fail(Error::last_os_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return WaitedWrite::Written;
}

}  // namespace

Result<void> write_all(NativeHandle fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) return {};
      return fail(Error::last_os_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<WaitedWrite> write_all_interruptibly(NativeHandle fd, std::string_view bytes) {
  sigset_t interrupts{};
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigset_t before{};
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  sigset_t while_waiting{};
  pthread_sigmask(SIG_BLOCK, nullptr, &while_waiting);
  sigdelset(&while_waiting, SIGINT);
  sigdelset(&while_waiting, SIGTERM);
  auto written = write_waiting(fd, bytes, while_waiting);
  if (!written || *written == WaitedWrite::Interrupted) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  return written;
}

Result<std::size_t> read_some(NativeHandle fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(Error::last_os_error());
  }
}

}  // namespace quenlar
