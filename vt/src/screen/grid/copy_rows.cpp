// Row copies between Screens with link and cluster id translation.

#include "vt/src/screen/grid/copy_rows.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "vt/src/screen/grid/row_ids.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

// Slots of a new cache; a power of two so the probe can mask.
constexpr std::size_t kInitialCacheSlots = 16;

std::size_t slot_hash(std::uint32_t id) {
  // Fibonacci hashing spreads consecutive ids over the table.
  return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32);
}

// The destination's cluster id for the code points of a source cluster.
std::uint32_t intern_cluster(Screen& destination, const std::vector<std::uint32_t>& points) {
  ClusterTable& table = destination.tables.clusters;
  if (const auto it = table.index.find(points); it != table.index.end()) return it->second;
  table.entries.push_back(points);
  const auto id = static_cast<std::uint32_t>(table.entries.size());
  table.index.emplace(points, id);
  return id;
}

}  // namespace

std::uint32_t IdCache::find(std::uint32_t source) const {
  if (source == 0 || slots_.empty()) return 0;
  if (source == last_source_) return last_destination_;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_hash(source) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.source == 0) return 0;
    if (slot.source == source) {
      last_source_ = source;
      last_destination_ = slot.destination;
      return slot.destination;
    }
  }
}

void IdCache::insert(std::uint32_t source, std::uint32_t destination) {
  if (source == 0) return;
  // Keep the table at most half full so probes stay short and always end.
  if (slots_.empty() || (size_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_hash(source) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.source == source) {
      slot.destination = destination;
      break;
    }
    if (slot.source == 0) {
      slot = Slot{source, destination};
      ++size_;
      break;
    }
  }
  last_source_ = source;
  last_destination_ = destination;
}

void IdCache::clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  size_ = 0;
  last_source_ = 0;
  last_destination_ = 0;
}

void IdCache::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? kInitialCacheSlots : old.size() * 2, Slot{});
  size_ = 0;
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.source == 0) continue;
    std::size_t i = slot_hash(slot.source) & mask;
    while (slots_[i].source != 0) i = (i + 1) & mask;
    slots_[i] = slot;
    ++size_;
  }
}

std::uint32_t translate_link_id(const Screen& source, Screen& destination, std::uint32_t id,
                                LinkIdCache& link_cache) {
  if (id == 0) return 0;
  if (const std::uint32_t cached = link_cache.find(id); cached != 0) return cached;
  const HyperlinkTable& from = source.tables.links;
  const std::size_t i = id - 1;
  std::uint32_t result = 0;
  if (i < from.uris.size() && !from.uris[i].empty()) {
    static const std::string kNoIdText;
    const std::string& uri = from.uris[i];
    const std::string& id_text = i < from.ids.size() ? from.ids[i] : kNoIdText;
    HyperlinkTable& to = destination.tables.links;
    std::pair<std::string, std::string> key{id_text, uri};
    if (const auto it = to.index.find(key); it != to.index.end()) {
      result = it->second;
    } else {
      to.uris.push_back(uri);
      // Keep ids in step with uris so entry i of both belongs to one link.
      to.ids.resize(to.uris.size() - 1);
      to.ids.push_back(id_text);
      result = static_cast<std::uint32_t>(to.uris.size());
      to.index.emplace(std::move(key), result);
    }
  }
  // A link that translates to 0 is looked up again on its next cell; such
  // ids are outside the table and rare.
  if (result != 0) link_cache.insert(id, result);
  return result;
}

std::uint32_t translate_cluster_id(const Screen& source, Screen& destination, std::uint32_t id,
                                   ClusterIdCache& cluster_cache) {
  if (id == 0) return 0;
  if (const std::uint32_t cached = cluster_cache.find(id); cached != 0) return cached;
  static const std::vector<std::uint32_t> kEmptyCluster;
  const std::vector<std::vector<std::uint32_t>>& from = source.tables.clusters.entries;
  const std::size_t i = id - 1;
  const std::uint32_t result = intern_cluster(destination, i < from.size() ? from[i] : kEmptyCluster);
  cluster_cache.insert(id, result);
  return result;
}

StyleId translate_style_id(const Screen& source, Screen& destination, StyleId id, CopyCaches& caches) {
  if (id == kDefaultStyleId) return kDefaultStyleId;
  if (const StyleId cached = caches.styles.find(id); cached != 0) return cached;
  Style s = source.styles()[id];
  if (s.link != 0) s.link = translate_link_id(source, destination, s.link, caches.links);
  const StyleId result = destination.styles().intern(s);
  caches.styles.insert(id, result);
  return result;
}

void copy_row_from(const Screen& source, Screen& destination, const Row& row, std::uint64_t width, Row& out,
                   CopyCaches& caches) {
  const auto w = static_cast<std::size_t>(width);
  const bool same_styles = source.style_table() == destination.style_table();
  // Asked of the source row, which keeps the answer until it is written: the
  // next copy of an unchanged row then looks at no cell.
  const bool ids = row.holds_ids();
  out = row;
  if (out.size() != w) out.resize(w, kBlankCell);
  // Most rows hold no link and no cluster: they are shared as they are.
  if (!ids && same_styles) return;

  // Writing gives the copy storage of its own (the source row keeps its ids).
  Cell* cells = out.write_cells(out.extent());
  for (Cell& cell : std::span<Cell>(cells, out.extent())) {
    // Most cells have neither: one test for both keeps the plain copy fast.
    if (same_styles && !cell.holds_ids()) continue;
    if (!same_styles || (cell.style() & kLinkStyleTag) != 0)
      cell.set_style(translate_style_id(source, destination, cell.style(), caches));
    if (cell.has_cluster()) {
      remap_cluster_of(cell, translate_cluster_id(source, destination, cell.cluster(), caches.clusters));
    }
  }
  if (!same_styles && out.extent() < out.size()) {
    Cell fill = out.fill();
    fill.set_style(translate_style_id(source, destination, fill.style(), caches));
    out.blank(out.extent(), out.size(), fill);
  }
}

std::vector<Row> copy_rows_from(std::span<const Row> rows, const Screen& source, Screen& destination,
                                CopyCaches& caches) {
  std::vector<Row> out(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    copy_row_from(source, destination, rows[i], rows[i].size(), out[i], caches);
  }
  return out;
}

}  // namespace quenlar
