#pragma once
// How long one pass of the session loop waits for an event: at most a second,
// and no longer than until the transport's next send, the next frame, the
// replay deadline, the echo deadline or the control deadline.

#include <cstdint>
#include <optional>

#include "src/server/clock.hpp"
#include "src/server/frame_pacing.hpp"

namespace quenlar {

// An idle session still wakes this often, so its time-outs are tested.
inline constexpr std::uint64_t kMaxWaitMs = 1000;

struct WaitInputs {
  Instant now = 0;
  Instant epoch = 0;                            // origin of the transport's milliseconds
  std::optional<std::uint64_t> next_send_time;  // transport milliseconds
  bool dirty = false;
  Backlog backlog;
  FramePacing pacing;
  std::optional<Instant> last_frame;
  std::optional<Instant> replay_deadline;
  std::optional<Instant> echo_deadline;
  std::optional<Instant> control_deadline;  // the control socket's and the client's presence
};

// The wait in milliseconds; each deadline counts from now in whole
// microseconds, rounded up to whole milliseconds.
std::uint64_t pass_wait_ms(const WaitInputs& in);

}  // namespace quenlar
