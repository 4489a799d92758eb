/*
 * Turns the diff of a client state into a ClientInput: UserMessage decodes it into instructions,
 * and each one becomes, in the client's order, keystrokes for the shell, a clamped window size or
 * theme colours. A resize also sets the size the shell starts at, and a failed start is turned
 * into text for the client's screen.
 */
#include "src/server/client_input.hpp"

#include <algorithm>

#include "vivo-core/src/wire/user_message.hpp"

namespace quenlar {
namespace {

ThemeColors theme_colors(const ThemeMessage& theme) {
  // Bits above 0xRRGGBB are cleared from each colour.
  ThemeColors colors{theme.fg & kRgbMask, theme.bg & kRgbMask, theme.cursor & kRgbMask,
                     std::nullopt};
  // Any other palette length leaves palette empty, so the screen keeps its own.
  if (theme.palette.size() == kThemePaletteEntries) {
    std::array<std::uint32_t, kThemePaletteEntries> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = theme.palette[i] & kRgbMask;
    colors.palette = palette;
  }
  return colors;
}

}  // namespace

std::string start_failure_message(const Error& error) {
  return "quenlar: cannot start the command: " + error.chain_text() + "\r\n";
}

WindowSize clamp_window_size(std::uint16_t cols, std::uint16_t rows) {
  // Each side is clamped on its own. A width of 1000 becomes kMaxClientCols while the rows are
  // kept.
  return WindowSize{std::min(cols, kMaxClientCols), std::min(rows, kMaxClientRows)};
}

ClientInput decode_client_input(std::string_view diff) {
  ClientInput input;
  if (diff.empty()) return input;
  auto decoded = UserMessage::decode(diff);
  // A diff that fails to decode gives the same empty input as an empty diff.
  if (!decoded) return input;
  for (UserInstruction& instruction : *decoded) {
    if (auto* keystroke = std::get_if<Keystroke>(&instruction)) {
      if (!keystroke->keys.empty()) input.actions.emplace_back(ShellKeys{std::move(keystroke->keys)});
    } else if (const auto* resize = std::get_if<ResizeMessage>(&instruction)) {
      // A resize with a zero side is dropped and does not touch start_size.
      if (resize->width == 0 || resize->height == 0) continue;
      const WindowSize size = clamp_window_size(resize->width, resize->height);
      input.actions.emplace_back(size);
      // Later resizes overwrite this, so the shell starts at the last one in the diff.
      input.start_size = size;
      input.has_sized_resize = true;
    } else if (const auto* theme = std::get_if<ThemeMessage>(&instruction)) {
      input.actions.emplace_back(theme_colors(*theme));
    }
  }
  return input;
}

}  // namespace quenlar
