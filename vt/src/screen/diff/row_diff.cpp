/*
 * Works out, row by row, which cells of a new frame differ from what the client shows, and writes
 * them through a Renderer. diff_rows pairs each new row with old row offset + i and takes the
 * columns changed_span reports. It then widens them for soft-wrap continuation, or trims them to
 * the content and erases the rest. The Renderer holds the state shared across rows: the style
 * source, the output, the known cursor position and the rows whose wrap the client may lack. Rows
 * go top to bottom because a wrapped row decides how the next one starts.
 */
#include "vt/src/screen/diff/row_diff.hpp"

#include <algorithm>
#include <cstring>

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/renderer.hpp"
#include "vt/src/screen/diff/writers.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::diff {

namespace {

bool last_wrapped(RowView row) { return !row.empty() && row.back().has(CellFlag::Wrapped); }

// Rows of Screens with one style table that share their storage (only rows
// without ids are shared between Screens), or whose stored cells are byte for
// byte the same and carry no link or cluster ids, are equal without comparing
// cell by cell: most rows of a frame are unchanged.
bool same_cells(RowView a, RowView b, std::int32_t cols, bool same_styles) {
  const auto n = static_cast<std::size_t>(cols);
  // Only rows storing exactly cols cells take this shortcut; any other pair returns false and is
  // compared cell by cell.
  if (!same_styles || a.size() != n || b.size() != n) return false;
  if (a.same_cells(b)) return true;
  const std::span<const Cell> ca = a.written();
  const std::span<const Cell> cb = b.written();
  if (ca.size() != cb.size() || !(a.fill() == b.fill()) ||
      (!ca.empty() && std::memcmp(ca.data(), cb.data(), ca.size() * sizeof(Cell)) != 0))
    return false;
  return std::none_of(ca.begin(), ca.end(), [](const Cell& c) { return c.holds_ids(); });
}

// The span [from, to) of one row that must be redrawn, if any.
struct Span {
  bool present = false;
  std::int32_t from = 0;
  std::int32_t to = 0;
};

Span changed_span(std::int32_t cols, const Renderer& r, const Screen& source, RowView row, const Screen& old,
                  RowView old_row, std::size_t i, bool wraps) {
  std::int32_t first = -1;
  std::int32_t last = -1;
  const auto n = static_cast<std::size_t>(cols);
  const bool full_width = row.size() == n && old_row.size() == n;
  const bool same = same_cells(row, old_row, cols, same_style_table(source, old));
  // Rows of the screen's width compare their stored cells one by one, and
  // the fills that follow both once.
  const auto stored = static_cast<std::int32_t>(std::min(n, std::max(row.extent(), old_row.extent())));
  // Example for full-width rows with cols 80, new extent 10 and old extent 25: stored is 25, so
  // columns 0-24 are compared and the fills are compared once below; if the fills differ, the span
  // runs from 25 to 79.
  const std::int32_t scan_to = same ? 0 : full_width ? stored : cols;
  for (std::int32_t c = 0; c < scan_to; ++c) {
    if (!cell_eq(old, cell_or_blank(old_row, c), source, cell_or_blank(row, c))) {
      if (first < 0) first = c;
      last = c;
    }
  }
  if (!same && full_width && stored < cols && !cell_eq(old, old_row.fill(), source, row.fill())) {
    if (first < 0) first = stored;
    last = cols - 1;
  }
  const bool cells_differ = first >= 0;
  const bool wrap_differs = last_wrapped(old_row) != last_wrapped(row);
  const bool forced =
      r.rewrap_all || (r.missing_wraps.contains(i) && static_cast<std::int64_t>(i) != r.bottom);

  // A span that starts on the right half of a double-width character in either row moves back to
  // its left half, and one that ends just before a right half in the new row takes that half too.
  auto adjust = [&](std::int32_t lo, std::int32_t hi) {
    Span s{true, lo, hi + 1};
    if (lo > 0 && (cell_or_blank(row, lo).is_wide_tail() || cell_or_blank(old_row, lo).is_wide_tail())) {
      s.from = lo - 1;
    }
    if (hi + 1 < cols && cell_or_blank(row, hi + 1).is_wide_tail()) s.to = hi + 2;
    return s;
  };

  // When the wrap must change and cells differ, the span runs from the first change to the end of
  // the row, so the write reaches the last column.
  if ((wrap_differs && cells_differ) || (forced && cells_differ && wraps)) return adjust(first, cols - 1);
  if ((wrap_differs && !cells_differ) || (forced && !cells_differ && wraps)) {
    // Only the wrap differs: just the last cell is rewritten, or the last two when it is the right
    // half of a double-width character.
    std::int32_t from = cols - 1;
    if (cols >= 2 && cell_or_blank(row, cols - 1).is_wide_tail()) from = cols - 2;
    return Span{true, from, cols};
  }
  if (cells_differ) return adjust(first, last);
  return {};
}

}  // namespace

bool diff_rows(std::int32_t cols, std::int32_t rows, Renderer& r, const Screen& source, RowsView new_rows,
               const Screen* old, std::uint64_t offset, std::size_t limit) {
  r.source = &source;
  bool wrote = false;
  bool carry = false;
  for (std::size_t i = 0; i < new_rows.size(); ++i) {
    const RowView row = new_rows[i];
    const auto ii = static_cast<std::int64_t>(i);
    // A wrap on the last row before limit (i + 1 == limit) is ignored.
    const bool wraps = !row.empty() && i + 1 < limit && row.back().has(CellFlag::Wrapped);
    Span s;
    if (old != nullptr) {
      const auto& old_grid = old->grid();
      const std::uint64_t oi = offset + i;
      const RowView old_row = oi < old_grid.size() ? RowView(old_grid[static_cast<std::size_t>(oi)]) : RowView();
      s = changed_span(cols, r, source, row, *old, old_row, i, wraps);
      // With carry set the row is written even when unchanged, since the row above flowed into it.
      if (!carry && !s.present) continue;  // the row is left alone
    }
    const std::int32_t len = content_length(row);
    std::int32_t from = 0;
    std::int32_t to = len;
    if (old != nullptr) {
      if (carry) {
        to = s.present ? std::max(s.to, len) : len;
      } else {
        from = s.from;
        to = s.to;
      }
    }
    const bool cont_in = carry && ii >= 1 && r.autowrap && ii - 1 != r.bottom && ii < rows;
    const bool cont_out = wraps && r.autowrap && ii != r.bottom && ii + 1 < rows;
    if (cont_out) to = cols;
    if (cont_in) to = std::max(to, 1);
    // Example: len 10 and span 5-40 draws 5-10 and erases from 10; with span 20-40 nothing is
    // drawn and the erase starts at 20.
    const bool clear_tail = !cont_out && old != nullptr && to > len;
    if (clear_tail) {
      to = std::max(len, from);
      if (cont_in) to = std::max(to, 1);
    }
    const auto row_i = static_cast<std::int32_t>(i);
    bool drew = false;
    if (to > from) {
      r.render_span(row_i, row, from, to, cont_in);
      wrote = true;
      drew = true;
    }
    if (clear_tail && to < cols) {
      if (drew) {
        r.move_to_column(to);
      } else if (!r.known_at(row_i, from)) {
        push_cursor_position(r.out, row_i, from);
        r.set_known(row_i, from);
      }
      // The pen is reset so the erase does not use the attributes of the last drawn cell.
      r.reset_pen();
      r.out.append("\x1b[K");
      wrote = true;
    }
    // The next row continues this one only if this write reached the last column.
    carry = cont_out && to == cols;
  }
  return wrote;
}

bool diff_screen(const Screen& new_screen, Renderer& r, const Screen* old, std::uint64_t offset) {
  // limit is the row count clamped at zero, so the wrap of every row but the last counts.
  return diff_rows(new_screen.cols(), new_screen.rows(), r, new_screen, RowsView(std::span<const Row>(new_screen.grid())),
                   old, offset, static_cast<std::size_t>(std::max(new_screen.rows(), 0)));
}

bool row_matches(const Screen& old, const Screen& tables, RowsView history, std::size_t r) {
  if (r >= old.grid().size() || r >= history.size()) return false;
  return row_eq(old, old.grid()[r], tables, history[r]);
}

std::int32_t content_height(const Screen& s) {
  std::int32_t h = 0;
  const auto& g = s.grid();
  for (std::size_t i = g.size(); i > 0; --i) {
    if (content_length(g[i - 1]) > 0) {
      h = static_cast<std::int32_t>(i);
      break;
    }
  }
  // Example: content last on row 7 gives 8; a cursor on row 12 makes the result 12.
  return std::max(h, std::max(s.cursor.cursor_row, 0));
}

}  // namespace quenlar::diff
