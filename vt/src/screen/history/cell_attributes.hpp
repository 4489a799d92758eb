#pragma once
// Comparing and hashing the attributes of cells (CellAttributes,
// grid/cell.hpp): runs of cells that share them are what a packed history row
// stores once per run.

#include <cstddef>
#include <cstdint>

#include "vt/src/screen/grid/cell.hpp"

namespace quenlar {

// Whether two cells have the same attributes (whatever their characters and
// clusters).
inline bool same_attributes(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.ul_color == b.ul_color && a.link == b.link && a.flags == b.flags &&
         a.ul_style == b.ul_style;
}

struct CellAttributesHash {
  std::size_t operator()(const CellAttributes& a) const {
    std::uint64_t h = static_cast<std::uint32_t>(a.fg);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(a.bg);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(a.ul_color);
    h = h * 0x9E3779B97F4A7C15ULL ^ a.link;
    h = h * 0x9E3779B97F4A7C15ULL ^ (std::uint32_t{a.flags} << 8 | static_cast<std::uint32_t>(a.ul_style));
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

}  // namespace quenlar
