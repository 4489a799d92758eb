/*
 * Builds the update stream from the old Screen the client shows to a new one. render_screen_part
 * hands off to render_resume when needs_resume_redraw finds the alternate-screen state or the main
 * screen behind it changed. Otherwise it seeds a Renderer with old's pen and hyperlink and writes
 * only the modes that differ. It then lets diff_with_scrolls write scrolls and rows, and finally
 * brings the pen, the cursor and its visibility to the new Screen.
 */
#include "vt/src/screen/diff/patch.hpp"

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/full_redraw.hpp"
#include "vt/src/screen/diff/renderer.hpp"
#include "vt/src/screen/diff/scroll_diff.hpp"
#include "vt/src/screen/diff/writers.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::diff {

namespace {

std::uint8_t main_kitty_flags(const Screen& s) {
  return s.modes.saved_kitty_keyboard ? s.modes.saved_kitty_keyboard->first : s.modes.kitty_keyboard_flags;
}

// Any difference in row count, row width or a cell counts; cell_eq resolves each side through its
// own Screen. Last, the main keyboard flags are compared.
bool main_screens_differ(const Screen& old, const Screen& now) {
  const auto& a = old.content.saved_grid;
  const auto& b = now.content.saved_grid;
  if (a.size() != b.size()) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return true;
    for (std::size_t c = 0; c < a[i].size(); ++c) {
      if (!cell_eq(old, a[i][c], now, b[i][c])) return true;
    }
  }
  return main_kitty_flags(old) != main_kitty_flags(now);
}

// The mode lines of the patch; returns (region written, pen and cursor reset).
struct ModeLines {
  // Set when a scroll region sequence was written; setting a region moves the client's cursor, so
  // the cursor is placed again afterwards.
  bool region = false;
  bool reset = false;
};

ModeLines write_mode_lines(Renderer& r, const Screen& old, const Screen& now) {
  ModeLines res;
  std::string& out = r.out;
  const Modes& om = old.modes;
  const Modes& nm = now.modes;
  if (old.margins.scroll_top != now.margins.scroll_top || old.margins.scroll_bottom != now.margins.scroll_bottom) {
    push_scroll_region(out, now.margins.scroll_top, now.margins.scroll_bottom, now.rows());
    res.region = true;
  }
  struct Flag {
    bool Modes::*field;
    std::uint32_t mode;
  };
  // Member pointers pair each boolean mode with its private mode number, so each is written only
  // when old and new differ.
  static constexpr Flag kFlags[] = {{&Modes::autowrap, 7},
                                    {&Modes::cursor_keys_app, 1},
                                    {&Modes::bracketed_paste, 2004},
                                    {&Modes::focus_events, 1004}};
  for (const Flag& f : kFlags) {
    if (om.*f.field != nm.*f.field) push_private_mode(out, f.mode, nm.*f.field);
  }
  // The old tracking mode is switched off before the new one is switched on, so only the new one
  // stays active.
  if (om.mouse_mode != nm.mouse_mode) {
    if (om.mouse_mode != 0) push_private_mode(out, om.mouse_mode, false);
    if (nm.mouse_mode != 0) push_private_mode(out, nm.mouse_mode, true);
  }
  if (om.sgr_mouse != nm.sgr_mouse) push_private_mode(out, 1006, nm.sgr_mouse);
  if (old.cursor.cursor_style != now.cursor.cursor_style) {
    out.append("\x1b[");
    // An absent cursor style is sent as 0.
    push_decimal(out, now.cursor.cursor_style.value_or(0));
    out.append(" q");
  }
  if (om.kitty_keyboard_flags != nm.kitty_keyboard_flags) {
    push_kitty_keyboard_flags(out, nm.kitty_keyboard_flags);
    res.reset = true;
  }
  if (om.modify_other_keys != nm.modify_other_keys) {
    push_modify_other_keys(out, nm.modify_other_keys.has_value(), nm.modify_other_keys.value_or(0));
    res.reset = true;
  }
  // After a keyboard mode line, the pen is marked unknown so the next cell writes a full SGR, and
  // the cursor is marked unknown so the next span writes a position.
  if (res.reset) {
    r.pen.reset();
    r.cursor_state = CursorState::Unknown;
  }
  return res;
}

}  // namespace

bool needs_resume_redraw(const Screen& old, const Screen& new_screen) {
  // Entering or leaving the alternate screen always takes a resume redraw.
  if (old.modes.alt_screen != new_screen.modes.alt_screen) return true;
  // On the alternate screen at both ends, the main screen may still have
  // been back in between: what it scrolled into the history must reach the
  // client's scrollback, even when the main screen itself looks the same.
  return old.modes.alt_screen && (main_screens_differ(old, new_screen) ||
                                  old.content.history_lines != new_screen.content.history_lines);
}

std::string render_screen_part(const Screen& old, const Screen& new_screen, bool resume_from_store,
                               const HistoryStore* store) {
  if (needs_resume_redraw(old, new_screen)) return render_resume(new_screen, old, resume_from_store, store);

  Renderer r;
  // Starting from the pen and hyperlink the client is taken to show lets unchanged ones go
  // unwritten.
  const LinkText old_link = link_text(old, old.cursor.pen_link);
  r.link = LinkStrings{std::string(old_link.id), std::string(old_link.uri)};
  const CellStyle old_pen = pen_style_of(old);
  r.pen = Pen{old_pen.fg, old_pen.bg, old_pen.ul_color, old_pen.flags, old_pen.ul_style};
  r.source = &new_screen;
  r.cursor_state = CursorState::Unknown;
  r.bottom = new_screen.margins.scroll_bottom;
  r.autowrap = new_screen.modes.autowrap;
  // Set only when autowrap goes from off to on.
  r.rewrap_all = new_screen.modes.autowrap && !old.modes.autowrap;

  const ModeLines modes = write_mode_lines(r, old, new_screen);
  const ScrollOutcome rows = diff_with_scrolls(r, old, new_screen, resume_from_store, store);
  // After a repaint, no pen or cursor step is written here.
  if (!rows.repainted) {
    // The cursor is placed again if it moved, if rows were written or scrolled, or if a region or
    // keyboard mode line was written. Even then nothing is written when the tracked position
    // already matches.
    const bool reposition = old.cursor.cursor_row != new_screen.cursor.cursor_row ||
                            old.cursor.cursor_col != new_screen.cursor.cursor_col || rows.wrote || rows.scrolled ||
                            modes.region || modes.reset;
    r.source = &new_screen;
    r.update_pen(pen_style_of(new_screen));
    if (reposition && !r.known_at(new_screen.cursor.cursor_row, new_screen.cursor.cursor_col)) {
      push_cursor_position(r.out, new_screen.cursor.cursor_row, new_screen.cursor.cursor_col);
    }
  }
  // Visibility is written only on change, after a repaint too.
  if (old.cursor.cursor_visible != new_screen.cursor.cursor_visible) {
    push_private_mode(r.out, 25, new_screen.cursor.cursor_visible);
  }
  return std::move(r.out);
}

}  // namespace quenlar::diff
