#pragma once
// The session loop: one pass at a time it waits for the first of its event
// sources (signals, a datagram, shell output, the control channel, the timer),
// handles that one event, then runs the follow-up steps (replay deadline,
// frame pacing, echo deadline, sending, handing freed memory back, the
// control channel's time-outs, the client's presence, the two time-out tests),
// until one of the endings.
//
// The loop's terminal and shell are reached through LoopHost and its wait
// through LoopEvents, so the order of a pass and the endings are the loop's
// own and can be driven by a test.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/common/native_handle.hpp"
#include "src/server/client_input_step.hpp"
#include "src/server/client_presence.hpp"
#include "src/server/datagram_path.hpp"
#include "src/server/event_wait.hpp"
#include "src/server/frame_steps.hpp"
#include "src/server/freed_memory.hpp"
#include "src/server/pass_wait.hpp"
#include "src/server/session_control.hpp"
#include "src/server/session_entry.hpp"
#include "src/server/session_io.hpp"
#include "src/server/shutdown_exchange.hpp"
#include "src/server/signal_watcher.hpp"
#include "src/server/timeouts.hpp"
#include "vivo-core/src/transport/transport.hpp"

namespace quenlar {

// What the loop finds on the shell's output queue when it looks.
struct ShellRead {
  enum class Kind : std::uint8_t { Chunk, Empty, End };
  Kind kind = Kind::Empty;
  std::string bytes;  // the chunk
};

template <class H>
concept LoopHost = InputHost<H> && FrameHost<H> && ShellOutputSource<H> &&
                   requires(H& host, const H& view) {
  // Ready to read with output or its end; kNoHandle: no shell.
  { view.shell_wait_handle() } -> std::same_as<NativeHandle>;
  { host.take_shell_output() } -> std::same_as<ShellRead>;  // without waiting
  host.kill_shell();  // when a shell runs; errors ignored
  // A frame without the change of the last frame's time, only when dirty.
  host.refresh_current_state();
  host.raise_replay_generation();  // the next diff is a full redraw
  // Packs what the history keeps plain and hands the memory the allocator
  // keeps free back to the system.
  host.return_freed_memory();
};

// The wait of a pass: the first ready source in the fixed order.
class LoopEvents {
 public:
  virtual ~LoopEvents() = default;
  virtual LoopEvent wait(std::uint64_t wait_ms, NativeHandle shell) = 0;
  // Everything the signal source holds; called after it was ready.
  virtual SignalNotices take_signals() = 0;
};

// The real wait: the signal watcher, the socket, the shell's output and the
// control channel, each by its wait handle (see event_wait.hpp).
class HandleEvents final : public LoopEvents {
 public:
  HandleEvents(SignalWatcher& signals, NativeHandle socket, const SessionControl* control)
      : signals_(signals), socket_(socket), control_(control) {}
  LoopEvent wait(std::uint64_t wait_ms, NativeHandle shell) override {
    const EventSources sources{
        signals_.wait_handle(), socket_, shell,
        control_ != nullptr ? control_->wait_handles() : std::span<const NativeHandle>()};
    return wait_for_event(sources, wait_ms);
  }
  SignalNotices take_signals() override { return signals_.take(); }

 private:
  SignalWatcher& signals_;
  NativeHandle socket_;
  const SessionControl* control_;
};

struct LoopSettings {
  std::optional<std::uint64_t> network_timeout;  // whole seconds
  std::optional<std::uint64_t> signal_timeout;   // whole seconds, for SIGUSR1
  bool scrollback_active = false;  // rows kept and rows replayed both non-zero
  Instant start = 0;
};

template <TransportState S, LoopHost Host>
class SessionLoop {
 public:
  SessionLoop(SessionIo io, ClientLink& link, Transport<S>& transport, Host& host,
              LoopEvents& events, LoopSettings settings, Micros sync_hold, Micros replay_wait,
              SessionControl* control = nullptr)
      : io_(io), link_(link), transport_(transport), host_(host), events_(events),
        settings_(settings), control_(control), no_client_since_(settings.start) {
    timers_.pacing.hold_limit = sync_hold;
    timers_.replay.wait = replay_wait;
  }

  ExitReason run() {
    for (;;) {
      if (const auto ended = pass()) return *ended;
    }
  }

 private:
  // The loop's steps where the datagram path needs its terminal and shell.
  struct PathHooks {
    SessionLoop& loop;
    std::uint64_t held_before;  // the sent states' storage before the receipt
    void kill_shell() { loop.host_.kill_shell(); }
    void after_receipt(std::uint64_t assumed) {
      end_acknowledged_replay(loop.timers_.replay, loop.host_, assumed);
      loop.note_release(held_before);
    }
    void resync() { loop.host_.raise_replay_generation(); }
    bool client_input(const Receipt& receipt) {
      const InputFacts facts{receipt.output.remote_diff,
                             receipt.remote_num_before,
                             loop.transport_.remote_num(),
                             receipt.resync,
                             loop.transport_.newest_sent_num(),
                             loop.settings_.scrollback_active,
                             loop.io_.clock.now()};
      const WindowSize size_before = loop.host_.screen_size();
      if (client_input_step(loop.host_, loop.timers_.replay, loop.timers_.echo_deadline, facts)) {
        if (loop.host_.screen_size() != size_before) loop.memory_return_.note_resize();
        return true;
      }
      loop.exchange();
      return false;
    }
  };

  // The control channel's requests, answered from the loop's own state; what
  // the delivered replies promised is carried out once the serving is over.
  std::optional<ExitReason> serve_control() {
    const ControlOutcome outcome =
        control_->serve(SessionMoment{host_.screen_size(), link_, io_.clock});
    if (outcome.end) return end_here(ExitReason::Interrupted);
    if (outcome.new_key) start_over(*outcome.new_key);
    return std::nullopt;
  }

  // A new client attaches with a new key: the transport starts over as at
  // the session's start, the old client can no longer be heard, and the
  // screen goes to the new one as a full redraw with the replay. The shell
  // and the terminal go on untouched.
  void start_over(const std::string& key) {
    auto session = Session::from_base64_key(key);
    auto guard = session_from_key(key);
    if (!session || !guard) return;  // a key of our own making always opens
    const Instant now = io_.clock.now();
    transport_ = Transport<S>(std::move(*session));
    transport_.ensure_codecs();
    transport_.set_server_pacing(true);
    transport_.set_min_delay(0);
    link_ = ClientLink{std::move(*guard), std::nullopt, now, true};
    const FrameTimers limits = timers_;
    timers_ = FrameTimers{};
    timers_.pacing.hold_limit = limits.pacing.hold_limit;
    timers_.replay.wait = limits.replay.wait;
    host_.cancel_replay();
    host_.set_echo_num(0);
    host_.make_frame();
    // A session whose shell runs keeps it until its new client comes, or
    // the network time-out ends it; one that never had a client gives the
    // new one the minute the first had.
    no_client_since_ = host_.shell_running() ? std::nullopt : std::optional<Instant>(now);
  }

  // Reports the client's presence when it changed: attached (and from
  // where) or detached.
  void note_presence(Instant now) {
    if (control_ == nullptr) return;
    const bool attached = client_attached(link_, now);
    const std::optional<PeerAddress> where = attached ? link_.remote : std::nullopt;
    if (presence_known_ && where == presence_) return;
    presence_known_ = true;
    presence_ = where;
    control_->presence_changed(where ? std::optional<std::string>(where->to_text()) : std::nullopt);
  }

  // When the loop must wake for the control channel: a request running out
  // of time, or an attached client turning quiet.
  std::optional<Instant> control_deadline() const {
    if (control_ == nullptr) return std::nullopt;
    std::optional<Instant> deadline = control_->next_deadline();
    if (presence_) {
      const Instant quiet = saturating_add(link_.last_fresh, seconds(kAttachedWithinSeconds));
      if (!deadline || quiet < *deadline) deadline = quiet;
    }
    return deadline;
  }

  // One pass; an ending when the session is over.
  std::optional<ExitReason> pass() {
    const Instant now = io_.clock.now();
    const WaitInputs wait{now,
                          io_.epoch,
                          transport_.next_send_time(),
                          host_.dirty(),
                          backlog_of(transport_),
                          timers_.pacing,
                          host_.last_frame(),
                          timers_.replay.deadline,
                          timers_.echo_deadline,
                          control_deadline()};
    switch (events_.wait(pass_wait_ms(wait), host_.shell_wait_handle())) {
      case LoopEvent::Signal:
        if (const auto ended = handle_signals()) return ended;
        break;
      case LoopEvent::Datagram: {
        const ReceiveResult got = io_.socket.receive(recv_buffer_, 0);
        if (!got) return time_out_steps();  // dropped
        const std::string_view datagram(recv_buffer_.data(), got->length);
        PathHooks hooks{*this, transport_.sent_bytes()};
        switch (datagram_path(io_, link_, transport_, datagram, got->from, hooks)) {
          case PathOutcome::PassEnds:
            return time_out_steps();
          case PathOutcome::ClientShutdown:
            return ExitReason::ClientShutdown;
          case PathOutcome::SessionEnded:
            return ExitReason::ShellExited;
          case PathOutcome::Continue:
            break;
        }
        break;
      }
      case LoopEvent::ShellOutput: {
        ShellRead read = host_.take_shell_output();
        if (read.kind == ShellRead::Kind::End) {
          if (io_.log.enabled()) {
            io_.log.write(
                pty_eof_log_line(transport_.newest_sent_num(), transport_.assumed_num()));
          }
          host_.refresh_current_state();
          exchange();
          return ExitReason::ShellExited;
        }
        if (read.kind == ShellRead::Kind::Chunk) {
          shell_output_step(host_, host_, read.bytes, backlog_of(transport_), io_.log);
        }
        break;
      }
      case LoopEvent::Control:
        if (const auto ended = serve_control()) return ended;
        break;
      case LoopEvent::Timer:
        break;
    }
    return follow_up_steps();
  }

  // What a receipt's acknowledgement let go of, and whether it left no state
  // unacknowledged, for the memory return.
  void note_release(std::uint64_t held_before) {
    const std::uint64_t held = transport_.sent_bytes();
    if (held < held_before) memory_return_.note_release(held_before - held, io_.clock.now());
    if (transport_.unacknowledged_count() == 0) memory_return_.note_drained(io_.clock.now());
  }

  // Ctrl-C and SIGTERM end the session; SIGUSR1 ends it after the client's
  // idle time. Anything else counts as a wake of the timer.
  std::optional<ExitReason> handle_signals() {
    const SignalNotices notices = events_.take_signals();
    if (notices.ctrl_c || notices.terminate) return end_here(ExitReason::Interrupted);
    if (notices.idle_end &&
        signal_ends_session(settings_.signal_timeout, link_.last_fresh, io_.clock.now())) {
      return end_here(ExitReason::Timeout);
    }
    return std::nullopt;
  }

  std::optional<ExitReason> follow_up_steps() {
    const Instant now = io_.clock.now();
    follow_up_frame_steps(host_, timers_, backlog_of(transport_),
                          transport_.newest_sent_num(), now);
    const TransportOutput output = transport_.poll_send(io_.transport_now());
    if (!output.datagrams.empty()) send_datagrams(io_.socket, output.datagrams, link_.remote);
    // After the send, so the client's newest state does not wait for it. A
    // return the spacing held back runs on a later pass (the loop wakes at
    // least once a second).
    if (memory_return_.due(now)) host_.return_freed_memory();
    if (control_ != nullptr) {
      const auto deadline = control_->next_deadline();
      if (deadline && now >= *deadline) control_->expire(now);
    }
    note_presence(now);
    return time_out_steps();
  }

  // The two time-out tests end every pass, also one that a dropped datagram
  // ended early (which skips the frame, echo and send steps): otherwise a
  // stranger's junk arriving more often than the timer fires would keep a
  // session without a client, or with a vanished one, alive for ever.
  std::optional<ExitReason> time_out_steps() {
    if (network_timed_out(settings_.network_timeout, link_.last_fresh, io_.clock.now())) {
      if (!link_.remote) {
        host_.kill_shell();
        return ExitReason::Timeout;
      }
      return end_here(ExitReason::Timeout);
    }
    if (no_client_since_ &&
        no_client_timed_out(transport_.remote_num(), *no_client_since_, io_.clock.now())) {
      return ExitReason::Timeout;
    }
    return std::nullopt;
  }

  // The shell is ended and the final state goes out through the exchange.
  ExitReason end_here(ExitReason reason) {
    host_.kill_shell();
    host_.refresh_current_state();
    exchange();
    return reason;
  }

  void exchange() { shutdown_exchange(io_, link_, transport_, recv_buffer_); }

  SessionIo io_;
  ClientLink& link_;
  Transport<S>& transport_;
  Host& host_;
  LoopEvents& events_;
  LoopSettings settings_;
  SessionControl* control_;
  // Since when the no-client rule counts: the start, or an attach before
  // any shell ran; none once an attach came while a shell runs.
  std::optional<Instant> no_client_since_;
  // The presence last reported; none reported yet while !presence_known_.
  std::optional<PeerAddress> presence_;
  bool presence_known_ = false;
  FrameTimers timers_;
  ReturnSchedule memory_return_;
  std::array<char, kRecvBufferBytes> recv_buffer_{};
};

}  // namespace quenlar
