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
  Cell& last = write_row(r)[static_cast<std::size_t>(cols_ - 1)];
  last.flags = static_cast<CellFlags>(last.flags & ~CellFlag::Wrapped);
}

void Screen::move_placements(std::int32_t delta) {
  if (images.placements.empty()) return;
  for (ImagePlacement& p : images.placements) p.row += delta;
  retain_visible_placements(images.placements, rows_);
}

// The row at row_it has just left the grid's region. It goes to the history
// (or is dropped) and the slot gets a blank row, reusing the storage of
// whatever row is let go.
void Screen::push_history(std::vector<Row>::iterator row_it, bool keep_in_history) {
  const Cell blank = erased_cell();
  const auto width = static_cast<std::size_t>(cols_);
  if (!keep_in_history) {
    row_it->assign(width, blank);
    return;
  }
  ++content.history_lines;
  if (content.history_limit == 0) {
    row_it->assign(width, blank);
    return;
  }
  content.history.push_back(std::move(*row_it));
  if (content.history.size() > content.history_limit) {
    *row_it = std::move(content.history.front());
    content.history.pop_front();
    row_it->assign(width, blank);
  } else {
    *row_it = Row(width, blank);
  }
}

void Screen::scroll_up_one() {
  if (horizontal_margins_in_force()) {
    scroll_rect(margins.scroll_top, margins.scroll_bottom, true);
    return;
  }
  const std::int32_t top = margins.scroll_top;
  const std::int32_t bottom = margins.scroll_bottom;
  auto first = grid_.begin() + top;
  auto last = grid_.begin() + bottom + 1;
  std::rotate(first, first + 1, last);
  const bool to_history = top == 0 && !modes.alt_screen;
  push_history(last - 1, to_history);
  if (!(top == 0 && bottom == rows_ - 1 && !modes.alt_screen)) {
    // A partial region: the rows at its edges no longer continue.
    unwrap_row(top - 1);
    unwrap_row(bottom - 1);
  }
  move_placements(-1);
}

void Screen::scroll_down_one() {
  if (horizontal_margins_in_force()) {
    scroll_rect(margins.scroll_top, margins.scroll_bottom, false);
    return;
  }
  const std::int32_t top = margins.scroll_top;
  const std::int32_t bottom = margins.scroll_bottom;
  auto first = grid_.begin() + top;
  auto last = grid_.begin() + bottom + 1;
  std::rotate(first, last - 1, last);
  first->assign(static_cast<std::size_t>(cols_), erased_cell());
  unwrap_row(top - 1);
  unwrap_row(bottom);
  if (top == 0 && !modes.alt_screen) unwrap_last_history_row();
  move_placements(1);
}

void Screen::scroll_rect(std::int32_t top, std::int32_t bottom, bool up) {
  if (!(0 <= top && top <= bottom && bottom < rows_)) return;
  const std::int32_t left = margins.left_margin;
  const std::int32_t right = std::min(margins.right_margin + 1, cols_);
  if (left >= right) return;
  for (std::int32_t r = top; r <= bottom; ++r) {
    Row& row = write_row(r);
    repair_cut(row, left);
    if (right < cols_) repair_cut(row, right);
  }
  const Cell blank = erased_cell();
  if (up) {
    for (std::int32_t r = top; r < bottom; ++r) {
      const Row& below = grid_[static_cast<std::size_t>(r + 1)];
      std::copy(below.begin() + left, below.begin() + right, write_row(r).begin() + left);
    }
    Row& last = write_row(bottom);
    std::fill(last.begin() + left, last.begin() + right, blank);
  } else {
    for (std::int32_t r = bottom; r > top; --r) {
      const Row& above = grid_[static_cast<std::size_t>(r - 1)];
      std::copy(above.begin() + left, above.begin() + right, write_row(r).begin() + left);
    }
    Row& first = write_row(top);
    std::fill(first.begin() + left, first.begin() + right, blank);
  }
  for (std::int32_t r = top; r <= bottom; ++r) unwrap_row(r);
  images.placements.clear();
}

void Screen::insert_lines(std::int32_t n) {
  cursor.pending_wrap = false;
  const std::int32_t row = cursor.cursor_row;
  if (row < margins.scroll_top || row > margins.scroll_bottom) return;
  const std::int32_t span = margins.scroll_bottom - row + 1;
  if (horizontal_margins_in_force()) {
    if (cursor.cursor_col < margins.left_margin || cursor.cursor_col > margins.right_margin) return;
    const std::int32_t k = std::min(n, span);
    for (std::int32_t i = 0; i < k; ++i) scroll_rect(row, margins.scroll_bottom, false);
    cursor.cursor_col = margins.left_margin;
    return;
  }
  const std::int32_t k = std::clamp(n, 0, span);
  auto first = grid_.begin() + row;
  auto last = grid_.begin() + margins.scroll_bottom + 1;
  std::rotate(first, last - k, last);
  const Cell blank = erased_cell();
  for (auto it = first; it != first + k; ++it) it->assign(static_cast<std::size_t>(cols_), blank);
  unwrap_row(row - 1);
  unwrap_row(margins.scroll_bottom);
  if (row == 0 && !modes.alt_screen) unwrap_last_history_row();
  images.placements.clear();
}

void Screen::delete_lines(std::int32_t n) {
  cursor.pending_wrap = false;
  const std::int32_t row = cursor.cursor_row;
  if (row < margins.scroll_top || row > margins.scroll_bottom) return;
  const std::int32_t span = margins.scroll_bottom - row + 1;
  if (horizontal_margins_in_force()) {
    if (cursor.cursor_col < margins.left_margin || cursor.cursor_col > margins.right_margin) return;
    const std::int32_t k = std::min(n, span);
    for (std::int32_t i = 0; i < k; ++i) scroll_rect(row, margins.scroll_bottom, true);
    cursor.cursor_col = margins.left_margin;
    return;
  }
  const std::int32_t k = std::clamp(n, 0, span);
  auto first = grid_.begin() + row;
  auto last = grid_.begin() + margins.scroll_bottom + 1;
  std::rotate(first, first + k, last);
  const Cell blank = erased_cell();
  for (auto it = last - k; it != last; ++it) it->assign(static_cast<std::size_t>(cols_), blank);
  unwrap_row(row - 1);
  unwrap_row(margins.scroll_bottom - k);
  if (row == 0 && !modes.alt_screen) unwrap_last_history_row();
  images.placements.clear();
}

}  // namespace quenlar
