#pragma once
// Comparing cells and rows that belong to two different Screens, and the
// content length of a row. Link and cluster ids mean something only with the
// tables of their own Screen, so they are compared by what they stand for;
// so are the styles of Screens with different style tables, and spare style
// ids (StyleTable), which other ids may share a style with.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::diff {

// The (id, uri) of a link id in the Screen's table; both empty for 0 or an id
// outside the table.
struct LinkText {
  std::string_view id;
  std::string_view uri;
  friend bool operator==(const LinkText&, const LinkText&) = default;
};
LinkText link_text(const Screen& screen, std::uint32_t link);

// The code points of a cluster id in the Screen's table, its base character
// first; empty for 0 or an id outside the table.
std::span<const std::uint32_t> cluster_points(const Screen& screen, std::uint32_t cluster);

// Whether the two Screens' style ids come from one table.
inline bool same_style_table(const Screen& a, const Screen& b) { return a.style_table() == b.style_table(); }

// The comparison of cells whose ids the tables must resolve: a link or a
// cluster, a spare style, or styles of two tables.
bool cell_eq_resolved(const Screen& screen_a, const Cell& a, const Screen& screen_b, const Cell& b);

// Cells equal in meaning: 0 counts as a space, WidePad and Wrapped are
// ignored, links and clusters are compared by content. Inline, since the
// diff compares every cell of both screens and most carry no ids: then two
// style ids of one table are equal exactly when their styles are.
inline bool cell_eq(const Screen& screen_a, const Cell& a, const Screen& screen_b, const Cell& b) {
  if (((a.style() | b.style()) & kStyleTags) != 0 || a.has_cluster() || b.has_cluster() ||
      !same_style_table(screen_a, screen_b))
    return cell_eq_resolved(screen_a, a, screen_b, b);
  const std::uint32_t ca = a.text() == 0 ? 0x20 : a.text();
  const std::uint32_t cb = b.text() == 0 ? 0x20 : b.text();
  return ca == cb && a.style() == b.style();
}
bool row_eq(const Screen& screen_a, RowView row_a, const Screen& screen_b, RowView row_b);

// A space (or 0) in the default style: no colour, link, cluster, underline
// or flag (the cell's own WidePad and Wrapped aside).
inline bool is_default_blank(const Cell& c) {
  return (c.text() == 0 || c.text() == 0x20) && c.style() == kDefaultStyleId;
}

// One past the last cell that is not a default blank; 0 for a blank row.
std::int32_t content_length(RowView row);

// The cells of a row as seen by the diff: an index at or beyond the row's
// length reads as the blank cell, so rows of unequal length (and rows that do
// not exist) compare without going out of bounds.
inline const Cell& cell_or_blank(RowView row, std::int32_t col) {
  return col >= 0 && static_cast<std::size_t>(col) < row.size() ? row[static_cast<std::size_t>(col)]
                                                                 : kBlankCell;
}

}  // namespace quenlar::diff
