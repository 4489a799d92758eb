// Switching to and from the alternate screen. The main screen's rows, cursor
// and kitty keyboard state are kept aside while the alternate one is shown;
// the history is not touched. The other grid comes in under the cursor, so
// nothing printed before the switch can take a following mark.

#include <utility>

#include "vt/src/screen/modes.hpp"

namespace quenlar {

namespace {

void full_margins(Screen& s) {
  s.margins.scroll_top = 0;
  s.margins.scroll_bottom = s.rows() - 1;
  s.margins.left_margin = 0;
  s.margins.right_margin = s.cols() - 1;
}

}  // namespace

void enter_alt_screen(Screen& s) {
  if (s.modes.alt_screen) return;
  s.save_cursor(0);
  s.content.saved_grid = s.grid();
  s.modes.saved_kitty_keyboard.emplace(s.modes.kitty_keyboard_flags, std::move(s.modes.kitty_keyboard_stack));
  s.modes.kitty_keyboard_stack.clear();
  s.modes.kitty_keyboard_flags = 0;
  // Plain blank cells, whatever the pen.
  s.mutable_grid().assign(static_cast<std::size_t>(s.rows()), blank_row(s.cols()));
  s.cursor.cursor_row = 0;
  s.cursor.cursor_col = 0;
  full_margins(s);
  s.modes.alt_screen = true;
  s.queues.events.push_back(TerminalEvent{TerminalEvent::AltScreen{true}});
  s.cursor.pending_wrap = false;
  s.forget_last_print();
  s.images.placements.clear();
}

void leave_alt_screen(Screen& s) {
  if (!s.modes.alt_screen) return;
  s.mutable_grid() = std::move(s.content.saved_grid);
  s.content.saved_grid.clear();
  full_margins(s);
  s.restore_cursor(0);
  if (s.modes.saved_kitty_keyboard.has_value()) {
    s.modes.kitty_keyboard_flags = s.modes.saved_kitty_keyboard->first;
    s.modes.kitty_keyboard_stack = std::move(s.modes.saved_kitty_keyboard->second);
    s.modes.saved_kitty_keyboard.reset();
  }
  s.modes.alt_screen = false;
  s.queues.events.push_back(TerminalEvent{TerminalEvent::AltScreen{false}});
  s.cursor.pending_wrap = false;
  s.forget_last_print();
  s.images.placements.clear();
}

}  // namespace quenlar
