#pragma once
// The grapheme-cluster table's index.

#include <cstdint>
#include <vector>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// A cell carries its base character and at most this many further code points.
inline constexpr std::size_t kClusterMaxCodePoints = 16;
// The table is compacted when it reaches twice its size after the last
// compaction, and never below this many entries, so compaction is amortised.
inline constexpr std::size_t kClusterCompactionFloor = 16384;

// A new index mapping each entry to its 1-based position.
decltype(ClusterTable::index) build_cluster_index(const std::vector<std::vector<std::uint32_t>>& entries);

}  // namespace quenlar
