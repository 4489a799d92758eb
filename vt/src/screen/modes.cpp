// DECSET and DECRST (CSI ? Pm h, CSI ? Pm l).

#include "vt/src/screen/modes.hpp"
#include "vt/src/screen/parser/params.hpp"

namespace quenlar {

namespace {

// Setting origin mode homes the cursor to the top of the scroll region. It goes to the left margin
// only when margin mode is on and the margins are narrower than the screen. Clearing the mode
// homes to row 0, col 0, and a pending wrap is dropped either way.
void set_origin_mode(Screen& s, bool on) {
  s.modes.origin_mode = on;
  if (on) {
    s.cursor.cursor_row = s.margins.scroll_top;
    const bool narrowed = s.margins.left_margin != 0 || s.margins.right_margin != s.cols() - 1;
    s.cursor.cursor_col = s.modes.lr_margin_mode && narrowed ? s.margins.left_margin : 0;
  } else {
    s.cursor.cursor_row = 0;
    s.cursor.cursor_col = 0;
  }
  s.cursor.pending_wrap = false;
}

// Modes 1000, 1002 and 1003 share one field. Setting one replaces the others, and resetting any of
// them turns mouse reporting off, even reporting set by another number.
void set_mouse_mode(Screen& s, std::uint32_t mode, bool on) { s.modes.mouse_mode = on ? mode : 0; }

void apply_private_mode(Screen& s, std::uint32_t mode, bool on) {
  Modes& m = s.modes;
  switch (mode) {
    case 1: m.cursor_keys_app = on; break;
    case 6: set_origin_mode(s, on); break;
    case 7: m.autowrap = on; break;
    case 25: s.cursor.cursor_visible = on; break;
    case 47:
    case 1047:
    case 1049:
      if (on) {
        enter_alt_screen(s);
      } else {
        leave_alt_screen(s);
      }
      break;
    case 69:
      m.lr_margin_mode = on;
      // Leaving margin mode widens the margins back to the full width.
      if (!on) {
        s.margins.left_margin = 0;
        s.margins.right_margin = s.cols() - 1;
      }
      break;
    case 1000:
    case 1002:
    case 1003: set_mouse_mode(s, mode, on); break;
    case 1004: m.focus_events = on; break;
    case 1006: m.sgr_mouse = on; break;
    case 1007: m.alternate_scroll = on; break;
    case 2004: m.bracketed_paste = on; break;
    case 2026: m.sync_output = on; break;
    case 2031: m.color_scheme_updates = on; break;
    default: break;  // not kept (3, 5, 12, 1001, 1005, 1015, 1048, ...)
  }
}

}  // namespace

// Parameters are applied left to right, so each one sees the effects of those before it. For
// example, "CSI ? 1049;47 l" returns to the main screen once, and the second step does nothing.
void Screen::set_private_modes(bool set) {
  parse_params(parser.csi_buffer, parser.csi_params);
  for (const std::uint32_t mode : parser.csi_params) apply_private_mode(*this, mode, set);
}

}  // namespace quenlar
