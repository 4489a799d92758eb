// The record's invariants, checked by tests and the fuzz entry after every
// call. The checks run on every cell, so a description is only built for the
// first one that fails.

#include <string>

#include "vt/src/screen/screen.hpp"
#include "vt/src/unicode/width.hpp"

namespace quenlar {

namespace {

// Formats a fault with its place, as in "grid row of the wrong width at row 3 col 0"; it is only
// called once a check has failed, so passing runs build no strings.
std::string at(const char* what, std::size_t r, std::size_t c) {
  return std::string(what) + " at row " + std::to_string(r) + " col " + std::to_string(c);
}

// What is wrong with one cell, or nullptr.
const char* cell_fault(const Screen& s, const Row& row, std::size_t c, std::size_t clusters, std::size_t links) {
  // The checks run in order and the first fault is returned: a cell without a cluster must hold a
  // nonzero character, and bit 31 of its text word must stay clear.
  const Cell& cell = row[c];
  if (!cell.has_cluster() && cell.ch() == 0) return "ch 0";
  if ((cell.text() & 0x80000000u) != 0) return "spare text bit set";
  // The style id is checked against the table before style_of resolves it, so the lookup below
  // only ever sees an id the table holds.
  if (!s.styles().holds(cell.style())) return "style id not in the table";
  const Style style = s.style_of(cell);
  if (!is_valid_style(style)) return "style the table cannot hold";
  // Cluster ids count from 1. With 5 entries, ids 1 to 5 pass, while 0 and 6 are faults.
  if (cell.has_cluster() && (cell.cluster() == 0 || cell.cluster() > clusters)) return "cluster id beyond the table";
  // Link 0 passes, and so does any id up to the link table's size. With 3 URIs, id 3 passes and id
  // 4 is a fault.
  if (style.link > links) return "link id beyond the table";
  // A right half needs a cell to its left whose base character has width 2. In column 0 there is
  // no such cell, so a right half there always fails.
  if (cell.is_wide_tail()) {
    if (c == 0 || char_width(s.base_char(row[c - 1])) != 2)
      return "right half without a double-width character before it";
  }
  return nullptr;
}

// Checks the fill first, then the extent, then each cell up to the row's size. It returns the
// first description found, or an empty string when the row passes.
std::string check_row(const Screen& s, const Row& row, std::size_t r, std::size_t clusters, std::size_t links,
                      const char* where) {
  // The fill is a blank: no ids, no flags, nothing to join. Copies between
  // Screens translate the ids of stored cells only, so an id in a fill would
  // reach a snapshot with no meaning there.
  const Cell& fill = row.fill();
  if (fill.holds_ids()) return std::string("fill with a link or cluster id in ") + where + " row " + std::to_string(r);
  // The fill may keep its background colour and nothing else of its style. It is compared with a
  // default Style that has only the fill's bg copied in.
  Style blank;
  blank.bg = s.style_of(fill).bg;
  if (fill.ch() != 0x20 || fill.layout_flags() != 0 || !(s.style_of(fill) == blank))
    return std::string("fill that is not a blank in ") + where + " row " + std::to_string(r);
  // The extent may equal the row's size but not pass it.
  if (row.extent() > row.size()) return std::string("extent beyond the width in ") + where + " row " + std::to_string(r);
  for (std::size_t c = 0; c < row.size(); ++c) {
    if (const char* fault = cell_fault(s, row, c, clusters, links); fault != nullptr)
      return std::string(fault) + " in " + where + " row " + std::to_string(r) + " col " + std::to_string(c);
  }
  return {};
}

}  // namespace
// Returns an empty string when every check passes, else the first fault. The whole-screen checks
// come first, then each row of the grid, the saved grid and the history in that order.
std::string Screen::verify_invariants() const {
  if (cols_ <= 0 || rows_ <= 0) return "size not positive";
  const std::vector<Row>& rows = grid();
  if (rows.size() != static_cast<std::size_t>(rows_)) return "grid has " + std::to_string(rows.size()) + " rows";
  if (margins.tab_stops.size() != static_cast<std::size_t>(cols_)) return "tab stops not one per column";
  // With 24 rows, a region from 0 to 23 passes, while a bottom of 24, or a top below its bottom,
  // fails. The left and right margins follow the same rule against the column count.
  if (!(0 <= margins.scroll_top && margins.scroll_top <= margins.scroll_bottom && margins.scroll_bottom < rows_))
    return "scroll region out of bounds";
  if (!(0 <= margins.left_margin && margins.left_margin <= margins.right_margin && margins.right_margin < cols_))
    return "left/right margins out of bounds";
  if (!cursor_in_grid())
    return at("cursor outside the grid", static_cast<std::size_t>(cursor.cursor_row),
              static_cast<std::size_t>(cursor.cursor_col));
  if (content.history.size() > content.history_limit) return "history beyond its limit";
  if (tables.links.uris.size() != tables.links.ids.size()) return "link table lists differ in length";
  // History rows must share this Screen's style table, because check_row resolves their style ids
  // through styles().
  if (content.history.style_table() != styles_) return "history with another style table";
  // The table sizes are read once here and passed down, since every cell of every row is checked
  // against them.
  const std::size_t clusters = tables.clusters.entries.size();
  const std::size_t links = tables.links.uris.size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != static_cast<std::size_t>(cols_)) return at("grid row of the wrong width", r, 0);
    if (auto e = check_row(*this, rows[r], r, clusters, links, "grid"); !e.empty()) return e;
  }
  // The saved grid may be empty. When it holds rows, each must match the current width.
  for (std::size_t r = 0; r < content.saved_grid.size(); ++r) {
    if (content.saved_grid[r].size() != static_cast<std::size_t>(cols_)) return at("saved row of the wrong width", r, 0);
    if (auto e = check_row(*this, content.saved_grid[r], r, clusters, links, "saved grid"); !e.empty()) return e;
  }
  // History rows get no width check here, only their fill, extent and cells.
  for (std::size_t r = 0; r < content.history.size(); ++r)
    if (auto e = check_row(*this, content.history.row(r), r, clusters, links, "history"); !e.empty()) return e;
  return {};
}

}  // namespace quenlar
