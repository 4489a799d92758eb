/*
 * Carries out the host's terminal and shell steps. feed marks the host dirty. make_frame always
 * snapshots and records the frame time; refresh_current_state snapshots only while dirty. Both
 * clear the flag. Each snapshot replaces the transport's current state, so that state follows the
 * terminal.
 */
#include "src/server/session_host.hpp"

#include "vt/src/screen/replies/reply_format.hpp"

namespace quenlar {

bool SessionHost::start_shell() {
  auto started = shell_.start(screen_size(), config_.command, config_.env);
  if (!started) {
    // The client sees why on its screen before the session closes; the
    // emulator's answers to the message are not for any shell.
    (void)terminal_.feed(start_failure_message(started.error()));
    // The failure message is snapshotted at once so the client gets it even though no shell will
    // run.
    take_snapshot();
    // Kept for the server to report after the loop has run its final exchange.
    start_failure_ = std::move(started.error());
    return false;
  }
  // The control channel receives a duplicate of the master handle.
  if (control_ != nullptr) control_->shell_started(shell_.duplicate_master());
  if (config_.motd) {
    const std::string motd = std::move(*config_.motd);
    // Resetting after the move makes a second start_shell feed no message.
    config_.motd.reset();  // fed once per session
    (void)sync_scan_.sets_sync_output(motd);
    (void)terminal_.feed(motd);
  }
  return true;
}

WindowSize SessionHost::screen_size() const {
  return WindowSize{static_cast<std::uint16_t>(terminal_.screen.cols()),
                    static_cast<std::uint16_t>(terminal_.screen.rows())};
}

void SessionHost::set_theme(const ThemeColors& theme) {
  Colors& colors = terminal_.screen.colors;
  colors.default_fg = theme.fg;
  colors.default_bg = theme.bg;
  colors.cursor_color = theme.cursor;
  if (theme.palette) colors.palette = *theme.palette;
}

void SessionHost::write_color_scheme_report(std::uint32_t background) {
  shell_.write_input(color_scheme_report(background));
}

void SessionHost::make_frame() {
  take_snapshot();
  dirty_ = false;
  last_frame_ = clock_.now();
}

void SessionHost::refresh_current_state() {
  if (!dirty_) return;
  dirty_ = false;
  take_snapshot();
}

void SessionHost::take_snapshot() {
  transport_.replace_current_state([this] { return snapshot(terminal_); });
}

void SessionHost::publish_echo() {
  transport_.set_current_state(transport_.current_state().with_echo_num(terminal_.echo_num));
}

void SessionHost::feed(std::string_view bytes, std::string& replies) {
  replies += terminal_.feed(bytes);
  dirty_ = true;
}

void SessionHost::request_replay() {
  terminal_.replay_mode = ReplayMode::Requested;
  // Each request raises the generation, even when one was already pending.
  ++terminal_.replay_generation;
}

void SessionHost::cancel_replay() {
  terminal_.replay_mode = ReplayMode::None;
  terminal_.replay_cache.reset();
}

}  // namespace quenlar
