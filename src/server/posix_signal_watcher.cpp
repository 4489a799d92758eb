// The signal source on POSIX: a signalfd of SIGINT, SIGTERM and SIGUSR1.
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "src/server/signal_watcher.hpp"

namespace quenlar {

SignalWatcher SignalWatcher::open() {
  sigset_t watched{};
  sigemptyset(&watched);
  for (const int number : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&watched, number);
  // The signals are blocked so that they stay queued for the signalfd instead of taking their
  // default action.
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  ::signal(SIGHUP, SIG_IGN);
  // The descriptor is non-blocking, so take can drain it until read finds nothing left.
  return SignalWatcher(UniqueHandle(::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC)));
}

SignalNotices SignalWatcher::take() {
  SignalNotices notices;
  // An empty handle gives no notices.
  if (!handle_) return notices;
  signalfd_siginfo info{};
  for (;;) {
    const ssize_t got = ::read(handle_.get(), &info, sizeof(info));
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof(info))) break;
    // Only the first SIGINT is reported; later ones are read and dropped.
    if (info.ssi_signo == SIGINT && !ctrl_c_fired_) {
      ctrl_c_fired_ = true;
      notices.ctrl_c = true;
    } else if (info.ssi_signo == SIGTERM) {
      notices.terminate = true;
    } else if (info.ssi_signo == SIGUSR1) {
      notices.idle_end = true;
    }
  }
  return notices;
}

}  // namespace quenlar
