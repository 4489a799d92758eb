#pragma once
// Shared by the OSC and status-list tests: a Screen set up the way the host
// terminal sets it up, and one OSC run through the dispatcher.

#include <ostream>
#include <type_traits>
#include <variant>
#include <string>
#include <string_view>

#include "base/testing/bytes.hpp"

#include "vt/src/screen/screen.hpp"

namespace quenlar::testing {

// The switches and identity the host terminal gives its Screen, with the
// queues emptied of what construction left there.
inline Screen terminal_screen() {
  Screen s(80, 24);
  s.features.background_erase = true;
  s.features.orphan_mark_base = true;
  s.features.osc1_icon_only = true;
  s.features.clipboard_writes = true;
  s.features.osc_relay = true;
  s.features.link_ids = true;
  s.identity = TerminalIdentity{"quenlar 0.6.1", true};
  s.queues = Queues{};
  return s;
}

// Runs one OSC whose text (number, ";" and payload) the parser collected.
inline void run_osc(Screen& s, std::string_view text, bool bel_terminated = true) {
  s.parser.osc_buffer.assign(text);
  s.osc_dispatch(bel_terminated);
}

template <typename T>
TerminalEvent event(T value) {
  return TerminalEvent{std::move(value)};
}

inline TerminalEvent shell_state(std::string command, std::string cwd, std::string shell, std::int32_t exit_code,
                                 bool running, bool prompt_seen) {
  return event(TerminalEvent::ShellState{std::move(command), std::move(cwd), std::move(shell), exit_code, running,
                                         prompt_seen});
}

}  // namespace quenlar::testing

namespace quenlar {

// Readable failure output for events: the alternative's index and its fields.
inline void PrintTo(const TerminalEvent& e, std::ostream* os) {
  using testing::escape_bytes;
  *os << "event#" << e.value.index();
  std::visit(
      [os](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, TerminalEvent::Title>) *os << "(" << escape_bytes(v.title) << ")";
        else if constexpr (std::is_same_v<T, TerminalEvent::ShellState>)
          *os << "(" << escape_bytes(v.command) << ", " << escape_bytes(v.cwd) << ", " << escape_bytes(v.shell)
              << ", " << v.exit_code << ", " << v.command_running << ", " << v.prompt_seen << ")";
        else if constexpr (std::is_same_v<T, TerminalEvent::CommandFinished>)
          *os << "(" << escape_bytes(v.command) << ", " << v.exit_code << ")";
        else if constexpr (std::is_same_v<T, TerminalEvent::Clipboard>) *os << "(" << escape_bytes(v.text) << ")";
        else if constexpr (std::is_same_v<T, TerminalEvent::Notification>) *os << "(" << escape_bytes(v.text) << ")";
        else if constexpr (std::is_same_v<T, TerminalEvent::Bastion>)
          *os << "(" << escape_bytes(v.shell) << ", " << escape_bytes(v.value) << ")";
        else if constexpr (std::is_same_v<T, TerminalEvent::Status>)
          *os << "(" << escape_bytes(v.texts[0]) << ", " << escape_bytes(v.texts[1]) << ", " << v.texts[3] << ")";
        else if constexpr (std::is_same_v<T, TerminalEvent::Progress>)
          *os << "(" << int{v.state} << ", " << v.percent << ")";
      },
      e.value);
}

}  // namespace quenlar
