#pragma once
// The ids a row's cells hold, rewritten and compared: link ids inside the
// cells' styles, cluster ids, and rows whose style ids refer to two tables,
// compared by the styles the ids stand for.

#include <cstdint>
#include <functional>

#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/grid/style_table.hpp"

namespace quenlar {

// An id translation of a table compaction: old id to new id (0 drops it).
using IdRemap = std::function<std::uint32_t(std::uint32_t)>;

// Gives the style of every stored cell with a link the style with the link's
// new id, found in `styles`.
void remap_row_link_styles(Row& row, StyleTable& styles, const IdRemap& remap);

// Gives every stored cell with a cluster its new cluster id; a cell whose
// cluster is dropped shows kClusterChar.
void remap_row_cluster_ids(Row& row, const IdRemap& remap);

// The cell's cluster id remapped, as remap_row_cluster_ids does it.
void remap_cluster_of(Cell& cell, std::uint32_t new_id);

// Whether two cells (or rows) are the same, their text, their own bits and
// their styles (found in each one's table) alike.
bool same_cell_styles(const Cell& a, const StyleTable& table_a, const Cell& b, const StyleTable& table_b);
bool same_row_styles(RowView a, const StyleTable& table_a, RowView b, const StyleTable& table_b);

}  // namespace quenlar
