#pragma once
// The loop's terminal and shell together, as the session loop's steps reach
// them: the host terminal whose snapshots become the transport's current
// state, and the shell's pseudo terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/common/error.hpp"
#include "src/server/clock.hpp"
#include "src/server/client_input.hpp"
#include "src/server/freed_memory.hpp"
#include "src/server/session_config.hpp"
#include "src/server/session_control.hpp"
#include "src/server/session_loop.hpp"
#include "src/server/shell_port.hpp"
#include "src/server/sync_request_scan.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/state.hpp"
#include "src/state/terminal.hpp"
#include "vivo-core/src/transport/transport.hpp"

namespace quenlar {

class SessionHost {
 public:
  // `control` hears of the shell's start; none where the session has no
  // control channel.
  SessionHost(Terminal& terminal, ShellPort& shell, Transport<State>& transport, Clock& clock,
              SessionConfig& config, SessionControl* control = nullptr)
      : terminal_(terminal), shell_(shell), transport_(transport), clock_(clock), config_(config),
        control_(control) {}

  // The shell and its input.
  bool shell_running() const { return shell_.running(); }
  NativeHandle shell_wait_handle() const { return shell_.wait_handle(); }
  void resize_terminal(WindowSize size) { terminal_.resize(size.cols, size.rows); }
  bool start_shell();
  WindowSize screen_size() const;
  void resize(WindowSize size) {
    shell_.resize(size);
    terminal_.resize(size.cols, size.rows);
  }
  void write_input(std::string_view bytes) { shell_.write_input(bytes); }
  std::uint32_t default_bg() const { return terminal_.screen.colors.default_bg; }
  void set_theme(const ThemeColors& theme);
  bool color_scheme_updates() const { return terminal_.screen.modes.color_scheme_updates; }
  void write_color_scheme_report(std::uint32_t background);
  std::uint64_t echo_num() const { return terminal_.echo_num; }
  void set_echo_num(std::uint64_t number) { terminal_.echo_num = number; }

  // Frames.
  bool dirty() const { return dirty_; }
  std::optional<Instant> last_frame() const { return last_frame_; }
  bool sync_output() const { return terminal_.screen.modes.sync_output; }
  void clear_sync_output() { terminal_.screen.modes.sync_output = false; }
  std::uint64_t published_echo() const { return transport_.current_state().echo_num(); }
  std::uint64_t terminal_echo() const { return terminal_.echo_num; }
  void make_frame();
  void refresh_current_state();
  void publish_echo();
  bool sets_sync_output(std::string_view bytes) { return sync_scan_.sets_sync_output(bytes); }
  void feed(std::string_view bytes, std::string& replies);
  void pack_history() { terminal_.pack_history(); }

  // Shell output.
  ShellRead take_shell_output() { return shell_.take(); }
  std::optional<std::string> next_chunk() { return shell_.next_chunk(); }
  void write_reply(std::string_view bytes) { shell_.write_reply(bytes); }
  void kill_shell() { shell_.kill(); }

  // Memory: the history rows a frame left plain are packed and the style
  // entries nothing holds freed first, as no frame may follow the last one
  // of a burst.
  void return_freed_memory() {
    terminal_.settle_storage();
    quenlar::return_freed_memory();
  }

  // Scrollback replay.
  bool replay_enabled() const { return terminal_.rows != 0 && terminal_.replay != 0; }
  bool has_history() const { return !terminal_.screen.content.history.empty(); }
  void set_replay_pending() { terminal_.replay_mode = ReplayMode::Pending; }
  void request_replay();
  void cancel_replay();
  void raise_replay_generation() { ++terminal_.replay_generation; }

  // Why the command could not start, once start_shell failed.
  const std::optional<Error>& start_failure() const { return start_failure_; }

 private:
  // The terminal's snapshot becomes the transport's current state. A current
  // state that was never sent is let go first, so that the rows only it held
  // count as the new state's own.
  void take_snapshot();

  Terminal& terminal_;
  ShellPort& shell_;
  Transport<State>& transport_;
  Clock& clock_;
  SessionConfig& config_;
  bool dirty_ = false;
  std::optional<Instant> last_frame_;
  std::optional<Error> start_failure_;
  SessionControl* control_;
  // Sees everything the terminal is fed, so it stays in step with the parser.
  SyncRequestScanner sync_scan_;
};

static_assert(LoopHost<SessionHost>);

}  // namespace quenlar
