#pragma once
// The loop's frame-making steps over a small view of its terminal: the
// shell-output step of a wake, and the follow-up steps of every pass (the
// replay deadline, frame pacing, the echo deadline).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/server/clock.hpp"
#include "src/server/debug_log.hpp"
#include "src/server/frame_pacing.hpp"
#include "src/server/replay_schedule.hpp"
#include "src/server/shell_output.hpp"
#include "src/state/reply_split.hpp"

namespace quenlar {

template <class H>
concept FrameHost = ReplayTarget<H> && requires(H& host, const H& view, std::string_view bytes,
                                                 std::string& replies) {
  { view.dirty() } -> std::same_as<bool>;  // shell output fed since the last frame
  { view.last_frame() } -> std::same_as<std::optional<Instant>>;
  { view.sync_output() } -> std::same_as<bool>;  // the screen's mode 2026
  { view.published_echo() } -> std::same_as<std::uint64_t>;  // of the transport's current state
  { view.terminal_echo() } -> std::same_as<std::uint64_t>;   // raised by the client input
  host.clear_sync_output();
  // Snapshot to the transport's current state, dirty cleared, last frame now.
  host.make_frame();
  // The current state again with only the terminal's echo number.
  host.publish_echo();
  // Whether these bytes, fed next, set mode 2026. Sees every chunk of shell
  // output, in order, just before it is fed.
  { host.sets_sync_output(bytes) } -> std::same_as<bool>;
  // Feeds shell output to the terminal, appending its replies; sets dirty.
  host.feed(bytes, replies);
  // Packs the history rows that wait plain, as every frame's snapshot does.
  host.pack_history();
};

// Where the shell's output comes from and the replies go.
template <class S>
concept ShellOutputSource = requires(S& shell, std::string_view bytes) {
  { shell.next_chunk() } -> std::same_as<std::optional<std::string>>;  // without waiting
  shell.write_reply(bytes);  // one counted write, dropped whole past the reply budget
};

// The wake brought the first chunk. The client's backlog is taken once for
// the whole step (its frames send nothing). The replies of all chunks go to
// the shell at the end, each in a write of its own: one that does not fit the
// reply budget is dropped alone, so a flood of answers cannot take with it the
// one that a program is now waiting for. While the backlog leaves no room for
// a frame, no snapshot packs the rows that scrolled into the history, so the
// step packs them itself.
template <FrameHost H, ShellOutputSource S>
void shell_output_step(H& host, S& shell, std::string_view first, const Backlog& backlog,
                       const DebugLog& log) {
  if (log.enabled()) log.write(pty_log_line(first.size()));
  std::string replies;
  take_in_output(
      first, [&] { return shell.next_chunk(); },
      [&](std::string_view chunk) {
        const bool sets_sync_output = host.sets_sync_output(chunk);
        if (frame_before_chunk(backlog, host.dirty(), host.sync_output(),
                               sets_sync_output)) {
          host.make_frame();
        }
        host.feed(chunk, replies);
      });
  if (!backlog.room_for_frame()) host.pack_history();
  for_each_reply(replies, [&](std::string_view reply) { shell.write_reply(reply); });
}

struct FrameTimers {
  FramePacing pacing;
  ReplaySchedule replay;
  std::optional<Instant> echo_deadline;
};

// Follow-up steps 1 to 3 of a pass (frames send nothing, so the backlog stays).
template <FrameHost H>
void follow_up_frame_steps(H& host, FrameTimers& timers, const Backlog& backlog,
                           std::uint64_t newest_sent, Instant now) {
  if (replay_deadline_step(timers.replay, host, newest_sent, now)) host.make_frame();

  bool sync_output = host.sync_output();
  const bool due = pacing_frame_due(host.dirty(), backlog, timers.pacing,
                                    host.last_frame(), sync_output, now);
  if (!sync_output && host.sync_output()) host.clear_sync_output();
  if (due) host.make_frame();

  sync_output = host.sync_output();
  const EchoAction echo =
      echo_deadline_step(timers.echo_deadline, host.published_echo(), host.terminal_echo(),
                         host.dirty(),
                         backlog, timers.pacing, sync_output, now);
  if (!sync_output && host.sync_output()) host.clear_sync_output();
  if (echo == EchoAction::MakeFrame) host.make_frame();
  if (echo == EchoAction::PublishEcho) host.publish_echo();
}

}  // namespace quenlar
