#pragma once
// Output that gives every cell a style of its own: each frame redraws the
// whole window, row by row from its first column, every cell a character in
// a direct colour never used before (a counter through the 2^24 colours).
// What a program drawing a picture in true colour writes at its worst, and
// what the style table must take without losing a colour.

#include <cstdint>
#include <string>

namespace quenlar::bench {

// One frame of cols x rows cells, the first in colour `first`; returns the
// bytes and advances `first` past the frame's colours.
inline std::string own_style_frame(std::uint32_t cols, std::uint32_t rows, std::uint32_t& first) {
  std::string out;
  out.reserve(static_cast<std::size_t>(cols) * rows * 20);
  for (std::uint32_t r = 0; r < rows; ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H";
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::uint32_t colour = first++ & 0xFFFFFF;
      out += "\x1b[38;2;" + std::to_string(colour >> 16) + ";" + std::to_string((colour >> 8) & 0xFF) + ";" +
             std::to_string(colour & 0xFF) + "m";
      out += static_cast<char>('a' + (r + c) % 26);
    }
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace quenlar::bench
