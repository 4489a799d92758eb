#pragma once
// Copying rows from one Screen into another. A cell's link and cluster ids
// mean something only with the tables of the Screen that holds it, so a row
// that carries ids is copied with them translated into the destination's
// tables (a link through the style that holds it); a row without ids means
// the same in every Screen that shares its style table and is shared as it
// is, without copying a cell. Into a Screen with another style table every
// row is copied with its styles found there. The id caches let one copy
// operation (a snapshot, a store update) translate each distinct id once.

#include <cstdint>
#include <span>
#include <vector>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar {

class Screen;

// A map from source ids to destination ids for one copy operation. Open
// addressing over a reused vector, so clearing it between operations keeps
// its capacity and a warm cache allocates nothing.
class IdCache {
 public:
  // The destination id cached for a source id, or 0 when none is cached.
  // (Source id 0 is never cached: it always maps to 0.)
  std::uint32_t find(std::uint32_t source) const;
  void insert(std::uint32_t source, std::uint32_t destination);
  // Forgets every entry, keeping the storage.
  void clear();
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint32_t source = 0;  // 0: empty
    std::uint32_t destination = 0;
  };
  void grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  // The last answer, since neighbouring cells mostly share their ids.
  mutable std::uint32_t last_source_ = 0;
  mutable std::uint32_t last_destination_ = 0;
};

using LinkIdCache = IdCache;
using ClusterIdCache = IdCache;

// The caches of one copy operation.
struct CopyCaches {
  LinkIdCache links;
  ClusterIdCache clusters;
  IdCache styles;
  void clear() {
    links.clear();
    clusters.clear();
    styles.clear();
  }
};

// The destination's id for the source's link `id`, adding the link to the
// destination's table when it is not there yet; 0 for id 0, for an id
// outside the source table and for a link with an empty uri.
std::uint32_t translate_link_id(const Screen& source, Screen& destination, std::uint32_t id,
                                LinkIdCache& link_cache);

// The destination's id for the source's cluster `id`, adding the cluster to
// the destination's table when it is not there yet; 0 for id 0.
std::uint32_t translate_cluster_id(const Screen& source, Screen& destination, std::uint32_t id,
                                   ClusterIdCache& cluster_cache);

// The destination's style id for the source's style `id`: its link
// translated, found in the destination's style table.
StyleId translate_style_id(const Screen& source, Screen& destination, StyleId id, CopyCaches& caches);

// Makes `out` exactly `width` cells: the first cells of `row`, then blank
// cells; link and cluster ids are translated into the destination. A row
// without ids shares the source row's storage when the two Screens share
// their style table.
void copy_row_from(const Screen& source, Screen& destination, const Row& row, std::uint64_t width, Row& out,
                   CopyCaches& caches);

// One copy per source row, each at the row's own length.
std::vector<Row> copy_rows_from(std::span<const Row> rows, const Screen& source, Screen& destination,
                                CopyCaches& caches);

}  // namespace quenlar
