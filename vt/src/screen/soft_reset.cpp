// DECSTR (CSI ! p): the soft reset. The cursor stays where it is; the screen
// contents, the alternate screen, alternate scroll, the kitty keyboard state,
// modifyOtherKeys and the cursor shape and style are left alone.

#include "vt/src/screen/screen.hpp"

namespace quenlar {

void Screen::soft_reset() {
  cursor.pen_flags = 0;
  cursor.pen_ul_style = UnderlineStyle::None;
  cursor.pen_fg = kDefaultColor;
  cursor.pen_bg = kDefaultColor;
  cursor.pen_ul_color = kDefaultColor;
  cursor.pen_link = 0;

  modes.mouse_mode = 0;
  modes.sgr_mouse = false;
  modes.cursor_keys_app = false;
  modes.focus_events = false;
  modes.color_scheme_updates = false;
  modes.lr_margin_mode = false;

  parser.g0_graphics = false;
  parser.g1_graphics = false;
  parser.active_set = 0;

  modes.autowrap = true;
  modes.origin_mode = false;
  modes.insert_mode = false;
  cursor.pending_wrap = false;
  modes.sync_output = false;
  cursor.cursor_visible = true;
  modes.bracketed_paste = false;

  margins.scroll_top = 0;
  margins.scroll_bottom = rows() - 1;
  margins.left_margin = 0;
  margins.right_margin = cols() - 1;

  cursor.saved_cursors = {SavedCursor{}, SavedCursor{}};
}

}  // namespace quenlar
