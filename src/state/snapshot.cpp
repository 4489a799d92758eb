#include "src/state/snapshot.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "src/state/terminal.hpp"
#include "vt/src/screen/diff/full_redraw.hpp"
#include "vt/src/screen/grid/copy_rows.hpp"

namespace quenlar {

namespace {

// Clears the client's screen before the replayed rows flow through it.
constexpr std::string_view kReplayPrefix = "\x1b[H\x1b[2J";

// The newest `replay` history rows through the client's screen into its
// scrollback, oldest first.
SharedBytes render_replay(const Screen& s, std::uint64_t replay) {
  const History& history = s.content.history;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(history.size(), replay));
  const DecodedRows rows = history.read(history.size() - n, n);
  return std::make_shared<const std::string>(
      diff::render_history_replay(s, s, diff::RowsView(rows.views()), kReplayPrefix));
}

// The bytes of a row's cell storage, and of the spare style entries its
// cells may hold (counted as one a stored cell, as rows with them mostly
// have).
std::uint64_t storage_bytes(const Row& row) {
  const std::uint64_t cells = std::uint64_t{row.capacity()} * sizeof(Cell);
  return row.holds_spare_styles() ? cells + std::uint64_t{row.extent()} * StyleTable::kEntryBytes : cells;
}

// copy_rows_from, adding to `added` the storage of the copies that no state
// made earlier holds: storage the copy made of its own (a row with ids), or
// the source's storage when the source held it alone (written since the last
// snapshot, right-sized, or left by a state that has gone).
std::vector<Row> copy_rows_counting(std::span<const Row> rows, const Screen& source, Screen& destination,
                                    CopyCaches& caches, std::uint64_t& added) {
  std::vector<Row> out(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool first_holder = rows[i].owns_storage();
    copy_row_from(source, destination, rows[i], rows[i].size(), out[i], caches);
    if (first_holder || out[i].data() != rows[i].data()) added += storage_bytes(out[i]);
  }
  return out;
}

struct ScreenCopy {
  std::shared_ptr<const Screen> screen;
  std::uint64_t added_bytes = 0;
};

// The Screen as a State shows it: grid, saved grid, cursor, pen, modes,
// margins, shell integration and a few counters; no history, no parser, no
// queues. It shares the style table of `from`, so most rows are shared as
// they are; link and cluster ids are translated into the copy's own tables.
ScreenCopy copy_screen(const Screen& from) {
  auto to = std::make_shared<Screen>(1, 1, from.style_table());
  Screen& s = *to;
  s.queues.events.clear();
  s.set_size_fields(from.cols(), from.rows());
  CopyCaches caches;
  std::uint64_t added = 0;
  s.mutable_grid() = copy_rows_counting(from.grid(), from, s, caches, added);
  s.content.saved_grid = copy_rows_counting(from.content.saved_grid, from, s, caches, added);

  const CursorState& fc = from.cursor;
  CursorState& c = s.cursor;
  c.pen_link = translate_link_id(from, s, fc.pen_link, caches.links);
  c.pen_fg = fc.pen_fg;
  c.pen_bg = fc.pen_bg;
  c.pen_ul_color = fc.pen_ul_color;
  c.pen_flags = fc.pen_flags;
  c.pen_ul_style = fc.pen_ul_style;
  c.cursor_col = fc.cursor_col;
  c.cursor_row = fc.cursor_row;
  c.pending_wrap = fc.pending_wrap;
  c.cursor_visible = fc.cursor_visible;
  c.cursor_shape = fc.cursor_shape;
  c.cursor_style = fc.cursor_style;
  c.saved_cursors = fc.saved_cursors;

  s.margins.scroll_top = from.margins.scroll_top;
  s.margins.scroll_bottom = from.margins.scroll_bottom;
  s.margins.tab_stops = from.margins.tab_stops;

  const Modes& fm = from.modes;
  Modes& m = s.modes;
  m.autowrap = fm.autowrap;
  m.origin_mode = fm.origin_mode;
  m.alt_screen = fm.alt_screen;
  m.cursor_keys_app = fm.cursor_keys_app;
  m.bracketed_paste = fm.bracketed_paste;
  m.mouse_mode = fm.mouse_mode;
  m.sgr_mouse = fm.sgr_mouse;
  m.focus_events = fm.focus_events;
  m.color_scheme_updates = fm.color_scheme_updates;
  m.modify_other_keys = fm.modify_other_keys;
  m.kitty_keyboard_flags = fm.kitty_keyboard_flags;
  m.kitty_keyboard_stack = fm.kitty_keyboard_stack;
  m.saved_kitty_keyboard = fm.saved_kitty_keyboard;

  const ShellIntegration& fi = from.integration;
  ShellIntegration& i = s.integration;
  i.title = fi.title;
  i.icon_name = fi.icon_name;
  i.cwd = fi.cwd;
  i.osc7_uri = fi.osc7_uri;
  i.progress = fi.progress;
  i.status_entries = fi.status_entries;

  s.content.history_lines = from.content.history_lines;
  s.content.history_limit = 0;
  s.colors.cell_width_px = from.colors.cell_width_px;
  s.colors.cell_height_px = from.colors.cell_height_px;
  s.features.background_erase = from.features.background_erase;
  s.features.orphan_mark_base = from.features.orphan_mark_base;
  s.features.osc1_icon_only = from.features.osc1_icon_only;
  s.features.link_ids = from.features.link_ids;
  return ScreenCopy{std::move(to), added};
}

}  // namespace

State snapshot(Terminal& t) {
  ++t.generation;
  const Screen& screen = t.screen;
  SharedBytes replay_bytes;
  if (t.replay_mode == ReplayMode::Requested && !screen.content.history.empty()) {
    const ReplayKey key{screen.content.history_lines, screen.content.history.size(), t.resize_count};
    if (!t.replay_cache || !(t.replay_cache->key == key)) {
      t.replay_cache = ReplayCache{render_replay(screen, t.replay), key};
    }
    replay_bytes = t.replay_cache->bytes;
  }
  t.pack_history();
  t.screen.right_size_rows();
  ScreenCopy copy = copy_screen(screen);
  t.hold_styles_of(copy.screen);
  State st(t.generation, t.echo_num, copy.added_bytes);
  st.screen = std::move(copy.screen);
  st.replay_bytes = std::move(replay_bytes);
  st.clipboard_last = t.clipboard_last;
  st.osc9_last = t.osc9_last;
  st.osc777_last = t.osc777_last;
  st.osc133_log = t.osc133_log;
  st.store = t.store;
  st.osc9_count = t.osc9_count;
  st.osc777_count = t.osc777_count;
  st.osc133_count = t.osc133_count;
  st.bell_count = t.bell_count;
  st.clipboard_count = t.clipboard_count;
  st.replay_generation = t.replay_generation;
  st.live = t.live;
  st.replay_capable = t.rows != 0 && t.replay != 0;
  st.resume_from_store = t.live && t.replay_mode != ReplayMode::Pending;
  return st;
}

}  // namespace quenlar
