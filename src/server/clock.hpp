#pragma once
// Time as the session loop sees it: instants in whole microseconds on a
// monotonic clock, and the transport's milliseconds counted from the loop's
// start. The loop reads time only through a Clock, so tests drive a fake one.

#include <cstdint>

namespace quenlar {

// Microseconds on a monotonic clock from an arbitrary origin.
using Instant = std::uint64_t;
// A span of time in microseconds.
using Micros = std::uint64_t;

constexpr Micros millis(std::uint64_t ms) { return ms * 1000; }
constexpr Micros seconds(std::uint64_t s) { return s * 1000 * 1000; }

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() = 0;
  // Suspends the caller for the duration (the pauses between acknowledgements).
  virtual void pause(Micros duration) = 0;
};

// The system's monotonic clock.
class SteadyClock final : public Clock {
 public:
  Instant now() override;
  void pause(Micros duration) override;
};

// Transport milliseconds: whole milliseconds from epoch to now, 0 when the
// clock reads earlier than the epoch.
constexpr std::uint64_t elapsed_ms(Instant epoch, Instant now) {
  return now < epoch ? 0 : (now - epoch) / 1000;
}

// Whole milliseconds from now until the deadline, rounded up; 0 once it has
// passed.
constexpr std::uint64_t ms_until(Instant now, Instant deadline) {
  if (deadline <= now) return 0;
  const Micros left = deadline - now;
  return left / 1000 + (left % 1000 != 0 ? 1 : 0);
}

// a + b, held at the largest instant instead of wrapping around.
constexpr Instant saturating_add(Instant a, Micros b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace quenlar
