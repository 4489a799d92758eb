#pragma once
// Output that gives every cell a style of its own: each frame redraws the
// whole window, row by row from its first column, every cell a character in
// a direct colour never used before (a counter through the 2^24 colours),
// or, with `backgrounds`, on a direct background colour of its own too. What
// a program drawing a picture in true colour writes at its worst, and what
// the style table must take without losing a colour.
//
// Half-block images: what a program that shows pictures in the terminal
// prints, each cell an upper half block whose foreground is the upper pixel
// and whose background the lower one, both direct colours of the cell's own,
// set by a sequence each (so the pen passes through a style of the new
// foreground on the old background on its way). The image takes all the columns and one row less than the window, and each
// row ends with a reset and a line end, so the first frame scrolls the
// window's earlier rows into the history and each later one moves the cursor
// back up and draws over it: an animation, or a picture viewed after another.

#include <cstdint>
#include <string>

namespace quenlar::bench {

// The parameters of a direct colour: "2;R;G;B".
inline std::string direct_colour_params(std::uint32_t colour) {
  return "2;" + std::to_string(colour >> 16) + ";" + std::to_string((colour >> 8) & 0xFF) + ";" +
         std::to_string(colour & 0xFF);
}

// One frame of cols x rows cells, the first in colour `first`; returns the
// bytes and advances `first` past the frame's colours. The background of a
// cell is its colour with every bit turned.
inline std::string own_style_frame(std::uint32_t cols, std::uint32_t rows, std::uint32_t& first,
                                   bool backgrounds = false) {
  std::string out;
  out.reserve(static_cast<std::size_t>(cols) * rows * (backgrounds ? 38 : 20));
  for (std::uint32_t r = 0; r < rows; ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H";
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::uint32_t colour = first++ & 0xFFFFFF;
      out += "\x1b[38;" + direct_colour_params(colour);
      if (backgrounds) out += ";48;" + direct_colour_params(~colour & 0xFFFFFF);
      out += "m";
      out += static_cast<char>('a' + (r + c) % 26);
    }
  }
  out += "\x1b[0m";
  return out;
}

// One half-block frame of an image cols x (rows - 1) cells, its pixels'
// colours counting on from `pixel`, which moves past them. Every frame but
// the `first` moves the cursor back up over the one before.
inline std::string half_block_frame(std::uint32_t cols, std::uint32_t rows, std::uint32_t& pixel, bool first) {
  const std::uint32_t height = rows > 1 ? rows - 1 : 1;
  std::string out;
  out.reserve(static_cast<std::size_t>(cols) * height * 44 + 16);
  if (!first) out += "\x1b[" + std::to_string(height) + "A";
  for (std::uint32_t r = 0; r < height; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::uint32_t upper = pixel++ & 0xFFFFFF;
      const std::uint32_t lower = ~(pixel++) & 0xFFFFFF;
      out += "\x1b[38;" + direct_colour_params(upper) + "m\x1b[48;" + direct_colour_params(lower) + "m\xE2\x96\x80";  // U+2580
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace quenlar::bench
