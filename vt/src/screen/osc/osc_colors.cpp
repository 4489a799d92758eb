// Colour queries: the palette (OSC 4) and the default foreground, background
// and cursor colours (OSC 10, 11, 12). Setting a colour is not supported and
// changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vt/src/screen/osc/osc_handlers.hpp"
#include "vt/src/screen/replies/reply_format.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

// Palette indices that are answered at all.
constexpr std::uint32_t kPaletteMax = 255;
// The 16 base colours come from the Screen's palette.
constexpr std::uint32_t kBaseColors = 16;
// Indices 16 to 231 form the 6x6x6 cube, 232 to 255 the grey ramp.
constexpr std::uint32_t kGreyStart = 232;
// Longest index text answered ("255").
constexpr std::size_t kIndexDigitsMax = 3;

constexpr std::uint32_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

std::uint32_t extended_color(std::uint32_t index) {
  if (index >= kGreyStart) {
    const std::uint32_t level = (index - kGreyStart) * 10 + 8;
    return (level << 16) | (level << 8) | level;
  }
  const std::uint32_t cube = index - kBaseColors;
  return (kCubeLevels[cube / 36] << 16) | (kCubeLevels[cube / 6 % 6] << 8) | kCubeLevels[cube % 6];
}

// The palette index of an index text, or none when it is not 1 to 3 ASCII
// digits of at most 255. The answer echoes the index text, and it is typed
// into the shell: anything but a plain number there could run as a command.
std::optional<std::uint32_t> palette_index(std::string_view text) {
  if (text.empty() || text.size() > kIndexDigitsMax) return std::nullopt;
  std::uint32_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(ch - '0');
  }
  if (value > kPaletteMax) return std::nullopt;
  return value;
}

}  // namespace

void osc_palette_query(Screen& screen, const OscRequest& request) {
  std::string_view rest = request.payload;
  // Pairs "index;colour"; a last index without a following ";" is dropped.
  while (true) {
    const std::size_t index_end = rest.find(';');
    if (index_end == std::string_view::npos) return;
    const std::string_view index_text = rest.substr(0, index_end);
    rest.remove_prefix(index_end + 1);
    const std::size_t colour_end = rest.find(';');
    const std::string_view colour = rest.substr(0, colour_end);
    if (colour == "?") {
      const auto index = palette_index(index_text);
      if (index.has_value() && (*index < kBaseColors || screen.identity.has_value())) {
        const std::uint32_t color =
            *index < kBaseColors ? screen.colors.palette[*index] : extended_color(*index);
        std::string& out = screen.queues.replies;
        out += "\x1b]4;";
        out += index_text;
        out += ';';
        push_rgb_spec(out, color);
        out += request.terminator();
      }
    }
    if (colour_end == std::string_view::npos) return;
    rest.remove_prefix(colour_end + 1);
  }
}

void osc_dynamic_color_query(Screen& screen, const OscRequest& request) {
  if (request.payload.find('?') == std::string_view::npos) return;
  const Colors& colors = screen.colors;
  const std::uint32_t color = request.number == "10"   ? colors.default_fg
                              : request.number == "11" ? colors.default_bg
                                                       : colors.cursor_color;
  std::string& out = screen.queues.replies;
  out += "\x1b]";
  out += request.number;
  out += ';';
  push_rgb_spec(out, color);
  out += request.terminator();
}

}  // namespace quenlar
