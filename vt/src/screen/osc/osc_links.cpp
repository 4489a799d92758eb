// The working directory URI (OSC 7) and hyperlinks (OSC 8).

#include <string>
#include <string_view>

#include "vt/src/screen/grid/hyperlinks.hpp"
#include "vt/src/screen/osc/osc.hpp"
#include "vt/src/screen/osc/osc_handlers.hpp"
#include "vt/src/screen/osc/osc_text.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kKittyScheme = "kitty-shell-cwd://";

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// "%" and two hex digits become the byte they spell; every other byte, a lone
// "%" included, is kept.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

void osc_cwd_uri(Screen& screen, const OscRequest& request) {
  const std::string_view payload = request.payload;
  if (payload.empty()) {
    if (screen.set_cwd("")) screen.integration.osc7_uri.clear();
    return;
  }
  // The URI is sent to the client as received; one holding a control
  // character is not taken.
  if (holds_control_characters(payload)) return;
  std::string_view rest;
  bool file_scheme = false;
  if (payload.starts_with(kFileScheme)) {
    rest = payload.substr(kFileScheme.size());
    file_scheme = true;
  } else if (payload.starts_with(kKittyScheme)) {
    rest = payload.substr(kKittyScheme.size());
  } else {
    return;
  }
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return;
  const std::string_view path = rest.substr(slash);  // the host is dropped
  const bool taken = file_scheme ? screen.set_cwd(to_text_lossy(percent_decode(path))) : screen.set_cwd(path);
  if (taken) screen.integration.osc7_uri.assign(payload);
}

void osc_link_request(Screen& screen, const OscRequest& request) {
  const std::string_view payload = request.payload;
  const std::size_t semicolon = payload.find(';');
  if (semicolon != std::string_view::npos) {
    const std::string_view uri = payload.substr(semicolon + 1);
    const std::string_view id =
        screen.features.link_ids ? find_link_id_param(payload.substr(0, semicolon)).value_or("") : "";
    // The URI and id are written to the client with every linked cell; one
    // holding a control character that the client would act on ends the link,
    // as an over-long one does.
    if (holds_control_characters(uri) || holds_control_characters(id)) {
      screen.cursor.pen_link = 0;
      return;
    }
  }
  osc_hyperlink(screen, payload);
}

}  // namespace quenlar
