#include "src/main/announcement.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace quenlar {
namespace {

// Only an async-signal-safe call: the process may be anywhere in the start-up.
void end_start_up(int /*signal_number*/) { ::_exit(kStartUpSignalStatus); }

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void block(std::initializer_list<int> signal_numbers) {
  sigset_t held{};
  sigemptyset(&held);
  for (const int signal_number : signal_numbers) sigaddset(&held, signal_number);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

// The writes themselves, with the signals as write_announcement sets them.
Result<void> write_waiting_interruptibly(int fd, std::string_view line,
                                         const sigset_t& while_waiting) {
  // Open only for reading, it never becomes writable: fail as the write would.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return fail(Error::last_os_error());
  if ((flags & O_ACCMODE) == O_RDONLY) return fail(Error::from_errno(EBADF));
  while (!line.empty()) {
    pollfd entry{fd, POLLOUT, 0};
    if (::ppoll(&entry, 1, nullptr, &while_waiting) < 0) {
      if (errno == EINTR) continue;
      return fail(Error::last_os_error());
    }
    // Ready, or in error (a reader that has gone): the write tells which.
    const ssize_t written = ::write(fd, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return fail(Error::last_os_error());
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

void end_start_up_on_signals() {
  block({SIGUSR1});
  ::signal(SIGHUP, SIG_IGN);
  for (const int signal_number : {SIGINT, SIGTERM}) set_action(signal_number, end_start_up);
}

Result<void> write_announcement(int fd, std::string_view line) {
  sigset_t before{};
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  block({SIGINT, SIGTERM, SIGUSR1});
  sigset_t while_waiting{};
  pthread_sigmask(SIG_BLOCK, nullptr, &while_waiting);
  sigdelset(&while_waiting, SIGINT);
  sigdelset(&while_waiting, SIGTERM);
  auto written = write_waiting_interruptibly(fd, line, while_waiting);
  // The run ends with a report; SIGINT and SIGTERM end it at once again.
  if (!written) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return written;
}

void hold_session_signals() {
  // Blocked before the action changes, so none meets the default action.
  block({SIGINT, SIGTERM, SIGUSR1});
  ::signal(SIGHUP, SIG_IGN);
  for (const int signal_number : {SIGINT, SIGTERM}) set_action(signal_number, SIG_DFL);
}

}  // namespace quenlar
