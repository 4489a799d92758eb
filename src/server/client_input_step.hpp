#pragma once
// The client-input step of the datagram path: the shell starts with the
// client's first state, then keystrokes, window sizes and themes are applied
// in the client's order, the scrollback replay is scheduled, the client's
// newest state number becomes the echo number, and a frame follows at once
// or the echo waits for its deadline.
//
// The loop's terminal and shell are reached through InputHost, so the
// step's order and decisions stand on their own.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "src/server/client_input.hpp"
#include "src/server/clock.hpp"
#include "src/server/frame_pacing.hpp"
#include "src/server/replay_schedule.hpp"

namespace quenlar {

template <class H>
concept InputHost = ReplayTarget<H> && requires(H& host, const H& view, WindowSize size,
                                                 const ThemeColors& theme, std::string_view bytes,
                                                 std::uint64_t number, std::uint32_t color) {
  { view.shell_running() } -> std::same_as<bool>;
  host.resize_terminal(size);  // before the shell runs: the terminal alone
  // Starts the shell at the terminal's size and feeds the message of the day;
  // false when it failed, after the host has put the failure message on the
  // screen and made that the current state (the loop then ends the session).
  { host.start_shell() } -> std::same_as<bool>;
  { view.screen_size() } -> std::same_as<WindowSize>;
  host.resize(size);  // the shell's terminal, then the host terminal
  host.write_input(bytes);
  { view.default_bg() } -> std::same_as<std::uint32_t>;
  host.set_theme(theme);
  { view.color_scheme_updates() } -> std::same_as<bool>;
  host.write_color_scheme_report(color);  // the report for this background, uncounted
  { view.echo_num() } -> std::same_as<std::uint64_t>;
  host.set_echo_num(number);
  host.make_frame();  // a frame at once, whatever the client's backlog
};

// What the datagram path knows of the receipt.
struct InputFacts {
  std::string_view diff;  // the client diff taken from the datagram; may be empty
  std::uint64_t remote_num_before = 0;
  std::uint64_t remote_num = 0;
  bool resync = false;
  std::uint64_t newest_sent = 0;
  bool scrollback_active = false;
  Instant now = 0;
};

// Returns false when the session ended (the shell could not start).
template <InputHost H>
bool client_input_step(H& host, ReplaySchedule& replay, std::optional<Instant>& echo_deadline,
                       const InputFacts& facts) {
  ClientInput input = decode_client_input(facts.diff);
  bool started = false;
  bool resized = false;
  if (!host.shell_running() && facts.remote_num != facts.remote_num_before) {
    if (input.start_size) host.resize_terminal(*input.start_size);
    if (!host.start_shell()) return false;
    started = true;
  } else if (facts.diff.empty() && !facts.resync) {
    return true;
  }

  if (host.shell_running()) {
    for (const ClientAction& action : input.actions) {
      if (const auto* keys = std::get_if<ShellKeys>(&action)) {
        host.write_input(keys->keys);
      } else if (const auto* size = std::get_if<WindowSize>(&action)) {
        if (*size == host.screen_size()) continue;
        host.resize(*size);
        resized = true;
      } else {
        const auto& theme = std::get<ThemeColors>(action);
        const std::uint32_t old_bg = host.default_bg();
        host.set_theme(theme);
        if (color_scheme_report_due(old_bg, theme.bg, host.color_scheme_updates())) {
          host.write_color_scheme_report(theme.bg);
        }
      }
    }
  }

  bool replay_frame = false;
  if (facts.scrollback_active) {
    replay_frame = schedule_replay(replay, host, started, input.has_sized_resize, facts.resync,
                                   facts.newest_sent, facts.now);
  }
  if (facts.remote_num > host.echo_num()) host.set_echo_num(facts.remote_num);
  if (facts.resync || started || resized || replay_frame) {
    host.make_frame();
  } else {
    arm_echo_deadline(echo_deadline, facts.now);
  }
  return true;
}

}  // namespace quenlar
