/*
 * Reads the system's monotonic clock in whole microseconds and sleeps for a span given in
 * microseconds.
 */
#include "src/server/clock.hpp"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace quenlar {

Instant SteadyClock::now() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<Instant>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void SteadyClock::pause(Micros duration) {
  // The span is split into seconds and nanoseconds: 1500000 µs becomes 1 s and 500000000 ns.
  timespec left{static_cast<time_t>(duration / 1000000),
                static_cast<long>((duration % 1000000) * 1000)};
  // nanosleep stores the time still left in left, so a sleep cut short by a signal resumes for
  // only the remainder.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace quenlar
