// The signals of a run on POSIX.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "src/main/start_signals.hpp"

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

}  // namespace

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

void end_start_up_on_signals() {
  block({SIGUSR1});
  ::signal(SIGHUP, SIG_IGN);
  for (const int signal_number : {SIGINT, SIGTERM}) set_action(signal_number, end_start_up);
}

void hold_session_signals() {
  // Blocked before the action changes, so none meets the default action.
  block({SIGINT, SIGTERM, SIGUSR1});
  ::signal(SIGHUP, SIG_IGN);
  for (const int signal_number : {SIGINT, SIGTERM}) set_action(signal_number, SIG_DFL);
}

}  // namespace quenlar
