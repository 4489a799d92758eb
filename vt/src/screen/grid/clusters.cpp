// Joining code points to the last printed cell, the cluster table and its
// compaction, and unwrapping the newest history row.

#include "vt/src/screen/grid/clusters.hpp"

#include <algorithm>
#include <span>

#include "vt/src/screen/grid/row_ids.hpp"

namespace quenlar {

decltype(ClusterTable::index) build_cluster_index(const std::vector<std::vector<std::uint32_t>>& entries) {
  decltype(ClusterTable::index) index;
  index.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i], static_cast<std::uint32_t>(i + 1));
  return index;
}

CombineResult Screen::append_combining(std::uint32_t cp) {
  if (!last_print_current()) return {false, 0};
  const LastPrint& lp = cursor.last_print;
  const Cell& cell = row(lp.row)[static_cast<std::size_t>(lp.col)];
  // A cluster belongs to a double-width character's left half; a right half
  // that last_print names has lost the character printed there.
  if (cell.is_wide_tail()) return {false, 0};
  ClusterTable& table = tables.clusters;
  std::uint32_t id = cell.cluster();
  const std::uint32_t base = base_char(cell);
  const bool valid = id != 0 && id <= table.entries.size() && !table.entries[id - 1].empty();
  if (valid && table.entries[id - 1].size() >= 1 + kClusterMaxCodePoints) return {true, base};

  cluster_scratch_.clear();
  if (valid) {
    cluster_scratch_ = table.entries[id - 1];
  } else {
    cluster_scratch_.push_back(base);
  }
  cluster_scratch_.push_back(cp);

  if (const auto it = table.index.find(cluster_scratch_); it != table.index.end()) {
    id = it->second;
  } else {
    const std::size_t threshold =
        std::max<std::size_t>(kClusterCompactionFloor, static_cast<std::size_t>(2 * table.live_after_compaction));
    if (table.entries.size() >= threshold) compact_clusters();
    // Ids must fit a cell; compaction keeps the table far from that.
    if (table.entries.size() >= kMaxClusterId) return {true, base};
    table.entries.push_back(cluster_scratch_);
    table.index.emplace(cluster_scratch_, static_cast<std::uint32_t>(table.entries.size()));
    id = static_cast<std::uint32_t>(table.entries.size());
  }
  write_row(lp.row)[static_cast<std::size_t>(lp.col)].set_cluster(id);
  return {true, base};
}

void Screen::compact_clusters() {
  ClusterTable& table = tables.clusters;
  std::vector<std::uint32_t> remap(table.entries.size() + 1, 0);
  std::vector<std::vector<std::uint32_t>> fresh;
  // The first use of an id decides its new number; an id beyond the table
  // is dropped.
  auto new_id = [&](std::uint32_t c) -> std::uint32_t {
    if (c > table.entries.size()) return 0;
    if (remap[c] == 0) {
      fresh.push_back(std::move(table.entries[c - 1]));
      remap[c] = static_cast<std::uint32_t>(fresh.size());
    }
    return remap[c];
  };
  auto visit = [&](Row& r) {
    // Only stored cells carry ids, and most rows carry none.
    if (!r.holds_ids()) return;
    Cell* cells = r.write_cells(r.extent());
    for (Cell& cell : std::span<Cell>(cells, r.extent())) {
      if (cell.has_cluster()) remap_cluster_of(cell, new_id(cell.cluster()));
    }
  };
  for (std::int32_t r = 0; r < rows_; ++r) visit(write_row(r));
  for (Row& r : content.saved_grid) visit(r);
  content.history.remap_clusters(new_id);
  table.index = build_cluster_index(fresh);
  table.entries = std::move(fresh);
  table.live_after_compaction = table.entries.size();
}

void Screen::unwrap_last_history_row() {
  if (content.history.empty() || content.history.back().empty()) return;
  if (!static_cast<const Row&>(content.history.back()).back().has(CellFlag::WidePad | CellFlag::Wrapped)) return;
  Cell& last = content.history.back().back();
  if (last.has(CellFlag::WidePad)) {
    last = kBlankCell;
  } else {
    last.clear(CellFlag::WidePad | CellFlag::Wrapped);
  }
}

}  // namespace quenlar
