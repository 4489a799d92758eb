#pragma once
// The known picture the output program draws last, over the whole window at
// its size: on row 0 a heading that names the size and the run's tag, and
// on every cell a character and a style that follow from its position alone
// (ASCII, CJK and Hangul double-width characters; palette and direct colours
// for foreground and background; bold, italic, underline and inverse). The
// program writes it with pattern_bytes; the stress run compares the client's
// screen with pattern_row cell by cell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vt/src/screen/grid/cell.hpp"
#include "vt/src/screen/grid/style.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar::stress {

// One cell of the picture. A double-width character's right half is a cell
// of its own whose ch is kWideTail.
struct PatternCell {
  std::uint32_t ch = ' ';
  Style style;
};

// What row 0 begins with: "final COLSxROWS TAG".
inline std::string pattern_heading(int cols, int rows, std::string_view tag) {
  return "final " + std::to_string(cols) + "x" + std::to_string(rows) + " " + std::string(tag);
}

// The style of the run of cells that starts at column `col` of row `row`.
inline Style pattern_style(int row, int col) {
  const auto r = static_cast<std::uint32_t>(row);
  const auto c = static_cast<std::uint32_t>(col);
  Style style;
  switch ((r + c / 8) % 5) {
    case 0:
      style.fg = static_cast<CellColor>((r * 7 + c) % 256);
      style.bg = static_cast<CellColor>((r + c * 3) % 256);
      break;
    case 1:
      style.fg = direct_color(r * 5, c, r + c);
      style.bg = direct_color(c * 3, r, 255 - c % 256);
      style.flags = CellFlag::Bold;
      break;
    case 2:
      style.fg = static_cast<CellColor>((r + c) % 256);
      style.bg = direct_color(r, c * 7, 40);
      style.ul_style = UnderlineStyle::Single;
      break;
    case 3:
      style.fg = direct_color(255 - r % 256, 128, c);
      style.flags = CellFlag::Italic;
      break;
    default:
      style.bg = static_cast<CellColor>((r * 3 + c * 5) % 256);
      style.flags = CellFlag::Inverse;
      break;
  }
  return style;
}

// The cols cells of one row of the picture.
inline std::vector<PatternCell> pattern_row(int cols, int rows, int row, std::string_view tag) {
  std::vector<PatternCell> cells;
  cells.reserve(static_cast<std::size_t>(cols));
  if (row == 0) {
    for (const char ch : pattern_heading(cols, rows, tag).substr(0, static_cast<std::size_t>(cols))) {
      cells.push_back({static_cast<unsigned char>(ch), Style{}});
    }
  }
  while (static_cast<int>(cells.size()) < cols) {
    const int col = static_cast<int>(cells.size());
    const Style style = pattern_style(row, col & ~7);
    const auto n = static_cast<std::uint32_t>(row * 131 + col * 17);
    // Every third run of eight columns is double-width text, as long as a
    // whole character still fits on the row.
    if ((row + col / 8) % 3 == 1 && col + 1 < cols) {
      const std::uint32_t wide = n % 2 == 0 ? 0x4E00 + n % 0x5200 : 0xAC00 + n % 0x2BA4;
      cells.push_back({wide, style});
      cells.push_back({kWideTail, style});
    } else {
      cells.push_back({0x21 + n % 94, style});
    }
  }
  return cells;
}

// The SGR sequence that sets exactly this style.
inline std::string pattern_sgr(const Style& style) {
  std::string out = "\x1b[0";
  const auto add_color = [&](CellColor color, int base) {
    if (color == kDefaultColor) return;
    if (is_direct_color(color)) {
      out += ";" + std::to_string(base) + ";2;" + std::to_string(color >> 16 & 0xFF) + ";" +
             std::to_string(color >> 8 & 0xFF) + ";" + std::to_string(color & 0xFF);
    } else {
      out += ";" + std::to_string(base) + ";5;" + std::to_string(color);
    }
  };
  add_color(style.fg, 38);
  add_color(style.bg, 48);
  if ((style.flags & CellFlag::Bold) != 0) out += ";1";
  if ((style.flags & CellFlag::Italic) != 0) out += ";3";
  if ((style.flags & CellFlag::Inverse) != 0) out += ";7";
  if (style.ul_style == UnderlineStyle::Single) out += ";4";
  return out + "m";
}

// The bytes that draw the whole picture: a full reset first, so nothing
// the output before left on (a link, a mode, a margin) shows in it; then
// row by row from its first column, each style change once. The cursor ends
// at the top left.
inline std::string pattern_bytes(int cols, int rows, std::string_view tag) {
  std::string out = "\x1b" "c";
  for (int row = 0; row < rows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    std::optional<Style> pen;
    for (const PatternCell& cell : pattern_row(cols, rows, row, tag)) {
      if (cell.ch == kWideTail) continue;
      if (pen != cell.style) {
        out += pattern_sgr(cell.style);
        pen = cell.style;
      }
      push_utf8(out, cell.ch);
    }
  }
  return out + "\x1b[0m\x1b[H";
}

}  // namespace quenlar::stress
