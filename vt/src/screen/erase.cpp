// Erasing in the display and the line, erasing, inserting and deleting
// characters. Every blanked cell takes the erase background, and a cut
// through a double-width character is repaired at both ends of a range.

#include <algorithm>

#include "vt/src/screen/print.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/unicode/width.hpp"

namespace quenlar {

namespace {

// Blanks [start, end) of a row of `screen` after repairing cuts at both ends.
void blank_range(const Screen& screen, Row& row, std::int32_t start, std::int32_t end, const Cell& blank) {
  if (start >= end) return;
  repair_cut(screen, row, start);
  repair_cut(screen, row, end);
  row.blank(static_cast<std::size_t>(start), static_cast<std::size_t>(end), blank);
}

}  // namespace

void Screen::erase_in_display(std::uint32_t mode) {
  if (mode == 3) {
    if (content.history.empty()) return;
    content.history.clear();
    std::erase_if(images.placements,
                  [](const ImagePlacement& p) { return static_cast<std::int64_t>(p.row) + p.rows <= 0; });
    return;
  }
  cursor.pending_wrap = false;
  const Cell blank = erased_cell();
  if (mode == 2) {
    for (std::int32_t r = 0; r < rows_; ++r) {
      write_row(r).fill_with(blank);
    }
    forget_last_print();
    if (!modes.alt_screen) unwrap_last_history_row();
    images.placements.clear();
    return;
  }
  if (mode > 1) return;
  const std::int32_t cur = cursor.cursor_row;
  if (cur < 0 || cur >= rows_) return;
  if (mode == 0) {
    erase_in_line(0);
    for (std::int32_t r = cur + 1; r < rows_; ++r) {
      write_row(r).fill_with(blank);
    }
    if (cursor.last_print.row > cur) forget_last_print();
    std::erase_if(images.placements,
                  [cur](const ImagePlacement& p) { return static_cast<std::int64_t>(p.row) + p.rows > cur; });
    return;
  }
  erase_in_line(1);
  for (std::int32_t r = 0; r < cur; ++r) {
    write_row(r).fill_with(blank);
  }
  if (cursor.last_print.row >= 0 && cursor.last_print.row < cur) forget_last_print();
  if (!modes.alt_screen) unwrap_last_history_row();
  std::erase_if(images.placements, [cur](const ImagePlacement& p) { return p.row <= cur; });
}

void Screen::erase_in_line(std::uint32_t mode) {
  cursor.pending_wrap = false;
  if (cursor.cursor_row < 0 || cursor.cursor_row >= rows_) return;
  std::int32_t start = 0;
  std::int32_t end = cols_;
  if (mode == 0) {
    start = std::max(cursor.cursor_col, 0);
  } else if (mode == 1) {
    end = std::min(cursor.cursor_col + 1, cols_);
  }
  erase_in_row(cursor.cursor_row, start, end);
}

void Screen::erase_chars(std::int32_t n) {
  if (cursor.cursor_row < 0 || cursor.cursor_row >= rows_) return;
  const std::int32_t start = std::max(cursor.cursor_col, 0);
  const auto end = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(cursor.cursor_col) + std::max(n, 0), cols_));
  erase_in_row(cursor.cursor_row, start, end);
}

void Screen::erase_in_row(std::int32_t r, std::int32_t start, std::int32_t end) {
  const LastPrint& lp = cursor.last_print;
  const bool printed_here = lp.row == r && lp.col >= 0 && lp.col < cols_;
  // The repair of a cut at either end may blank a double-width character
  // just outside the range, so the cell is looked at as well.
  const std::uint32_t printed = printed_here ? row(r)[static_cast<std::size_t>(lp.col)].text() : 0;
  blank_range(*this, write_row(r), start, end, erased_cell());
  if (printed_here &&
      ((lp.col >= start && lp.col < end) || row(r)[static_cast<std::size_t>(lp.col)].text() != printed)) {
    forget_last_print();
  }
}

void Screen::insert_blank_chars(std::int32_t n) {
  cursor.pending_wrap = false;
  if (!cursor_in_grid()) return;
  forget_last_print();
  const std::int32_t col = cursor.cursor_col;
  if (horizontal_margins_in_force()) {
    if (col < margins.left_margin || col > margins.right_margin) return;
    shift_chars_in_margins(n, true);
    return;
  }
  Row& row = write_row(cursor.cursor_row);
  repair_cut(*this, row, col);
  const std::int32_t k = std::clamp(n, 0, cols_ - col);
  const Cell blank = erased_cell();
  const auto c0 = static_cast<std::size_t>(col);
  const auto width = static_cast<std::size_t>(cols_);
  if (row.extent() <= c0 && blank == row.fill()) return;  // blanks into blanks
  // The stored cells from col on move right by k; beyond them the fill
  // moves too, so only cells that are stored (or that now differ from the
  // fill) need storing.
  const std::size_t stored = blank == row.fill() ? std::min(width, row.extent() + static_cast<std::size_t>(k)) : width;
  Cell* cells = row.write_cells(stored);
  std::copy_backward(cells + col, cells + stored - k, cells + stored);
  std::fill(cells + col, cells + col + k, blank);
  const Cell& last = static_cast<const Row&>(row).back();
  if (char_width(base_char(last)) == 2) {
    // Its right half fell off the row.
    row.back().set_ch(0x20);
  }
}

void Screen::delete_chars(std::int32_t n) {
  if (!cursor_in_grid()) return;
  forget_last_print();
  const std::int32_t col = cursor.cursor_col;
  if (horizontal_margins_in_force()) {
    if (col < margins.left_margin || col > margins.right_margin) return;
    shift_chars_in_margins(n, false);
    return;
  }
  Row& row = write_row(cursor.cursor_row);
  const std::int32_t k = std::clamp(n, 0, cols_ - col);
  repair_cut(*this, row, col);
  repair_cut(*this, row, col + k);
  const Cell blank = erased_cell();
  const auto c0 = static_cast<std::size_t>(col);
  const auto kk = static_cast<std::size_t>(k);
  const auto width = static_cast<std::size_t>(cols_);
  if (blank == row.fill()) {
    // The stored cells after the deleted ones move left; the row then stores
    // k cells fewer, and the fill comes in at the end.
    const std::size_t extent = row.extent();
    if (extent <= c0) return;
    if (extent > c0 + kk) {
      Cell* cells = row.write_cells(extent);
      std::copy(cells + c0 + kk, cells + extent, cells + c0);
      row.blank(extent - kk, width, blank);
    } else {
      row.blank(c0, width, blank);
    }
    return;
  }
  Cell* cells = row.write_cells(width);
  std::copy(cells + c0 + kk, cells + width, cells + c0);
  std::fill(cells + width - kk, cells + width, blank);
}

void Screen::shift_chars_in_margins(std::int32_t n, bool insert) {
  if (!cursor_in_grid()) return;
  const std::int32_t c = cursor.cursor_col;
  const std::int32_t right = std::min(margins.right_margin + 1, cols_);
  if (c >= right) return;
  Row& row = write_row(cursor.cursor_row);
  repair_cut(*this, row, c);
  const std::int32_t k = std::min(std::max(n, 0), right - c);
  if (right < cols_) repair_cut(*this, row, right);
  // A double-width character across the line where cells leave the margins
  // would lose one half: it is blanked whole first.
  repair_cut(*this, row, insert ? right - k : c + k);
  const Cell blank = erased_cell();
  Cell* cells = row.write_cells(static_cast<std::size_t>(right));
  if (insert) {
    std::copy_backward(cells + c, cells + right - k, cells + right);
    std::fill(cells + c, cells + c + k, blank);
  } else {
    std::copy(cells + c + k, cells + right, cells + c);
    std::fill(cells + right - k, cells + right, blank);
  }
}

}  // namespace quenlar
