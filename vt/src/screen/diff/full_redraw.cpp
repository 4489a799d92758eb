/*
 * Builds the streams that assume nothing about what the client shows. render_full_state leaves the
 * alternate screen and sets every mode from the Screen. When the alternate screen is active, it
 * first redraws the main screen's saved rows and enters the alternate screen again. It then clears
 * the screen, draws the grid through diff_screen and finishes with the pen, cursor and cursor
 * visibility. render_history_replay sends history rows through a LineFlow so that they scroll into
 * the client's scrollback, and render_resume puts such a replay before a full redraw when the
 * store holds the lines the client missed.
 */
#include "vt/src/screen/diff/full_redraw.hpp"

#include <algorithm>

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/history_store.hpp"
#include "vt/src/screen/diff/line_flow.hpp"
#include "vt/src/screen/diff/renderer.hpp"
#include "vt/src/screen/diff/writers.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::diff {

namespace {

// Bytes a replayed row may take beyond its cells (CR LF, a pen reset).
constexpr std::size_t kReplayRowSlack = 4;
// Bytes the replay's prologue and epilogue take beyond the rows.
constexpr std::size_t kReplaySlack = 64;

// The mouse tracking modes the full redraw switches off, except the one the Screen has on, so that
// none the client kept from before stays active.
constexpr std::uint32_t kMouseModes[] = {1000, 1002, 1003};

// While the alternate screen is active, the main screen's keyboard flags are the first of the
// saved pair; otherwise they are the current flags.
std::uint8_t main_kitty_flags(const Screen& s) {
  return s.modes.saved_kitty_keyboard ? s.modes.saved_kitty_keyboard->first : s.modes.kitty_keyboard_flags;
}

// Resets SGR and closes any hyperlink on the client, then records both as default, so the first
// cell writes a pen or link only if it needs one.
void start_with_default_pen(Renderer& r) {
  r.out.append("\x1b[0m\x1b]8;;\x1b\\");
  r.pen = kDefaultPen;
  r.link.emplace();
}

// The main screen's rows behind the alternate one, from column 0 each, with
// soft-wrapped rows carried into the next one by the client's autowrap.
void draw_saved_grid(Renderer& r, const Screen& s) {
  const std::int32_t rows = s.rows();
  bool prev_full = false;
  const auto& saved = s.content.saved_grid;
  for (std::size_t idx = 0; idx < saved.size(); ++idx) {
    const RowView row = saved[idx];
    const auto i = static_cast<std::int32_t>(idx);
    const auto n = static_cast<std::int32_t>(row.size());
    // A row continues only when its last cell is Wrapped and a row follows; it is then drawn to
    // its full width, which leaves the client's cursor in pending wrap.
    const bool continues = !row.empty() && row.back().has(CellFlag::Wrapped) && i + 1 < rows;
    std::int32_t end = continues ? n : content_length(row);
    // The row above filled itself, so the client wraps into this row at its first printed
    // character. This needs autowrap and a row above that is not the region's bottom, where it
    // would scroll. It also needs at least one cell: for an empty row after a full wrapped one,
    // end goes from 0 to 1 and a single cell is written.
    const bool carried = prev_full && i >= 1 && r.autowrap && i - 1 != r.bottom && i < rows;
    if (carried) end = std::max(end, std::min<std::int32_t>(1, n));
    r.render_span(i, row, 0, end, carried);
    prev_full = continues && end == n;
  }
}

}  // namespace

std::string render_full_state(const Screen& s) {
  Renderer r;
  r.out.reserve(kFullRedrawCapacity);
  r.source = &s;
  r.cursor_state = CursorState::Unknown;
  r.bottom = s.margins.scroll_bottom;
  r.autowrap = s.modes.autowrap;
  std::string& out = r.out;

  // The main screen's modes, keyboard flags and rows are set first; the alternate screen is
  // entered again only after its saved rows are drawn.
  out.append("\x1b[?1049l");
  push_kitty_keyboard_flags(out, main_kitty_flags(s));
  push_modify_other_keys(out, s.modes.modify_other_keys.has_value(), s.modes.modify_other_keys.value_or(0));
  start_with_default_pen(r);
  out.append("\x1b[?6l");
  push_private_mode(out, 7, s.modes.autowrap);
  push_private_mode(out, 1, s.modes.cursor_keys_app);
  push_private_mode(out, 2004, s.modes.bracketed_paste);
  push_private_mode(out, 1004, s.modes.focus_events);
  // Every tracking mode but the wanted one is switched off, then the wanted one is switched on;
  // with mouse_mode 0, all three end off.
  for (const std::uint32_t m : kMouseModes) {
    if (m != s.modes.mouse_mode) push_private_mode(out, m, false);
  }
  if (s.modes.mouse_mode != 0) push_private_mode(out, s.modes.mouse_mode, true);
  push_private_mode(out, 1006, s.modes.sgr_mouse);
  if (s.cursor.cursor_style) {
    out.append("\x1b[");
    push_decimal(out, *s.cursor.cursor_style);
    out.append(" q");
  }

  if (s.modes.alt_screen) {
    out.append("\x1b[r\x1b[H\x1b[2J");
    r.set_known(0, 0);
    // The saved rows are drawn with no scroll region, so the bottom is the last row; bottom and
    // autowrap are then set back for the alternate grid.
    r.bottom = s.rows() - 1;
    draw_saved_grid(r, s);
    r.bottom = s.margins.scroll_bottom;
    r.autowrap = s.modes.autowrap;
    out.append("\x1b[?1049h");
    push_kitty_keyboard_flags(out, s.modes.kitty_keyboard_flags);
    r.reset_pen();
  }

  push_scroll_region(out, s.margins.scroll_top, s.margins.scroll_bottom, s.rows());
  out.append("\x1b[H\x1b[2J");
  r.set_known(0, 0);
  // With no old screen given, diff_screen draws the grid onto the just-cleared client.
  diff_screen(s, r, nullptr, 0);
  r.update_pen(pen_style_of(s));
  // A cursor position is written only when the tracked position is not already the Screen's
  // cursor.
  if (!r.known_at(s.cursor.cursor_row, s.cursor.cursor_col)) {
    push_cursor_position(out, s.cursor.cursor_row, s.cursor.cursor_col);
  }
  push_private_mode(out, 25, s.cursor.cursor_visible);
  return std::move(r.out);
}

std::string render_history_replay(const Screen& screen, const Screen& tables, RowsView history,
                                  std::string_view prefix) {
  const std::int32_t rows = screen.rows();
  const std::int32_t cols = screen.cols();
  // A replay needs rows and a screen with size; otherwise nothing is written.
  if (history.size() == 0 || rows <= 0 || cols <= 0) return {};
  Renderer r;
  // One row of cells plus slack per history row, e.g. 100 rows at 80 columns reserve 100 × 84 + 64
  // = 8464 bytes.
  r.out.reserve(history.size() * (static_cast<std::size_t>(cols) + kReplayRowSlack) + kReplaySlack);
  // The history cells' ids refer to the store's tables, so those resolve them while rows are
  // written.
  r.source = &tables;
  r.cursor_state = CursorState::Unknown;
  r.bottom = rows - 1;
  r.autowrap = true;
  r.out.append("\x1b[?1049l\x1b[r\x1b[?6l\x1b[?7h");
  start_with_default_pen(r);
  r.out.append(prefix);
  LineFlow flow(r, cols);
  // The last row may not soft-wrap, since no row follows for it to be carried into.
  for (std::size_t i = 0; i < history.size(); ++i) flow.write(history[i], i + 1 < history.size());
  // The final pen is resolved through the live screen's tables again.
  r.source = &screen;
  r.update_pen(CellStyle{});
  r.out.push_back('\r');
  // The flow started at the top with no scroll region, so one LF per screen row pushes every
  // replayed line off the top into the scrollback.
  r.out.append(static_cast<std::size_t>(rows), '\n');
  return std::move(r.out);
}

std::string render_resume(const Screen& new_screen, const Screen& old, bool resume, const HistoryStore* store) {
  std::string out;
  const std::uint64_t old_lines = old.content.history_lines;
  const std::uint64_t new_lines = new_screen.content.history_lines;
  // A replay is written only for screens of the same size, a store as wide as the screen that
  // holds every line up to new_lines, and at least one new line.
  if (store != nullptr && resume && old.cols() == new_screen.cols() && old.rows() == new_screen.rows() &&
      store->row_width() == new_screen.cols() && new_lines <= store->line_count() && old_lines < new_lines) {
    const HistoryWindow w = store->window(old_lines, new_lines);
    // The prefix chosen depends on whether the window begins at old_lines or later, when the
    // oldest missed lines are no longer stored.
    out = render_history_replay(new_screen, store->tables(), RowsView(std::span<const RowView>(w.rows)),
                                w.first == old_lines ? "\x1b[H\x1b[J" : "\x1b[H\x1b[2J");
  }
  out.append(render_full_state(new_screen));
  // The full redraw writes a cursor style only when the new Screen has one, so a style the old one
  // had is set back with parameter 0.
  if (!new_screen.cursor.cursor_style && old.cursor.cursor_style) out.append("\x1b[0 q");
  return out;
}

}  // namespace quenlar::diff
