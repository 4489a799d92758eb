// Clipboard writes (OSC 52). Reads are never answered.

#include <string>
#include <string_view>

#include "vt/src/screen/osc/osc_handlers.hpp"
#include "vt/src/screen/osc/osc_text.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/text/base64_lenient.hpp"

namespace quenlar {
namespace {

bool is_selection(std::string_view selection) {
  for (const char ch : selection) {
    const bool ok = ch == 'c' || ch == 'p' || ch == 'q' || ch == 's' || (ch >= '0' && ch <= '7');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void osc_clipboard(Screen& screen, const OscRequest& request) {
  const std::string_view payload = request.payload;
  const std::size_t semicolon = payload.find(';');
  std::string_view selection;
  std::string_view data = payload;
  if (semicolon != std::string_view::npos) {
    selection = payload.substr(0, semicolon);
    data = payload.substr(semicolon + 1);
  }
  if (data.empty() || data == "?") return;
  const auto decoded = base64_decode(data);
  if (!decoded.has_value() || decoded->empty()) return;
  // The data travels to the client as received; white space that the decoder
  // passes over would be a control character there, so such a write is not
  // queued.
  if (screen.features.clipboard_writes && is_selection(selection) && !holds_control_characters(data)) {
    screen.queues.clipboard_queue.push_back(ClipboardItem{std::string(selection), std::string(data)});
  }
  screen.queues.events.push_back(TerminalEvent{TerminalEvent::Clipboard{to_text_lossy(*decoded)}});
}

}  // namespace quenlar
