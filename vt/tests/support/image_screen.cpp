/*
 * Helpers for image tests that work on a Screen directly: a grid filled with per-row letters, a
 * text dump of that grid, the sixel and kitty handlers fed the way the parser feeds them, and
 * base64 for encoded payloads.
 */
#include "vt/tests/support/image_screen.hpp"

namespace quenlar::testing {

Screen lettered_screen(std::int32_t cols, std::int32_t rows) {
  Screen screen(cols, rows);
  for (std::int32_t r = 0; r < screen.rows(); ++r) {
    for (Cell& cell : screen.write_row(r)) cell.set_ch(static_cast<std::uint32_t>('a' + r % 26));
  }
  return screen;
}

std::vector<std::string> grid_dump(const Screen& screen) {
  std::vector<std::string> out;
  for (const Row& row : screen.grid()) {
    std::string text;
    for (const Cell& cell : row) text += cell == kBlankCell ? '.' : static_cast<char>(cell.ch());
    out.push_back(text);
  }
  return out;
}

void run_sixel(Screen& screen, std::string_view data) {
  // The handler reads its input from the parser's string buffer, so the buffer is filled first and
  // cleared afterwards, leaving nothing for later feeds.
  screen.parser.string_buffer.assign(data);
  screen.finish_sixel();
  screen.parser.string_buffer.clear();
}

void run_kitty(Screen& screen, std::string_view command) {
  screen.parser.string_buffer.assign(command);
  screen.handle_kitty_graphics();
  screen.parser.string_buffer.clear();
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto at = [&](std::size_t k) {
      return i + k < bytes.size() ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k])) : 0u;
    };
    const std::uint32_t v = at(0) << 16 | at(1) << 8 | at(2);
    const std::size_t present = std::min<std::size_t>(bytes.size() - i, 3);
    // k <= present keeps present + 1 characters and pads the rest; e.g. "M" gives v = 0x4D0000 and
    // "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= present ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

}  // namespace quenlar::testing
