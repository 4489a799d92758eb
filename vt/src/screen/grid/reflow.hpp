#pragma once
// Rewrapping rows to a new width. Rows chained by soft wraps (Wrapped on a
// row's last cell) are joined into logical lines and split again at the new
// width; double-width characters stay whole and the cursor follows the cell
// it stood on.

#include <cstdint>
#include <limits>
#include <vector>

#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/history/history.hpp"

namespace quenlar {

// Most rows the history keeps after a rewrap; the owner's own, usually lower,
// limit is applied afterwards.
inline constexpr std::size_t kReflowHistoryCap = 5000;

// A cursor row that matches no row: there is no cursor to follow.
inline constexpr std::uint64_t kNoCursorRow = std::numeric_limits<std::uint64_t>::max();

struct ReflowResult {
  std::vector<Row> rows;  // each exactly `width` cells
  bool cursor_found = false;
  // The cursor's position in rows; cursor_row may equal rows.size(): the
  // start of a line after the last one.
  std::uint64_t cursor_row = 0;
  std::uint64_t cursor_col = 0;
  bool cursor_beyond = false;  // cursor_found and cursor_row >= rows.size()
  // The cursor stood just after the last cell of a line that now ends exactly
  // at a row boundary: it is on that last cell, with a pending wrap.
  bool cursor_pending_wrap = false;
};

// Where the cursor lands after reflow_grid.
struct GridCursor {
  std::int32_t col = 0;
  std::int32_t row = 0;
  bool pending_wrap = false;
  friend bool operator==(const GridCursor&, const GridCursor&) = default;
};

// Rewraps `rows` (consumed) to `width` cells, following the cursor at
// (cursor_row, cursor_col); cursor_row kNoCursorRow follows none. A cursor
// column at or past a row's end stands after its content. The rows' style ids
// refer to `styles`, where the pads before wide characters find theirs.
ReflowResult reflow_rows(std::vector<Row> rows, std::uint64_t width, std::uint64_t cursor_row,
                         std::uint64_t cursor_col, StyleTable& styles);

// Rewraps the grid to cols x rows: blank rows below the cursor are dropped
// first, rows that no longer fit at the top move into `history` (which keeps
// at most kReflowHistoryCap rows), and blank rows fill the grid to `rows`.
// A cursor column of cols stands in the pending-wrap position after the last
// cell. The grid's style ids refer to the history's table. Returns the
// cursor's new place.
GridCursor reflow_grid(History& history, std::vector<Row>& grid, std::int32_t cols, std::int32_t rows,
                       std::int32_t cursor_col, std::int32_t cursor_row);

// True when the row holds only blank cells (an empty row is blank).
bool is_blank_row(const Row& row);

}  // namespace quenlar
