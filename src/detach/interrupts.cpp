#include "src/detach/interrupts.hpp"

#include <pthread.h>

namespace quenlar {
namespace {

sigset_t interrupts() {
  sigset_t signals{};
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Its only work is to have run: the wait it interrupted then returns.
void end_the_wait(int /*signal_number*/) {}

}  // namespace

InterruptsBlocked::InterruptsBlocked() {
  const sigset_t signals = interrupts();
  pthread_sigmask(SIG_BLOCK, &signals, &before_);
}

InterruptsBlocked::~InterruptsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

InterruptsEndTheWait::InterruptsEndTheWait() {
  struct sigaction action {};
  action.sa_handler = end_the_wait;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &interrupt_before_);
  ::sigaction(SIGTERM, &action, &terminate_before_);
}

InterruptsEndTheWait::~InterruptsEndTheWait() {
  ::sigaction(SIGINT, &interrupt_before_, nullptr);
  ::sigaction(SIGTERM, &terminate_before_, nullptr);
}  // blocked_ puts the mask back after this body

}  // namespace quenlar
