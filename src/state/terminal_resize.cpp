// Changing the terminal's size: the main screen and the history are
// rewrapped to the new width, the alternate screen is cut, the cursors are
// kept inside the new size, and the live store restarts.

#include <algorithm>

#include "src/state/terminal.hpp"
#include "src/state/terminal_history.hpp"
#include "vt/src/screen/grid/reflow.hpp"

namespace quenlar {

namespace {

void clamp_saved(SavedCursor& saved, std::int32_t cols, std::int32_t rows) {
  saved.col = std::clamp(saved.col, 0, cols - 1);
  saved.row = std::clamp(saved.row, 0, rows - 1);
}

// The alternate screen is not rewrapped: its rows are cut or padded.
void cut_alternate_grid(Screen& s, std::int32_t cols, std::int32_t rows) {
  std::vector<Row>& grid = s.mutable_grid();
  const auto height = static_cast<std::size_t>(rows);
  const auto width = static_cast<std::size_t>(cols);
  if (grid.size() > height) grid.resize(height);
  for (Row& row : grid) {
    // A cut between the halves of a double-width character leaves no half.
    if (row.size() > width && width > 0 && static_cast<const Row&>(row)[width].is_wide_tail()) row[width - 1] = kBlankCell;
    row.resize(width, kBlankCell);
  }
  while (grid.size() < height) grid.push_back(blank_row(cols));
}

void resize_screen(Screen& s, std::int32_t cols, std::int32_t rows) {
  const bool width_changed = cols != s.cols();
  History& history = s.content.history;
  if (width_changed) s.reflow_history(history, cols);

  CursorState& cur = s.cursor;
  if (!s.modes.alt_screen) {
    // A pending wrap stands one column past the last cell.
    const std::int32_t col = cur.pending_wrap ? cur.cursor_col + 1 : cur.cursor_col;
    const GridCursor moved = reflow_grid(history, s.mutable_grid(), cols, rows, col, cur.cursor_row);
    cur.cursor_col = moved.col;
    cur.cursor_row = moved.row;
    for (SavedCursor& saved : cur.saved_cursors) clamp_saved(saved, cols, rows);
    s.apply_size(cols, rows);
    cur.pending_wrap = moved.pending_wrap;
  } else {
    cut_alternate_grid(s, cols, rows);
    cur.cursor_col = std::clamp(cur.cursor_col, 0, cols - 1);
    cur.cursor_row = std::clamp(cur.cursor_row, 0, rows - 1);
    SavedCursor& main_saved = cur.saved_cursors[0];
    if (!s.content.saved_grid.empty()) {
      const GridCursor moved =
          reflow_grid(history, s.content.saved_grid, cols, rows, main_saved.col, main_saved.row);
      main_saved.col = moved.col;
      main_saved.row = moved.row;
    } else {
      clamp_saved(main_saved, cols, rows);
    }
    clamp_saved(cur.saved_cursors[1], cols, rows);
    s.apply_size(cols, rows);
  }

  // After a change of width the newest history row never claims to continue
  // into the grid.
  if (width_changed && !history.empty() && !history.back().empty() &&
      static_cast<const Row&>(history.back()).back().has(CellFlag::WidePad | CellFlag::Wrapped)) {
    Cell& last = history.back().back();
    if (last.has(CellFlag::WidePad)) {
      last = kBlankCell;
    } else {
      last.clear(CellFlag::Wrapped);
    }
  }
  trim_history_to_limit(s);
}

}  // namespace

void Terminal::resize(std::uint16_t width, std::uint16_t height) {
  const std::int32_t c = std::min(width, kMaxCols);
  const std::int32_t r = std::min(height, kMaxRows);
  if (c != 0 && r != 0 && (c != screen.cols() || r != screen.rows())) resize_screen(screen, c, r);
  ++resize_count;
  // Every stored row has the old width: the store restarts from here.
  if (store) store->lock()->reset(screen);
}

}  // namespace quenlar
