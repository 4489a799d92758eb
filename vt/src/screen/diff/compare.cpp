/*
 * Resolves the ids that cells carry against their own Screen's tables, so that cells and rows of
 * two Screens can be compared. row_eq checks the length and the last cell's Wrapped flag, returns
 * early for shared storage, then compares stored cells with cell_eq and the fills once. cell_eq
 * hands cells with ids, or with different style tables, to cell_eq_resolved, which compares code
 * points, the resolved Style and link text. content_length trims trailing default blanks.
 */
#include "vt/src/screen/diff/compare.hpp"

#include <algorithm>

#include "vt/src/screen/screen.hpp"

namespace quenlar::diff {

namespace {

std::uint32_t as_space(std::uint32_t ch) { return ch == 0 ? 0x20 : ch; }

}  // namespace

LinkText link_text(const Screen& screen, std::uint32_t link) {
  // Link ids start at 1, and 0 means no link, so id n is entry n - 1.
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

bool cell_eq_resolved(const Screen& screen_a, const Cell& a, const Screen& screen_b, const Cell& b) {
  const bool same_tables = &screen_a == &screen_b;
  // Code points are compared only when the ids cannot match directly. Example: a plain 'e' equals
  // a cluster holding just 'e'.
  if (a.has_cluster() || b.has_cluster()) {
    if (!(same_tables && a.text() == b.text())) {
      // A plain character equals a cluster of that character alone.
      const std::uint32_t ca = a.has_cluster() ? 0 : as_space(a.ch());
      const std::uint32_t cb = b.has_cluster() ? 0 : as_space(b.ch());
      const auto pa = a.has_cluster() ? cluster_points(screen_a, a.cluster()) : std::span<const std::uint32_t>(&ca, 1);
      const auto pb = b.has_cluster() ? cluster_points(screen_b, b.cluster()) : std::span<const std::uint32_t>(&cb, 1);
      if (!std::equal(pa.begin(), pa.end(), pb.begin(), pb.end())) return false;
    }
  } else if (as_space(a.ch()) != as_space(b.ch())) {
    return false;
  }
  // Equal style ids in one style table mean equal styles; a link id matches directly only within
  // the same Screen.
  if (a.style() == b.style() && same_style_table(screen_a, screen_b) &&
      ((a.style() & kLinkStyleTag) == 0 || same_tables))
    return true;
  const Style sa = screen_a.style_of(a);
  const Style sb = screen_b.style_of(b);
  if (sa.fg != sb.fg || sa.bg != sb.bg || sa.ul_color != sb.ul_color || sa.flags != sb.flags ||
      sa.ul_style != sb.ul_style)
    return false;
  // Otherwise different link ids still match when both resolve to the same id and uri.
  if (sa.link == sb.link && (sa.link == 0 || same_tables)) return true;
  return link_text(screen_a, sa.link) == link_text(screen_b, sb.link);
}

bool row_eq(const Screen& screen_a, RowView row_a, const Screen& screen_b, RowView row_b) {
  if (row_a.size() != row_b.size()) return false;
  if (!row_a.empty() && row_a.back().has(CellFlag::Wrapped) != row_b.back().has(CellFlag::Wrapped)) return false;
  // Shared storage holds the same cells, and only rows without ids are
  // shared between Screens (of one style table).
  if (row_a.same_cells(row_b) && same_style_table(screen_a, screen_b)) return true;
  // Past both stored parts every cell is the fill: one comparison for them.
  const std::size_t stored = std::max(row_a.extent(), row_b.extent());
  for (std::size_t i = 0; i < stored; ++i) {
    if (!cell_eq(screen_a, row_a[i], screen_b, row_b[i])) return false;
  }
  // When the stored cells cover the whole row, no fill cell is left to compare.
  return stored >= row_a.size() || cell_eq(screen_a, row_a.fill(), screen_b, row_b.fill());
}

std::int32_t content_length(RowView row) {
  // Past the stored cells a default blank fill adds no content.
  std::size_t n = is_default_blank(row.fill()) ? row.extent() : row.size();
  while (n > 0 && is_default_blank(row[n - 1])) --n;
  return static_cast<std::int32_t>(n);
}

}  // namespace quenlar::diff
