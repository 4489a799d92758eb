#pragma once
// The client's screen against the known final picture, cell by cell: the
// size, every cell's character (a double-width character and its right
// half) and its style's colours, attributes and underline.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/stress/final_pattern.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::stress {

// Empty when the screen shows the picture exactly; otherwise the first
// differences, at most `limit` of them.
inline std::string compare_with_pattern(const Screen& screen, int cols, int rows, std::string_view tag,
                                        int limit = 8) {
  if (screen.cols() != cols || screen.rows() != rows) {
    return "the screen is " + std::to_string(screen.cols()) + "x" + std::to_string(screen.rows()) +
           ", the picture " + std::to_string(cols) + "x" + std::to_string(rows) + "\n";
  }
  const auto text = [](std::uint32_t ch, const Style& s) {
    return "U+" + std::to_string(ch) + " fg " + std::to_string(s.fg) + " bg " + std::to_string(s.bg) + " flags " +
           std::to_string(s.flags) + " underline " + std::to_string(static_cast<int>(s.ul_style)) + " colour " +
           std::to_string(s.ul_color) + " link " + std::to_string(s.link);
  };
  std::string differences;
  int found = 0;
  for (int row = 0; row < rows && found < limit; ++row) {
    const std::vector<PatternCell> expected = pattern_row(cols, rows, row, tag);
    for (int col = 0; col < cols && found < limit; ++col) {
      const PatternCell& want = expected[static_cast<std::size_t>(col)];
      const Cell& cell = screen.cell(row, col);
      const std::uint32_t ch = cell.is_wide_tail() ? kWideTail : screen.base_char(cell);
      Style got = screen.style_of(cell);
      // A right half shows its left half's style; only its place is checked.
      if (want.ch == kWideTail) got = want.style;
      if (ch != want.ch || got != want.style || cell.has_cluster()) {
        differences += "row " + std::to_string(row) + " col " + std::to_string(col) + ": " + text(ch, got) +
                       ", not " + text(want.ch, want.style) + "\n";
        ++found;
      }
    }
  }
  return differences;
}

}  // namespace quenlar::stress
