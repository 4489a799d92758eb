#include "vt/src/screen/diff/compare.hpp"

#include <algorithm>

#include "vt/src/screen/screen.hpp"

namespace quenlar::diff {

namespace {

constexpr CellFlags kLayoutFlags = CellFlag::WidePad | CellFlag::Wrapped;

std::uint32_t as_space(std::uint32_t ch) { return ch == 0 ? 0x20 : ch; }

}  // namespace

LinkText link_text(const Screen& screen, std::uint32_t link) {
  if (link == 0) return {};
  const HyperlinkTable& t = screen.tables.links;
  const std::size_t i = link - 1;
  LinkText out;
  if (i < t.ids.size()) out.id = t.ids[i];
  if (i < t.uris.size()) out.uri = t.uris[i];
  return out;
}

std::span<const std::uint32_t> cluster_points(const Screen& screen, std::uint32_t cluster) {
  if (cluster == 0) return {};
  const auto& entries = screen.tables.clusters.entries;
  const std::size_t i = cluster - 1;
  if (i >= entries.size()) return {};
  return entries[i];
}

bool cell_eq_with_ids(const Screen& screen_a, const Cell& a, const Screen& screen_b, const Cell& b) {
  if (as_space(a.ch) != as_space(b.ch)) return false;
  if (a.fg != b.fg || a.bg != b.bg) return false;
  if ((a.flags & ~kLayoutFlags) != (b.flags & ~kLayoutFlags)) return false;
  if (a.ul_style != b.ul_style || a.ul_color != b.ul_color) return false;
  const bool same_tables = &screen_a == &screen_b;
  if (a.ch != kWideTail && (a.cluster != 0 || b.cluster != 0) && !(same_tables && a.cluster == b.cluster)) {
    const auto pa = cluster_points(screen_a, a.cluster);
    const auto pb = cluster_points(screen_b, b.cluster);
    if (!std::equal(pa.begin(), pa.end(), pb.begin(), pb.end())) return false;
  }
  if ((a.link != 0 || b.link != 0) && !(same_tables && a.link == b.link)) {
    if (link_text(screen_a, a.link) != link_text(screen_b, b.link)) return false;
  }
  return true;
}

bool row_eq(const Screen& screen_a, RowView row_a, const Screen& screen_b, RowView row_b) {
  if (row_a.size() != row_b.size()) return false;
  if (!row_a.empty() && row_a.back().has(CellFlag::Wrapped) != row_b.back().has(CellFlag::Wrapped)) return false;
  // Shared storage holds the same cells, and only rows without ids are
  // shared between Screens.
  if (row_a.same_cells(row_b)) return true;
  // Past both stored parts every cell is the fill: one comparison for them.
  const std::size_t stored = std::max(row_a.extent(), row_b.extent());
  for (std::size_t i = 0; i < stored; ++i) {
    if (!cell_eq(screen_a, row_a[i], screen_b, row_b[i])) return false;
  }
  return stored >= row_a.size() || cell_eq(screen_a, row_a.fill(), screen_b, row_b.fill());
}

bool is_default_blank(const Cell& c) {
  return (c.ch == 0 || c.ch == 0x20) && c.fg == kDefaultColor && c.bg == kDefaultColor &&
         c.ul_color == kDefaultColor && c.link == 0 && c.cluster == 0 && c.ul_style == UnderlineStyle::None &&
         (c.flags & ~kLayoutFlags) == 0;
}

std::int32_t content_length(RowView row) {
  // Past the stored cells a default blank fill adds no content.
  std::size_t n = is_default_blank(row.fill()) ? row.extent() : row.size();
  while (n > 0 && is_default_blank(row[n - 1])) --n;
  return static_cast<std::int32_t>(n);
}

}  // namespace quenlar::diff
