// Notifications (OSC 9 and OSC 777), progress (OSC 9;4), the OSC 9;9 working
// directory, and the relay queue.

#include <string>
#include <string_view>

#include "base/src/white_space.hpp"
#include "vt/src/screen/osc/osc.hpp"
#include "vt/src/screen/osc/osc_handlers.hpp"
#include "vt/src/screen/osc/osc_text.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

// Percents are capped here.
constexpr std::uint8_t kPercentMax = 100;
// An OSC 777 payload must begin with this; any other payload is ignored.
constexpr std::string_view kNotifyPrefix = "notify;";

bool is_digit_in(char ch, char low, char high) { return ch >= low && ch <= high; }

// Only the leading digits are read, so "42%" gives 42 and a payload with no digits gives no
// percent. Leading zeros are dropped before counting: "0007" gives 7, "00000" gives 0, and "250"
// or "1234" are capped at 100.
std::optional<std::uint8_t> progress_percent(std::string_view text) {
  std::string_view digits = take_ascii_digits(text);
  if (digits.empty()) return std::nullopt;
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  // More than three significant digits is above 100 whatever they are.
  if (digits.size() > 3) return kPercentMax;
  unsigned value = 0;
  for (const char ch : digits) value = value * 10 + static_cast<unsigned>(ch - '0');
  return static_cast<std::uint8_t>(value > kPercentMax ? kPercentMax : value);
}

// Only reached for "4;" followed by a digit from 0 to 4, so payload[2] exists and is the state. A
// percent is read only after a ";" at index 3, as in "4;1;50".
Osc9Action progress_action(std::string_view payload) {
  Osc9Action action;
  action.kind = Osc9Action::Kind::Progress;
  const char state = payload[2];
  std::optional<std::uint8_t> percent;
  if (payload.size() > 3 && payload[3] == ';') percent = progress_percent(payload.substr(4));
  action.progress.state = static_cast<std::uint8_t>(state - '0');
  // State 3 (indeterminate) carries no percent; state 0 removes the progress.
  if (state != '0' && state != '3') action.progress.percent = percent;
  return action;
}

}  // namespace

// The checks run in order: empty, then progress, then working directory, then the ignored forms.
// Any payload that matches none of them is a notification.
Osc9Action parse_osc9(std::string_view p) {
  using Kind = Osc9Action::Kind;
  if (p.empty()) return {Kind::Notify, {}, {}};
  if (p.size() >= 3 && p.starts_with("4;") && is_digit_in(p[2], '0', '4')) return progress_action(p);
  if (p.starts_with("9;")) {
    std::string_view path = p.substr(2);
    // The quotes are stripped only when the path has at least two bytes, so the opening and
    // closing quote are different characters. "9;\"/tmp\"" gives /tmp, while the lone quote in
    // "9;\"" is kept as the path.
    if (p.size() >= 4 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    return {Kind::SetCwd, path, {}};
  }
  // The listed forms are dropped silently. For example, "10;2" is ignored, but "10;4" and "10x"
  // fall through and become notifications.
  const bool ignored = p == "10" || (p.size() == 4 && p.starts_with("10;") && is_digit_in(p[3], '0', '3')) ||
                       p.starts_with("11;") || p.starts_with("12") || p.starts_with("1;") ||
                       p.starts_with("5") ||
                       (p.size() >= 2 && p[1] == ';' &&
                        (p[0] == '2' || p[0] == '3' || p[0] == '6' || p[0] == '7' || p[0] == '8'));
  if (ignored) return {Kind::Ignore, {}, {}};
  return {Kind::Notify, {}, {}};
}

// A notification is relayed and raised as an event. A working directory or a progress update is
// handed to the Screen setters, which decide whether anything changes.
void osc_9(Screen& screen, const OscRequest& request) {
  const std::string_view payload = request.payload;
  const Osc9Action action = parse_osc9(payload);
  switch (action.kind) {
    case Osc9Action::Kind::Notify:
      // Relayed as received, so a payload with a control character is dropped.
      if (payload.empty() || holds_control_characters(payload)) return;
      screen.queue_osc_relay(9, payload, request.bel_terminated);
      screen.queues.events.push_back(TerminalEvent{TerminalEvent::Notification{std::string(payload)}});
      return;
    case Osc9Action::Kind::SetCwd:
      screen.set_cwd(action.path);
      return;
    case Osc9Action::Kind::Progress:
      screen.set_progress(action.progress);
      return;
    case Osc9Action::Kind::Ignore:
      return;
  }
}

// The whole payload, prefix included, is relayed before it is parsed. Title and body are split at
// the first ";" after the prefix and trimmed, so "notify; Done ;built" becomes "Done: built" and
// "notify;;x" becomes "x".
void osc_777(Screen& screen, const OscRequest& request) {
  const std::string_view payload = request.payload;
  if (!payload.starts_with(kNotifyPrefix)) return;
  if (holds_control_characters(payload)) return;
  screen.queue_osc_relay(777, payload, request.bel_terminated);
  const std::string_view rest = payload.substr(kNotifyPrefix.size());
  const std::size_t semicolon = rest.find(';');
  const std::string_view title = trim_white_space(rest.substr(0, semicolon));
  const std::string_view body =
      semicolon == std::string_view::npos ? std::string_view() : trim_white_space(rest.substr(semicolon + 1));
  // With neither a title nor a body, no event is raised, although the payload has already been
  // relayed.
  if (title.empty() && body.empty()) return;
  std::string text;
  if (title.empty()) {
    text.assign(body);
  } else {
    text.assign(title);
    if (!body.empty()) {
      text += ": ";
      text += body;
    }
  }
  screen.queues.events.push_back(TerminalEvent{TerminalEvent::Notification{std::move(text)}});
}

// Events are pushed only on a change. State 0 clears any held progress and reports state 0 with
// percent -1. An update equal to the held one is dropped, and a missing percent is reported as -1.
void Screen::set_progress(ProgressUpdate update) {
  std::optional<ProgressUpdate>& progress = integration.progress;
  if (update.state == 0) {
    if (!progress.has_value()) return;
    progress.reset();
    if (features.status_events) queues.events.push_back(TerminalEvent{TerminalEvent::Progress{0, -1}});
    return;
  }
  if (progress.has_value() && *progress == update) return;
  progress = update;
  if (features.status_events) {
    const std::int32_t percent = update.percent.has_value() ? *update.percent : -1;
    queues.events.push_back(TerminalEvent{TerminalEvent::Progress{update.state, percent}});
  }
}

// The payload is kept with its OSC number and terminator, so it can be written back in the form it
// arrived. Nothing is kept when relaying is off.
void Screen::queue_osc_relay(std::uint16_t code, std::string_view payload, bool bel_terminated) {
  if (!features.osc_relay) return;
  queues.relay_queue.push_back(OscRelayEntry{std::string(payload), code, bel_terminated});
}

}  // namespace quenlar
