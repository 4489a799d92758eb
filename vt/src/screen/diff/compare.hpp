#pragma once
// Comparing cells and rows that belong to two different Screens, and the
// content length of a row. Link and cluster ids mean something only with the
// tables of their own Screen, so they are compared by what they stand for.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar {
class Screen;
}

namespace quenlar::diff {

// The (id, uri) of a link id in the Screen's table; both empty for 0 or an id
// outside the table.
struct LinkText {
  std::string_view id;
  std::string_view uri;
  friend bool operator==(const LinkText&, const LinkText&) = default;
};
LinkText link_text(const Screen& screen, std::uint32_t link);

// The code points of a cluster id in the Screen's table; empty for 0 or an id
// outside the table.
std::span<const std::uint32_t> cluster_points(const Screen& screen, std::uint32_t cluster);

// The comparison of cells that carry a link or a cluster id.
bool cell_eq_with_ids(const Screen& screen_a, const Cell& a, const Screen& screen_b, const Cell& b);

// Cells equal in meaning: 0 counts as a space, WidePad and Wrapped are
// ignored, links and clusters are compared by content. Inline, since the
// diff compares every cell of both screens and most carry no ids.
inline bool cell_eq(const Screen& screen_a, const Cell& a, const Screen& screen_b, const Cell& b) {
  if ((a.link | b.link | a.cluster | b.cluster) != 0) return cell_eq_with_ids(screen_a, a, screen_b, b);
  constexpr CellFlags kLayout = CellFlag::WidePad | CellFlag::Wrapped;
  const std::uint32_t ca = a.ch == 0 ? 0x20 : a.ch;
  const std::uint32_t cb = b.ch == 0 ? 0x20 : b.ch;
  return ca == cb && a.fg == b.fg && a.bg == b.bg && ((a.flags ^ b.flags) & ~kLayout) == 0 &&
         a.ul_style == b.ul_style && a.ul_color == b.ul_color;
}
bool row_eq(const Screen& screen_a, RowView row_a, const Screen& screen_b, RowView row_b);

// A space (or 0) with default colours, no link, cluster or underline, and no
// flag but WidePad and Wrapped.
bool is_default_blank(const Cell& c);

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
