/*
 * Decides on each pass whether to make a frame, when the loop should wake for the next one, and
 * what the echo deadline calls for. The synchronized-output hold in pacing.hold_start is shared:
 * frame_due and echo_deadline_step can both start it, and ending it forces a frame at once.
 */
#include "src/server/frame_pacing.hpp"

namespace quenlar {

bool frame_due(FramePacing& pacing, std::optional<Instant> last_frame, bool& sync_output,
               Instant now) {
  if (sync_output) {
    if (!pacing.hold_start) pacing.hold_start = now;
    // For example, with a hold started at 0 ms and a 150 ms limit, a check at 100 ms returns
    // false, and one at 150 ms clears the mode and makes the frame.
    if (now - *pacing.hold_start < pacing.hold_limit) return false;
    sync_output = false;
    pacing.hold_start.reset();
    return true;
  }
  // The mode went off while a hold was running, so the held update is complete and goes out
  // without waiting out kFrameInterval.
  if (pacing.hold_start) {
    pacing.hold_start.reset();
    return true;
  }
  // With no frame yet, one is due at once. Otherwise, a last frame at 10 ms makes the next one due
  // from 18 ms.
  return !last_frame || now - *last_frame >= kFrameInterval;
}

bool pacing_frame_due(bool dirty, const Backlog& backlog, FramePacing& pacing,
                      std::optional<Instant> last_frame, bool& sync_output, Instant now) {
  return dirty && backlog.room_for_frame() &&
         frame_due(pacing, last_frame, sync_output, now);
}

std::optional<Instant> frame_deadline(bool dirty, const Backlog& backlog,
                                      const FramePacing& pacing,
                                      std::optional<Instant> last_frame) {
  if (!dirty || !backlog.room_for_frame()) return std::nullopt;
  if (pacing.hold_start) return saturating_add(*pacing.hold_start, pacing.hold_limit);
  if (last_frame) return *last_frame + kFrameInterval;
  return std::nullopt;
}

EchoAction echo_deadline_step(std::optional<Instant>& echo_deadline, std::uint64_t published_echo,
                              std::uint64_t terminal_echo, bool dirty,
                              const Backlog& backlog, FramePacing& pacing,
                              bool& sync_output, Instant now) {
  if (!echo_deadline) return EchoAction::None;
  // The published state already carries the client's number, so the deadline is dropped.
  if (published_echo >= terminal_echo) {
    echo_deadline.reset();
    return EchoAction::None;
  }
  if (now < *echo_deadline) return EchoAction::None;
  echo_deadline.reset();
  // With no changes or no room, only the echo number goes out, so pacing cannot hold it back.
  if (!dirty || !backlog.room_for_frame()) return EchoAction::PublishEcho;
  if (sync_output) {
    if (!pacing.hold_start) pacing.hold_start = now;
    // While the hold is under its limit, the echo goes out alone rather than cutting the update
    // short.
    if (now - *pacing.hold_start < pacing.hold_limit) return EchoAction::PublishEcho;
    sync_output = false;
  }
  pacing.hold_start.reset();
  return EchoAction::MakeFrame;
}

}  // namespace quenlar
