#pragma once
// SIGINT and SIGTERM in the launching process while it writes the relayed
// announcement. That write may wait for ever on a full pipe nobody reads, and
// by then the session process runs: their default action would end the
// launching process and leave the session running where nobody can reach it.
// Caught instead, they only end the wait, and the relay stops the session
// process itself.

#include <signal.h>

namespace quenlar {

// While alive: SIGINT and SIGTERM blocked on the calling thread. A thread it
// starts meanwhile keeps them blocked for its whole life, so a signal that a
// waiting write lets through reaches the thread that waits and no other.
class InterruptsBlocked {
 public:
  InterruptsBlocked();
  ~InterruptsBlocked();
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

 private:
  sigset_t before_{};
};

// While alive: SIGINT and SIGTERM blocked on the calling thread and caught by
// a handler that does nothing, so write_all_interruptibly ends as Interrupted
// when one comes. Blocked before they are caught, so none is lost in between;
// on leaving, their actions come back first and then the mask, so one that
// came after the write meets the action it had before.
class InterruptsEndTheWait {
 public:
  InterruptsEndTheWait();
  ~InterruptsEndTheWait();
  InterruptsEndTheWait(const InterruptsEndTheWait&) = delete;
  InterruptsEndTheWait& operator=(const InterruptsEndTheWait&) = delete;

 private:
  InterruptsBlocked blocked_;
  struct sigaction interrupt_before_ {};
  struct sigaction terminate_before_ {};
};

}  // namespace quenlar
