// Scrolling the region (rows or, with left/right margins, a rectangle), the
// history it feeds, inserting and deleting lines, and image placements that
// follow the rows.

#include <algorithm>

#include "vt/src/screen/print.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

void retain_visible_placements(std::vector<ImagePlacement>& placements, std::int32_t screen_rows) {
  std::erase_if(placements, [screen_rows](const ImagePlacement& p) {
    return !(static_cast<std::int64_t>(p.row) + p.rows > 0 && p.row < screen_rows);
  });
}

void Screen::unwrap_row(std::int32_t r) {
  if (r < 0 || r >= rows_ || cols_ <= 0) return;
  // Only a stored cell can carry the flag: a row that does not reach its
  // last cell is not wrapped and stays as it is.
  if (!row(r).back().has(CellFlag::Wrapped)) return;
  write_row(r)[static_cast<std::size_t>(cols_ - 1)].clear(CellFlag::Wrapped);
}

void Screen::move_placements_by(std::int32_t delta) {
  for (ImagePlacement& p : images.placements) p.row += delta;
  retain_visible_placements(images.placements, rows_);
}

// The row at row_it has just left the grid's region. It goes to the history
// (or is dropped) and the slot gets a blank row. Only the row's stored cells
// move: the handle itself, or a right-sized copy when its storage is much
// larger than what it holds.
void Screen::push_history(std::vector<Row>::iterator row_it, bool keep_in_history) {
  if (keep_in_history) ++content.history_lines;
  if (!keep_in_history || content.history_limit == 0) {
    blank_whole_row(*row_it);
    return;
  }
  Row& leaving = *row_it;
  if (!History::storage_fits(leaving.capacity(), leaving.extent())) {
    // The slot keeps its larger storage for the lines to come.
    content.history.push_copy_within(leaving, static_cast<std::size_t>(content.history_limit));
    blank_whole_row(leaving);
    return;
  }
  // The oldest row gives its storage to the slot when it is still plain
  // and nothing else (the store, a snapshot) holds it.
  content.history.push_back_within(leaving, static_cast<std::size_t>(content.history_limit));
  blank_whole_row(leaving);
}

namespace {

// Moves the rows [first, last) so that the row at `from` comes first, as
// std::rotate does; by one row either way it swaps neighbours, which moves
// only the rows' handles.
void rotate_rows(std::vector<Row>::iterator first, std::vector<Row>::iterator from, std::vector<Row>::iterator last) {
  if (from == first || from == last) return;
  if (from == first + 1) {
    for (auto it = first; it + 1 != last; ++it) it->swap(*(it + 1));
  } else if (from == last - 1) {
    for (auto it = last - 1; it != first; --it) it->swap(*(it - 1));
  } else {
    std::rotate(first, from, last);
  }
}

}  // namespace

void Screen::scroll_up_one() {
  forget_last_print();
  if (horizontal_margins_in_force()) {
    scroll_rect(margins.scroll_top, margins.scroll_bottom, true);
    return;
  }
  const std::int32_t top = margins.scroll_top;
  const std::int32_t bottom = margins.scroll_bottom;
  const bool to_history = top == 0 && !modes.alt_screen;
  if (top == 0 && bottom == rows_ - 1) {
    // The whole screen: row 0 leaves, a blank row enters at the bottom, and
    // no soft wrap changes. The ring advances instead of every row handle
    // moving.
    push_history(grid_.begin() + static_cast<std::ptrdiff_t>(top_), to_history);
    top_ = top_ + 1 == grid_.size() ? 0 : top_ + 1;
    if (modes.alt_screen) {
      // A partial region in all but name: the alternate screen keeps no
      // continuation across the scroll.
      unwrap_row(bottom - 1);
    }
    move_placements(-1);
    return;
  }
  put_rows_in_order();
  auto first = grid_.begin() + top;
  auto last = grid_.begin() + bottom + 1;
  rotate_rows(first, first + 1, last);
  push_history(last - 1, to_history);
  // A partial region: the rows at its edges no longer continue.
  unwrap_row(top - 1);
  unwrap_row(bottom - 1);
  move_placements(-1);
}

void Screen::scroll_down_one() {
  forget_last_print();
  if (horizontal_margins_in_force()) {
    scroll_rect(margins.scroll_top, margins.scroll_bottom, false);
    return;
  }
  const std::int32_t top = margins.scroll_top;
  const std::int32_t bottom = margins.scroll_bottom;
  put_rows_in_order();
  auto first = grid_.begin() + top;
  auto last = grid_.begin() + bottom + 1;
  rotate_rows(first, last - 1, last);
  blank_whole_row(*first);
  unwrap_row(top - 1);
  unwrap_row(bottom);
  if (top == 0 && !modes.alt_screen) unwrap_last_history_row();
  move_placements(1);
}

void Screen::scroll_rect(std::int32_t top, std::int32_t bottom, bool up, std::int32_t count) {
  if (!(0 <= top && top <= bottom && bottom < rows_) || count <= 0) return;
  forget_last_print();
  const std::int32_t left = margins.left_margin;
  const std::int32_t right = std::min(margins.right_margin + 1, cols_);
  if (left >= right) return;
  for (std::int32_t r = top; r <= bottom; ++r) {
    Row& row = write_row(r);
    repair_cut(*this, row, left);
    if (right < cols_) repair_cut(*this, row, right);
  }
  // Every row moves by the whole count in one pass, so a large count costs
  // no more than one step.
  const std::int32_t k = std::min(count, bottom - top + 1);
  const Cell blank = erased_cell();
  const auto from = static_cast<std::size_t>(left);
  const auto to = static_cast<std::size_t>(right);
  auto copy_between_margins = [&](std::int32_t src, std::int32_t dst) {
    const Row& source = row(src);
    Cell* cells = write_row(dst).write_cells(to);
    for (std::size_t c = from; c < to; ++c) cells[c] = source[c];
  };
  if (up) {
    for (std::int32_t r = top; r + k <= bottom; ++r) copy_between_margins(r + k, r);
    for (std::int32_t r = bottom - k + 1; r <= bottom; ++r) write_row(r).blank(from, to, blank);
  } else {
    for (std::int32_t r = bottom; r - k >= top; --r) copy_between_margins(r - k, r);
    for (std::int32_t r = top; r < top + k; ++r) write_row(r).blank(from, to, blank);
  }
  for (std::int32_t r = top; r <= bottom; ++r) unwrap_row(r);
  images.placements.clear();
}

void Screen::right_size_rows() {
  auto right_size = [](Row& row) {
    if (row.owns_storage() && row.storage_oversized()) row = row.compacted();
  };
  for (std::int32_t r = 0; r < rows_; ++r) {
    if (row(r).owns_storage() && row(r).storage_oversized()) right_size(write_row(r));
  }
  for (Row& row : content.saved_grid) right_size(row);
}

void Screen::insert_lines(std::int32_t n) { shift_lines(n, true); }

void Screen::delete_lines(std::int32_t n) { shift_lines(n, false); }

// IL and DL: the rows from the cursor's to the region's bottom move down
// (insert) or up (delete) by n, and the rows that come free are blanked.
void Screen::shift_lines(std::int32_t n, bool insert) {
  cursor.pending_wrap = false;
  const std::int32_t row = cursor.cursor_row;
  if (row < margins.scroll_top || row > margins.scroll_bottom) return;
  forget_last_print();
  const std::int32_t span = margins.scroll_bottom - row + 1;
  if (horizontal_margins_in_force()) {
    if (cursor.cursor_col < margins.left_margin || cursor.cursor_col > margins.right_margin) return;
    scroll_rect(row, margins.scroll_bottom, !insert, std::min(n, span));
    cursor.cursor_col = margins.left_margin;
    return;
  }
  const std::int32_t k = std::clamp(n, 0, span);
  put_rows_in_order();
  auto first = grid_.begin() + row;
  auto last = grid_.begin() + margins.scroll_bottom + 1;
  std::rotate(first, insert ? last - k : first + k, last);
  const auto freed = insert ? first : last - k;
  const Cell blank = erased_cell();
  for (auto it = freed; it != freed + k; ++it) it->assign(static_cast<std::size_t>(cols_), blank);
  unwrap_row(row - 1);
  unwrap_row(insert ? margins.scroll_bottom : margins.scroll_bottom - k);
  if (row == 0 && !modes.alt_screen) unwrap_last_history_row();
  images.placements.clear();
}

}  // namespace quenlar
