// Rewriting the link and cluster ids of a row's cells, and comparing rows of
// two style tables.

#include "vt/src/screen/grid/row_ids.hpp"

#include <algorithm>
#include <span>

namespace quenlar {

// Rewrites the ids stored in a row's cells after a table compaction, and compares rows whose style
// ids may belong to two different tables. Both rewrites first scan the written cells and return
// without asking for writable cells when no cell holds a link-tagged style or a cluster. Link
// rewriting interns a new style for each distinct source id, while cluster rewriting hands each
// cell's new id to remap_cluster_of. The comparisons go cell by cell over the stored cells and
// then compare the fill cells once.
void remap_row_link_styles(Row& row, StyleTable& styles, const IdRemap& remap) {
  if (!row.holds_ids()) return;
  const std::span<const Cell> stored = row.written();
  if (std::none_of(stored.begin(), stored.end(), [](const Cell& c) { return (c.style() & kLinkStyleTag) != 0; }))
    return;
  Cell* cells = row.write_cells(row.extent());
  // Neighbouring cells mostly share their style: one lookup for a run.
  StyleId last_from = kDefaultStyleId;
  StyleId last_to = kDefaultStyleId;
  for (Cell& cell : std::span<Cell>(cells, row.extent())) {
    const StyleId id = cell.style();
    if ((id & kLinkStyleTag) == 0) continue;
    // Style lookups and interning happen only when the id changes from the previous linked cell,
    // so a run of ten cells with one link style costs one intern.
    if (id != last_from) {
      Style s = styles[id];
      s.link = remap(s.link);
      last_from = id;
      last_to = styles.intern(s);
    }
    cell.set_style(last_to);
  }
}

void remap_cluster_of(Cell& cell, std::uint32_t new_id) {
  // A new id of 0 means the cluster was dropped, so the cell shows kClusterChar instead.
  if (new_id != 0) {
    cell.set_cluster(new_id);
  } else {
    cell.set_ch(kClusterChar);
  }
}

void remap_row_cluster_ids(Row& row, const IdRemap& remap) {
  if (!row.holds_ids()) return;
  const std::span<const Cell> stored = row.written();
  if (std::none_of(stored.begin(), stored.end(), [](const Cell& c) { return c.has_cluster(); })) return;
  Cell* cells = row.write_cells(row.extent());
  for (Cell& cell : std::span<Cell>(cells, row.extent())) {
    if (cell.has_cluster()) remap_cluster_of(cell, remap(cell.cluster()));
  }
}

bool same_cell_styles(const Cell& a, const StyleTable& table_a, const Cell& b, const StyleTable& table_b) {
  if (a.text() != b.text() || a.layout_flags() != b.layout_flags()) return false;
  // One table and equal ids mean the same style, so no lookup is needed; ids from two tables say
  // nothing alone.
  if (&table_a == &table_b && a.style() == b.style()) return true;
  return table_a[a.style()] == table_b[b.style()];
}

bool same_row_styles(RowView a, const StyleTable& table_a, RowView b, const StyleTable& table_b) {
  if (a.size() != b.size()) return false;
  // Past both extents, each row's cells are its fill. For example, with size 80 and extents 10 and
  // 20, cells 0 to 19 are compared, then the two fills once.
  const std::size_t stored = std::max(a.extent(), b.extent());
  for (std::size_t i = 0; i < stored && i < a.size(); ++i) {
    if (!same_cell_styles(a[i], table_a, b[i], table_b)) return false;
  }
  return stored >= a.size() || same_cell_styles(a.fill(), table_a, b.fill(), table_b);
}

}  // namespace quenlar
