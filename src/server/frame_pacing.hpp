#pragma once
// When the host terminal becomes the state sent to the client: at most one
// frame per 8 ms, a synchronized update held for at most 150 ms, no pacing
// frame while the client's backlog leaves no room (frame_room.hpp); and the
// echo number of the client's newest state published within 8 ms, inside a
// frame or alone.

#include <cstdint>
#include <optional>

#include "src/server/clock.hpp"
#include "src/server/frame_room.hpp"

namespace quenlar {

// Least spacing of frames made by pacing.
inline constexpr Micros kFrameInterval = millis(8);
// A synchronized update the shell leaves open is sent after this long.
inline constexpr Micros kSyncHoldLimit = millis(150);
// The client's newest state number reaches the host state within this.
inline constexpr Micros kEchoDelay = millis(8);

struct FramePacing {
  std::optional<Instant> hold_start;  // when the running synchronized-output hold began
  Micros hold_limit = kSyncHoldLimit;
};

// Whether a pacing frame is due. sync_output is the screen's mode 2026; a
// hold that reaches its limit switches it off.
bool frame_due(FramePacing& pacing, std::optional<Instant> last_frame, bool& sync_output,
               Instant now);

// The follow-up step of frame pacing: pending changes, room for another state,
// and frame_due.
bool pacing_frame_due(bool dirty, const Backlog& backlog, FramePacing& pacing,
                      std::optional<Instant> last_frame, bool& sync_output, Instant now);

// When the next pacing frame may be made, for the loop's wait: none without
// pending changes or room, or before the first frame when no hold runs.
std::optional<Instant> frame_deadline(bool dirty, const Backlog& backlog,
                                      const FramePacing& pacing, std::optional<Instant> last_frame);

enum class EchoAction : std::uint8_t {
  None,
  MakeFrame,    // a frame carries the new echo number
  PublishEcho,  // the current state again, with only its echo number raised
};

// The echo-deadline step. published_echo is the echo number of the
// transport's current state, terminal_echo the one the client input raised.
EchoAction echo_deadline_step(std::optional<Instant>& echo_deadline, std::uint64_t published_echo,
                              std::uint64_t terminal_echo, bool dirty,
                              const Backlog& backlog, FramePacing& pacing,
                              bool& sync_output, Instant now);

// After client input that made no frame at once.
inline void arm_echo_deadline(std::optional<Instant>& echo_deadline, Instant now) {
  if (!echo_deadline) echo_deadline = now + kEchoDelay;
}

}  // namespace quenlar
