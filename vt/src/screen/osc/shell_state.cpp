// Shell-integration marks (OSC 133, relayed to the client, and OSC 633, kept
// here only), the working directory, and the ShellState event.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "vt/src/screen/osc/osc.hpp"
#include "vt/src/screen/osc/osc_text.hpp"
#include "vt/src/screen/osc/shell_state.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/screen/status.hpp"

namespace quenlar {
namespace {

// Lines that shell-integration scripts run for themselves.
constexpr std::array<std::string_view, 17> kNoise{{
    "-n \"$BASH_VERSION",
    "-n \"$ZSH_VERSION",
    "-n \"$FISH_VERSION",
    "__tp",
    "__tc",
    "__to",
    "__tq",
    "__ti_",
    "COLORTERM=${COLORTERM",
    "]133;",
    "]633;",
    "Reveal=1",
    "\\033]",
    "\\x1b]",
    "\\e]",
    "\\033[2J",
    "\\033[3J",
}};

// An optional "-", then decimal digits up to the first non-digit, taken
// modulo 2^32; no digits give 0.
std::int32_t read_exit_code(std::string_view text) {
  // Worked example: "-1" reads 1, then 0u - 1 wraps to 0xFFFFFFFF, which the cast returns as -1;
  // "130;x" stops at the ';' and gives 130.
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  std::uint32_t value = 0;
  for (const char ch : take_ascii_digits(text)) value = value * 10u + static_cast<std::uint32_t>(ch - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

// The at argument must come from a successful find of key in text, so at + key.size() never passes
// the end; the value returned runs to the end of text.
std::string_view after(std::string_view text, std::string_view key, std::size_t at) {
  return text.substr(at + key.size());
}

// Handles a P mark: Cwd= and Shell= each update the shell state, one ShellState event covers both,
// and then a Bastion event follows only when Reveal=1 appears anywhere in the arguments.
void property_mark(Screen& screen, std::string_view args) {
  ShellIntegration& shell = screen.integration;
  bool changed = false;
  if (const std::size_t at = args.find("Cwd="); at != std::string_view::npos) {
    // The same limit as every other way of setting the working directory.
    const std::string_view cwd = after(args, "Cwd=", at);
    // A Cwd= value longer than kCwdLimit is dropped whole; the previous directory stays, and
    // nothing is emitted unless Shell= is also present.
    if (cwd.size() <= kCwdLimit) {
      shell.cwd.assign(cwd);
      changed = true;
    }
  }
  if (const std::size_t at = args.find("Shell="); at != std::string_view::npos) {
    shell.shell.assign(after(args, "Shell=", at));
    changed = true;
  }
  if (changed) screen.emit_shell_state();
  if (!contains_reveal_flag(args)) return;
  std::string_view value;
  if (const std::size_t at = args.find("Bastion="); at != std::string_view::npos) {
    value = after(args, "Bastion=", at);
    value = value.substr(0, value.find(';'));
  }
  // The event is pushed even without a Bastion= key, carrying an empty value and the shell name as
  // it now stands.
  screen.queues.events.push_back(TerminalEvent{TerminalEvent::Bastion{shell.shell, std::string(value)}});
}

}  // namespace

bool is_shell_integration_noise(std::string_view text) {
  for (const char ch : text) {
    // The unsigned cast keeps bytes from 0x80 out of this test, so UTF-8 text is not taken for a
    // control character.
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t') return true;
  }
  for (const std::string_view noise : kNoise) {
    // A pattern anywhere in the line marks it, so a command line that merely contains "]133;" is
    // noise too.
    if (text.find(noise) != std::string_view::npos) return true;
  }
  return false;
}

bool contains_reveal_flag(std::string_view text) { return text.find("Reveal=1") != std::string_view::npos; }

void osc_shell_mark(Screen& screen, std::string_view payload, bool bel_terminated, bool relay) {
  // The mark reaches the client as received; one holding a control character
  // (TAB aside in a command line) is not passed on.
  const bool command_line = payload.starts_with('E');
  // The relay is decided before the empty check, so an empty payload can still reach the client.
  if (relay && !holds_control_characters(payload, command_line)) {
    screen.queue_osc_relay(133, payload, bel_terminated);
  }
  if (payload.empty()) return;
  const char mark = payload[0];
  // Arguments exist only after "X;"; for example "D;130" gives "130", while a bare "D" or "Dx"
  // gives none.
  const std::string_view args = payload.size() >= 2 && payload[1] == ';' ? payload.substr(2) : std::string_view();
  ShellIntegration& shell = screen.integration;
  // Every nonempty mark, an unknown letter included, sets prompt_seen before the switch.
  shell.prompt_seen = true;
  switch (mark) {
    case 'A':
      clear_busy_statuses(shell.status_entries);
      screen.publish_status();
      return;
    case 'C':
      // A repeated C while a command runs emits nothing, so duplicates yield a single event.
      if (shell.command_running) return;
      shell.command_running = true;
      screen.emit_shell_state();
      return;
    case 'D': {
      // Without an argument, the previous exit code is kept and reported again.
      if (!args.empty()) shell.exit_code = read_exit_code(args);
      const bool was_running = shell.command_running;
      shell.command_running = false;
      screen.emit_shell_state();
      // CommandFinished goes out only for a D that ends a running command; a D without a prior C
      // still emits ShellState.
      if (was_running) {
        screen.queues.events.push_back(TerminalEvent{TerminalEvent::CommandFinished{shell.command, shell.exit_code}});
      }
      return;
    }
    case 'E':
      // A noise line does not replace shell.command; it only ends a running command, and it does
      // so without a CommandFinished event.
      if (is_shell_integration_noise(args)) {
        if (!shell.command_running) return;
        shell.command_running = false;
        screen.emit_shell_state();
        return;
      }
      shell.command.assign(args);
      screen.emit_shell_state();
      return;
    case 'P':
      property_mark(screen, args);
      return;
    default:
      return;
  }
}

bool Screen::set_cwd(std::string_view path) {
  // An over-long path returns false and changes nothing; an unchanged path returns true without an
  // event.
  if (path.size() > kCwdLimit) return false;
  if (path != integration.cwd) {
    integration.cwd.assign(path);
    emit_shell_state();
  }
  return true;
}

void Screen::emit_shell_state() {
  const ShellIntegration& shell = integration;
  // Each call pushes a full snapshot of all six fields, so a reader needs only the latest
  // ShellState event.
  queues.events.push_back(TerminalEvent{TerminalEvent::ShellState{
      shell.command, shell.cwd, shell.shell, shell.exit_code, shell.command_running, shell.prompt_seen}});
}

}  // namespace quenlar
