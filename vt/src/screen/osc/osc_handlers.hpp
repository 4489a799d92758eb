#pragma once
// The handlers Screen::osc_dispatch routes to, one per OSC number family.
// Internal to the OSC files.

#include <string_view>

namespace quenlar {

class Screen;

// One OSC as the dispatcher hands it over.
struct OscRequest {
  std::string_view number;   // the text before the first ";"
  std::string_view payload;  // everything after it
  bool bel_terminated = false;
  // Answers end with the request's own terminator.
  std::string_view terminator() const { return bel_terminated ? "\a" : "\x1b\\"; }
};

void osc_title(Screen& screen, const OscRequest& request);
void osc_palette_query(Screen& screen, const OscRequest& request);
void osc_dynamic_color_query(Screen& screen, const OscRequest& request);
void osc_cwd_uri(Screen& screen, const OscRequest& request);
void osc_link_request(Screen& screen, const OscRequest& request);
void osc_clipboard(Screen& screen, const OscRequest& request);
void osc_9(Screen& screen, const OscRequest& request);
void osc_777(Screen& screen, const OscRequest& request);

}  // namespace quenlar
