#pragma once
// Helpers of printing that the editing operations share.

#include <cstdint>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar {

// Blanks a double-width character that a write is about to cut: the cell at
// col (a right half) and, when the cell before it holds a double-width
// character, that one too get ch 0x20 and no cluster. Colours, link and flags
// stay. A column outside the row does nothing.
void clear_wide_pair(Row& row, std::int32_t col);

// Repairs a cut at col: runs clear_wide_pair when the cell there is a right half.
inline void repair_cut(Row& row, std::int32_t col) {
  const Row& cells = row;
  if (col >= 0 && static_cast<std::size_t>(col) < cells.size() && cells[static_cast<std::size_t>(col)].ch == kWideTail)
    clear_wide_pair(row, col);
}

}  // namespace quenlar
