// C0 controls, index and reverse index, saving and restoring the cursor, the
// alignment pattern, homing and tab stops.

#include <algorithm>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

constexpr std::uint32_t kBel = 0x07;
constexpr std::uint32_t kBs = 0x08;
constexpr std::uint32_t kHt = 0x09;
constexpr std::uint32_t kLf = 0x0A;
constexpr std::uint32_t kVt = 0x0B;
constexpr std::uint32_t kFf = 0x0C;
constexpr std::uint32_t kCr = 0x0D;
constexpr std::uint32_t kSo = 0x0E;
constexpr std::uint32_t kSi = 0x0F;

}  // namespace

// Applies one C0 control; codes outside the listed set fall to the default case and change
// nothing.
void Screen::execute_c0(std::uint32_t c) {
  switch (c) {
    case kBel:
      queues.events.push_back(TerminalEvent{TerminalEvent::Bell{}});
      return;
    case kBs:
      // Backspace stops at column 0 and never moves to the previous row.
      if (cursor.cursor_col > 0) --cursor.cursor_col;
      cursor.pending_wrap = false;
      return;
    case kHt:
      cursor.cursor_col = next_tab_stop(1, cursor.cursor_col);
      cursor.pending_wrap = false;
      return;
    // LF, VT and FF all index only; the column is kept.
    case kLf:
    case kVt:
    case kFf:
      index();
      return;
    case kCr: {
      // Example: left margin 5 in force, cursor at column 3, origin mode off: the cursor goes to
      // 0, not 5.
      const bool to_margin =
          horizontal_margins_in_force() && (cursor.cursor_col >= margins.left_margin || modes.origin_mode);
      cursor.cursor_col = to_margin ? margins.left_margin : 0;
      cursor.pending_wrap = false;
      return;
    }
    case kSo:
      // SO selects set 1 and SI selects set 0 for the parser.
      parser.active_set = 1;
      return;
    case kSi:
      parser.active_set = 0;
      return;
    default:
      return;  // every other control has no function
  }
}

// At the scroll region's bottom the region scrolls, unless the cursor is outside the left and
// right margins, in which case nothing moves. Below the region the cursor only steps down,
// stopping at the last row.
void Screen::index() {
  cursor.pending_wrap = false;
  if (cursor.cursor_row == margins.scroll_bottom) {
    if (horizontal_margins_in_force() &&
        (cursor.cursor_col < margins.left_margin || cursor.cursor_col > margins.right_margin))
      return;
    scroll_up_one();
  } else if (cursor.cursor_row < rows_ - 1) {
    ++cursor.cursor_row;
  }
}

// The mirror of index: scrolls down at the region's top, otherwise moves up, stopping at row 0.
void Screen::reverse_index() {
  cursor.pending_wrap = false;
  if (cursor.cursor_row == margins.scroll_top) {
    if (horizontal_margins_in_force() &&
        (cursor.cursor_col < margins.left_margin || cursor.cursor_col > margins.right_margin))
      return;
    scroll_down_one();
  } else if (cursor.cursor_row > 0) {
    --cursor.cursor_row;
  }
}

void Screen::save_cursor(std::size_t slot) {
  // Only two slots exist; slot & 1 maps even slots to 0 and odd slots to 1.
  SavedCursor& s = cursor.saved_cursors[slot & 1];
  s.col = cursor.cursor_col;
  s.row = cursor.cursor_row;
  s.fg = cursor.pen_fg;
  s.bg = cursor.pen_bg;
  s.ul_color = cursor.pen_ul_color;
  s.flags = cursor.pen_flags;
  s.ul_style = cursor.pen_ul_style;
  s.pending_wrap = cursor.pending_wrap;
  s.origin_mode = modes.origin_mode;
}

void Screen::restore_cursor(std::size_t slot) {
  const SavedCursor& s = cursor.saved_cursors[slot & 1];
  // Saved positions always lie inside the grid; the clamp only keeps the
  // cursor there should a size change have missed a slot.
  cursor.cursor_col = std::clamp(s.col, 0, cols_ - 1);
  cursor.cursor_row = std::clamp(s.row, 0, rows_ - 1);
  cursor.pen_fg = s.fg;
  cursor.pen_bg = s.bg;
  cursor.pen_ul_color = s.ul_color;
  cursor.pen_flags = s.flags;
  cursor.pen_ul_style = s.ul_style;
  cursor.pending_wrap = s.pending_wrap;
  modes.origin_mode = s.origin_mode;
  // In origin mode the restored row is also pulled into the scroll region.
  if (modes.origin_mode) {
    if (cursor.cursor_row < margins.scroll_top) cursor.cursor_row = margins.scroll_top;
    if (cursor.cursor_row > margins.scroll_bottom) cursor.cursor_row = margins.scroll_bottom;
  }
}

// Margins go back to the full screen and the cursor goes home before every row is filled with 'E'.
void Screen::alignment_pattern() {
  margins.scroll_top = 0;
  margins.scroll_bottom = rows_ - 1;
  margins.left_margin = 0;
  margins.right_margin = cols_ - 1;
  cursor.cursor_col = 0;
  cursor.cursor_row = 0;
  cursor.pending_wrap = false;
  const Cell e('E');
  for (std::int32_t r = 0; r < rows_; ++r) {
    Row& row = write_row(r);
    std::fill(row.begin(), row.end(), e);
  }
  if (!modes.alt_screen) unwrap_last_history_row();
  images.placements.clear();
}

void Screen::cursor_home() {
  // The column goes to the left margin only when origin mode and left-right margin mode are both
  // on.
  cursor.cursor_col = modes.origin_mode && modes.lr_margin_mode ? margins.left_margin : 0;
  cursor.cursor_row = modes.origin_mode ? margins.scroll_top : 0;
  cursor.pending_wrap = false;
}

// Each of the n steps moves to the next set stop to the right, or to the last column. Columns past
// the end of tab_stops have no stop. Example: 20 columns, stops at 8 and 16, start at 3: n=2 gives
// 16, and n=3 gives 19.
std::int32_t Screen::next_tab_stop(std::int32_t n, std::int32_t column) const {
  const std::int32_t last = cols_ - 1;
  const auto stops = static_cast<std::int32_t>(margins.tab_stops.size());
  for (std::int32_t step = 0; step < n; ++step) {
    // Once at the last column no further step can move the cursor.
    if (column >= last) return last;
    std::int32_t next = column + 1;
    while (next < last && !(next < stops && margins.tab_stops[static_cast<std::size_t>(next)])) ++next;
    column = next;
  }
  return column;
}

}  // namespace quenlar
