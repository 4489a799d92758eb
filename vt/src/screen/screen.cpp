// Construction, the full reset and blank rows.

#include "vt/src/screen/screen.hpp"

#include <algorithm>
#include <utility>

namespace quenlar {

namespace {

// The size a new or reset screen falls back to when asked for none.
constexpr std::int32_t kFallbackCols = 80;
constexpr std::int32_t kFallbackRows = 24;
// Tab stops stand at every positive multiple of this column.
constexpr std::int32_t kTabWidth = 8;

}  // namespace

Screen::Screen(std::int32_t cols, std::int32_t rows) : Screen(cols, rows, std::make_shared<StyleTable>()) {}

Screen::Screen(std::int32_t cols, std::int32_t rows, std::shared_ptr<StyleTable> styles) : styles_(std::move(styles)) {
  content.history.set_styles(styles_);
  reset(cols, rows);
}

void Screen::put_rows_in_order() const {
  if (top_ == 0) return;
  std::rotate(grid_.begin(), grid_.begin() + static_cast<std::ptrdiff_t>(top_), grid_.end());
  top_ = 0;
}

Row Screen::blank_row_with_bg() const { return Row(static_cast<std::size_t>(cols_), erased_cell()); }

void Screen::reset(std::int32_t cols, std::int32_t rows) {
  // 1. Size.
  cols_ = cols > 0 ? cols : kFallbackCols;
  rows_ = rows > 0 ? rows : kFallbackRows;

  // 2. Tab stops at 8, 16, 24, ... (column 0 is no stop).
  margins.tab_stops.assign(static_cast<std::size_t>(cols_), false);
  for (std::int32_t c = kTabWidth; c < cols_; c += kTabWidth) margins.tab_stops[static_cast<std::size_t>(c)] = true;

  // 3. Links.
  tables.links = HyperlinkTable{};
  cursor.pen_link = 0;
  integration.osc7_uri.clear();

  // 4. Progress.
  if (integration.progress.has_value()) {
    integration.progress.reset();
    if (features.status_events) queues.events.push_back(TerminalEvent{TerminalEvent::Progress{0, -1}});
  }

  // 5. Status list.
  integration.status_entries.clear();
  publish_status();

  // 6. Clusters.
  tables.clusters = ClusterTable{};

  // 7. Images and the strings being collected.
  images.placements.clear();
  parser.string_buffer.clear();
  parser.sixel_active = false;
  parser.kitty_active = false;
  parser.tmux_passthrough.clear();
  images.kitty_images.clear();
  images.kitty_chunks.clear();
  images.kitty_chunking = false;
  images.multipart_active = false;
  images.multipart_data.clear();
  images.image_files.clear();

  // 8. Kitty keyboard.
  modes.kitty_keyboard_flags = 0;
  modes.kitty_keyboard_stack.clear();

  // 9. Print bookkeeping and margins.
  cursor.last_print = LastPrint{};
  margins.scroll_top = 0;
  margins.scroll_bottom = rows_ - 1;
  margins.left_margin = 0;
  margins.right_margin = cols_ - 1;

  // 10. Parser.
  parser.parser_state = ParserState::Ground;
  cursor.pen_ul_style = UnderlineStyle::None;
  parser.csi_buffer.clear();
  parser.osc_buffer.clear();
  // The other per-sequence fields go back to their start values too, so no
  // half-read sequence survives a reset.
  parser.esc_intermediate = 0;
  parser.dcs_intermediate = 0;
  parser.dcs_request = 0;

  // 11. Cursor, pen and the reporting modes.
  cursor.cursor_col = 0;
  cursor.cursor_row = 0;
  cursor.pen_fg = kDefaultColor;
  cursor.pen_bg = kDefaultColor;
  cursor.pen_ul_color = kDefaultColor;
  cursor.pen_flags = 0;
  cursor.zwj_pending = false;
  modes.sync_output = false;
  modes.focus_events = false;
  modes.color_scheme_updates = false;
  modes.alternate_scroll = true;
  parser.utf8_tail.clear();

  // 12. Alternate screen.
  if (modes.alt_screen) queues.events.push_back(TerminalEvent{TerminalEvent::AltScreen{false}});
  modes.alt_screen = false;
  content.saved_grid.clear();
  modes.saved_kitty_keyboard.reset();

  // 13. Remaining modes and the character sets. The left/right margin mode
  // goes off as well, like every other mode: left on, it would turn the next
  // CSI s into a margin setting instead of a cursor save.
  modes.modify_other_keys.reset();
  modes.cursor_keys_app = false;
  cursor.saved_cursors = {SavedCursor{}, SavedCursor{}};
  cursor.cursor_style.reset();
  modes.mouse_mode = 0;
  cursor.cursor_visible = true;
  modes.bracketed_paste = false;
  modes.sgr_mouse = false;
  parser.designating_set = 0;
  parser.g0_graphics = false;
  parser.g1_graphics = false;
  parser.active_set = 0;
  modes.autowrap = true;
  modes.origin_mode = false;
  modes.insert_mode = false;
  modes.lr_margin_mode = false;
  cursor.pending_wrap = false;

  // 14. Titles and shell integration.
  if (!integration.title.empty()) {
    integration.title.clear();
    queues.events.push_back(TerminalEvent{TerminalEvent::Title{}});
  }
  integration.icon_name.clear();
  integration.command.clear();
  integration.cwd.clear();
  integration.exit_code = 0;
  integration.prompt_seen = false;
  integration.command_running = false;
  emit_shell_state();

  // 15. History (history_lines keeps counting).
  content.history.clear();

  // 16. A blank grid, whatever the pen.
  grid_.assign(static_cast<std::size_t>(rows_), blank_row(cols_));
  top_ = 0;
}

}  // namespace quenlar
