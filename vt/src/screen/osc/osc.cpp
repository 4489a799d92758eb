// Operating system commands: splitting the collected string into number and
// payload, routing it, and the titles.

#include <array>
#include <string>
#include <string_view>

#include "base/src/utf8.hpp"
#include "vt/src/screen/images/inline_files.hpp"
#include "vt/src/screen/osc/osc.hpp"
#include "vt/src/screen/osc/osc_handlers.hpp"
#include "vt/src/screen/osc/osc_text.hpp"
#include "vt/src/screen/osc/shell_state.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/screen/status.hpp"

namespace quenlar {
namespace {

void osc_shell_mark_relayed(Screen& screen, const OscRequest& request) {
  osc_shell_mark(screen, request.payload, request.bel_terminated, true);
}

void osc_shell_mark_local(Screen& screen, const OscRequest& request) {
  osc_shell_mark(screen, request.payload, request.bel_terminated, false);
}

void osc_inline_file_request(Screen& screen, const OscRequest& request) {
  osc_inline_file(screen, request.payload);
}

void osc_status_request(Screen& screen, const OscRequest& request) {
  osc_status_list(screen, request.payload, request.bel_terminated);
}

struct OscRoute {
  std::string_view number;
  void (*handle)(Screen&, const OscRequest&);
};

// Numbers match as exact strings: "02" or " 2" match nothing.
constexpr std::array<OscRoute, 16> kRoutes{{
    {"0", osc_title},
    {"1", osc_title},
    {"2", osc_title},
    {"4", osc_palette_query},
    {"7", osc_cwd_uri},
    {"8", osc_link_request},
    {"9", osc_9},
    {"10", osc_dynamic_color_query},
    {"11", osc_dynamic_color_query},
    {"12", osc_dynamic_color_query},
    {"52", osc_clipboard},
    {"133", osc_shell_mark_relayed},
    {"633", osc_shell_mark_local},
    {"777", osc_777},
    {"1337", osc_inline_file_request},
    {"7501", osc_status_request},
}};

}  // namespace

void Screen::osc_dispatch(bool bel_terminated) {
  // The parser stores valid UTF-8; anything else is read with U+FFFD for each
  // bad byte.
  std::string repaired;
  std::string_view text = parser.osc_buffer;
  if (!is_valid_utf8(text)) {
    repaired = to_text_lossy(text);
    text = repaired;
  }

  OscRequest request;
  request.bel_terminated = bel_terminated;
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) {
    request.number = text;
  } else {
    request.number = text.substr(0, semicolon);
    request.payload = text.substr(semicolon + 1);
  }

  for (const OscRoute& route : kRoutes) {
    if (route.number == request.number) {
      route.handle(*this, request);
      break;
    }
  }
  // Emptied, but its capacity stays for the next OSC.
  parser.osc_buffer.clear();
}

void osc_title(Screen& screen, const OscRequest& request) {
  const std::string_view payload = request.payload;
  if (payload.size() > kTitleLimit) return;
  // The title reaches the client inside a sequence; a control character in it
  // would be acted on there, so such a title is not taken.
  if (holds_control_characters(payload)) return;
  ShellIntegration& shell = screen.integration;
  const bool sets_icon = request.number != "2";
  const bool sets_title = request.number != "1" || !screen.features.osc1_icon_only;
  if (sets_icon) shell.icon_name.assign(payload);
  if (sets_title) {
    shell.title.assign(payload);
    screen.queues.events.push_back(TerminalEvent{TerminalEvent::Title{std::string(payload)}});
  }
}

}  // namespace quenlar
