#pragma once
// Helpers of printing that the editing operations share.

#include <cstdint>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar {

class Screen;

// Blanks a double-width character that a write is about to cut: the cell at
// col (a right half) and, when the cell before it holds a double-width
// character, that one too get ch 0x20 and no cluster. The style and the
// cell's own bits stay. A column outside the row does nothing. The row is
// one of `screen`'s, whose clusters give their base characters.
void clear_wide_pair(const Screen& screen, Row& row, std::int32_t col);

// Repairs a cut at col: runs clear_wide_pair when the cell there is a right half.
inline void repair_cut(const Screen& screen, Row& row, std::int32_t col) {
  const Row& cells = row;
  if (col >= 0 && static_cast<std::size_t>(col) < cells.size() && cells[static_cast<std::size_t>(col)].is_wide_tail())
    clear_wide_pair(screen, row, col);
}

}  // namespace quenlar
