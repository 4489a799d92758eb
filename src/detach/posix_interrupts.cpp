// The launching process's interrupts on POSIX: SIGINT and SIGTERM.
#include <pthread.h>
#include <signal.h>

#include "src/detach/interrupts.hpp"
#include "src/detach/plain_thread.hpp"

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

// While alive: SIGINT and SIGTERM blocked on the calling thread. A thread it
// starts meanwhile keeps them blocked for its whole life.
class InterruptsBlocked {
 public:
  InterruptsBlocked() {
    const sigset_t signals = interrupts();
    pthread_sigmask(SIG_BLOCK, &signals, &before_);
  }
  ~InterruptsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

 private:
  sigset_t before_{};
};

// While alive: SIGINT and SIGTERM blocked on the calling thread and caught by
// a handler that does nothing. Blocked before they are caught, so none is
// lost in between; on leaving, their actions come back first and then the
// mask.
class InterruptsEndTheWait {
 public:
  InterruptsEndTheWait() {
    struct sigaction action {};
    action.sa_handler = end_the_wait;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &interrupt_before_);
    ::sigaction(SIGTERM, &action, &terminate_before_);
  }
  ~InterruptsEndTheWait() {
    ::sigaction(SIGINT, &interrupt_before_, nullptr);
    ::sigaction(SIGTERM, &terminate_before_, nullptr);
  }  // blocked_ puts the mask back after this body
  InterruptsEndTheWait(const InterruptsEndTheWait&) = delete;
  InterruptsEndTheWait& operator=(const InterruptsEndTheWait&) = delete;

 private:
  InterruptsBlocked blocked_;
  struct sigaction interrupt_before_ {};
  struct sigaction terminate_before_ {};
};

}  // namespace

bool start_detached_thread(std::move_only_function<void()> body) {
  const InterruptsBlocked for_the_thread;
  return start_plain_thread(std::move(body));
}

Result<WaitedWrite> write_ending_on_interrupt(NativeHandle handle, std::string_view line) {
  const InterruptsEndTheWait interrupts;
  return write_all_interruptibly(handle, line);
}

}  // namespace quenlar
