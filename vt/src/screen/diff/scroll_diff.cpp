#include "vt/src/screen/diff/scroll_diff.hpp"

#include <algorithm>

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/history_store.hpp"
#include "vt/src/screen/diff/line_flow.hpp"
#include "vt/src/screen/diff/renderer.hpp"
#include "vt/src/screen/diff/writers.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::diff {

namespace {

bool full_region(const Screen& s) {
  return s.margins.scroll_top == 0 && s.margins.scroll_bottom == s.rows() - 1;
}

// n line feeds at the bottom row: the client's top n rows leave for its
// scrollback, and the rows whose wrap it lacks move up with the rest.
void line_feed_scroll(Renderer& r, std::int32_t rows, std::uint64_t n) {
  r.reset_pen();
  push_cursor_position(r.out, rows - 1, 0);
  r.out.append(static_cast<std::size_t>(n), '\n');
  r.set_known(rows - 1, 0);
  r.missing_wraps.scroll_up(n);
}

// Whether the client may lack the soft wrap of history row i, which it shows
// on its row i before the line feeds.
bool lacks_history_wrap(const Renderer& r, RowsView history, std::size_t i) {
  return r.missing_wraps.contains(i) && !history[i].empty() && history[i].back().has(CellFlag::Wrapped);
}

// Some history row before the newest lacks a wrap at the client that writing
// it again there can carry (the newest one's wrap would carry into the row
// below, which is not yet the new screen's first).
bool history_wraps_to_restore(const Renderer& r, RowsView history) {
  for (const std::int32_t row : r.missing_wraps.rows()) {
    const auto i = static_cast<std::size_t>(row);
    if (i + 1 < history.size() && lacks_history_wrap(r, history, i)) return true;
  }
  return false;
}

}  // namespace

ScrollOutcome diff_with_scrolls(Renderer& r, const Screen& old, const Screen& new_screen, bool resume_from_store,
                                const HistoryStore* store) {
  ScrollOutcome res;
  const std::int32_t rows = new_screen.rows();
  const std::int32_t cols = new_screen.cols();
  const std::uint64_t old_lines = old.content.history_lines;
  const std::uint64_t new_lines = new_screen.content.history_lines;
  // What autowrap could not carry in the frame the client shows.
  r.missing_wraps.add(std::max(old.margins.scroll_bottom, 0));
  r.missing_wraps.add(rows - 1);
  if (!resume_from_store || new_screen.modes.alt_screen || rows <= 0 || new_lines <= old_lines) {
    res.wrote = diff_screen(new_screen, r, &old, 0);
    return res;
  }
  const std::uint64_t k = new_lines - old_lines;
  const auto urows = static_cast<std::uint64_t>(rows);

  if (store != nullptr && store->row_width() == cols && store->line_count() >= new_lines) {
    const HistoryWindow w = store->window(old_lines, new_lines);
    const RowsView hist(std::span<const RowView>(w.rows));
    const Screen& tables = store->tables();
    const bool exact = new_screen.margins.scroll_top == 0 && new_screen.margins.scroll_bottom == rows - 1 &&
                       k <= urows && w.first == old_lines && w.rows.size() == k;
    if (!exact) {
      repaint_with_history(new_screen, r, tables, hist, w.first > old_lines);
      res.repainted = true;
      return res;
    }
    if (!w.rows.empty() && !w.rows.back().empty() && w.rows.back().back().has(CellFlag::Wrapped)) {
      const auto newest = static_cast<std::size_t>(k - 1);
      if (!(k < urows && row_matches(old, tables, hist, newest) && !lacks_history_wrap(r, hist, newest))) {
        repaint_with_history(new_screen, r, tables, hist, false);
        res.repainted = true;
        return res;
      }
    }
    bool shown = true;
    for (std::size_t i = 0; i < w.rows.size() && shown; ++i) {
      shown = i < old.grid().size() && row_eq(old, old.grid()[i], tables, w.rows[i]);
    }
    if (!shown || history_wraps_to_restore(r, hist)) {
      res.wrote = diff_rows(cols, rows, r, tables, hist, &old, 0, static_cast<std::size_t>(k));
    }
    line_feed_scroll(r, rows, k);
    res.scrolled = true;
    res.wrote = diff_screen(new_screen, r, &old, k) || res.wrote;
    return res;
  }

  if (new_screen.margins.scroll_top == 0) {
    const bool regions_fit = new_screen.margins.scroll_bottom == rows - 1 && old.margins.scroll_top == 0 &&
                             old.margins.scroll_bottom == new_screen.margins.scroll_bottom;
    if (regions_fit && k <= 2 * urows) {
      const std::uint64_t n =
          std::min({k, urows, static_cast<std::uint64_t>(std::max(content_height(old), 0))});
      if (n > 0) {
        line_feed_scroll(r, rows, n);
        res.scrolled = true;
        res.wrote = diff_screen(new_screen, r, &old, n);
        return res;
      }
    }
  }
  res.wrote = diff_screen(new_screen, r, &old, 0);
  return res;
}

void repaint_with_history(const Screen& new_screen, Renderer& r, const Screen& tables, RowsView history, bool gap) {
  const std::int32_t rows = new_screen.rows();
  if (!new_screen.modes.autowrap) r.out.append("\x1b[?7h");
  r.reset_pen();
  if (!full_region(new_screen)) r.out.append("\x1b[r");
  r.out.append(gap ? "\x1b[H\x1b[2J" : "\x1b[H\x1b[J");
  r.autowrap = true;
  LineFlow flow(r, new_screen.cols());
  r.source = &tables;
  for (std::size_t i = 0; i < history.size(); ++i) flow.write(history[i], true);
  r.source = &new_screen;
  const auto& grid = new_screen.grid();
  for (std::size_t i = 0; i < grid.size(); ++i) flow.write(grid[i], i + 1 < grid.size());
  r.autowrap = new_screen.modes.autowrap;
  if (!r.autowrap) r.out.append("\x1b[?7l");
  if (!full_region(new_screen)) {
    push_scroll_region(r.out, new_screen.margins.scroll_top, new_screen.margins.scroll_bottom, rows);
  }
  r.cursor_state = CursorState::Unknown;
  r.update_pen(pen_style_of(new_screen));
  push_cursor_position(r.out, new_screen.cursor.cursor_row, new_screen.cursor.cursor_col);
}

}  // namespace quenlar::diff
