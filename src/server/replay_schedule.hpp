#pragma once
// Scheduling the scrollback replay for a client that attaches or comes back:
// it waits up to 2 s for the client's window size, then the terminal's
// snapshots carry the replay until the client acknowledges one of them.
//
// The terminal is reached through a small view (ReplayTarget), so the
// decisions here stand on their own.

#include <concepts>
#include <cstdint>
#include <optional>

#include "src/server/clock.hpp"

namespace quenlar {

// Longest wait for the client's window size before a replay is sent anyway.
inline constexpr Micros kReplayWait = seconds(2);

// The terminal's side of a replay.
template <class T>
concept ReplayTarget = requires(T& target, const T& view) {
  { view.replay_enabled() } -> std::same_as<bool>;  // rows kept and rows replayed both non-zero
  { view.has_history() } -> std::same_as<bool>;     // the screen's history holds a row
  target.set_replay_pending();                      // waiting for the client's size
  target.request_replay();  // snapshots carry the replay; its generation rises
  target.cancel_replay();   // no replay; the cached replay bytes are dropped
};

struct ReplaySchedule {
  std::optional<Instant> deadline;          // until when a pending replay waits for a size
  std::optional<std::uint64_t> pending_ack;  // newest sent number when a replay was requested
  Micros wait = kReplayWait;
};

// Requests the replay when the screen has history (true: a frame should
// follow at once); otherwise the replay is dropped.
template <ReplayTarget T>
bool request_scrollback_replay(ReplaySchedule& schedule, T& target, std::uint64_t newest_sent) {
  schedule.deadline.reset();
  if (!target.has_history()) {
    target.cancel_replay();
    return false;
  }
  if (target.replay_enabled()) target.request_replay();
  schedule.pending_ack = newest_sent;
  return true;
}

// The replay scheduling of the client-input step, run only while scrollback
// is active. started: this datagram started the shell; has_sized_resize: it
// held a window size; resync: the client started over. A client that comes
// without its size waits for it; one whose size is known gets the replay at
// once, so a resync that carries its size gets one full redraw, not a second
// one 2 s later. True when the replay asks for a frame at once (a started
// shell and a resync make one anyway).
template <ReplayTarget T>
bool schedule_replay(ReplaySchedule& schedule, T& target, bool started, bool has_sized_resize,
                     bool resync, std::uint64_t newest_sent, Instant now) {
  if ((resync || started) && !has_sized_resize) {
    if (target.replay_enabled()) target.set_replay_pending();
    schedule.deadline = saturating_add(now, schedule.wait);
    schedule.pending_ack.reset();
    return false;
  }
  if (started) {
    if (target.replay_enabled()) target.request_replay();
    schedule.pending_ack = newest_sent;
    return false;
  }
  // A resync with its size, or the size that a pending replay waited for.
  if (has_sized_resize && (resync || schedule.deadline)) {
    return request_scrollback_replay(schedule, target, newest_sent);
  }
  return false;
}

// The follow-up step: a pending replay whose wait ran out is requested
// without a size. True when a frame is to be made.
template <ReplayTarget T>
bool replay_deadline_step(ReplaySchedule& schedule, T& target, std::uint64_t newest_sent,
                          Instant now) {
  if (!schedule.deadline || now < *schedule.deadline) return false;
  return request_scrollback_replay(schedule, target, newest_sent);
}

// After each receipt: once the client acknowledges a state made after the
// request, the replay is over.
template <ReplayTarget T>
void end_acknowledged_replay(ReplaySchedule& schedule, T& target, std::uint64_t assumed_num) {
  if (schedule.pending_ack && assumed_num > *schedule.pending_ack) {
    schedule.pending_ack.reset();
    target.cancel_replay();
  }
}

}  // namespace quenlar
