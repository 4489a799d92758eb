#pragma once
// The output of the frames the diff is measured with: a screen of coloured
// text, one line per row, and a change of one row (a typed line) or of every
// row. The same bytes every time, so the wire test pins what they make the
// renderer send.

#include <cstddef>
#include <string>

namespace quenlar::bench {

// A screen of coloured text, one line per row, to start every frame from.
inline std::string full_screen(int cols, int rows, int salt) {
  std::string out = "\x1b[H";
  for (int r = 0; r < rows; ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H\x1b[3" + std::to_string((r + salt) % 8) + "m";
    std::string line;
    while (static_cast<int>(line.size()) < cols - 1) line += "word" + std::to_string((r * 7 + salt) % 1000) + " ";
    out += line.substr(0, static_cast<std::size_t>(cols - 1));
  }
  return out + "\x1b[m";
}

// A change of one row (a typed line) or of every row (the whole screen in
// other words and colours), the `n`th of a series.
inline std::string frame_change(int cols, int rows, int changed_rows, int n) {
  if (changed_rows == rows) return full_screen(cols, rows, n);
  return "\x1b[" + std::to_string(rows / 2) + ";1H$ typed " + std::to_string(n) + "\x1b[K";
}

}  // namespace quenlar::bench
