#pragma once
// What a cell holds besides its character and its cluster: the colours, the
// link, the flags and the underline style. Runs of cells that share them are
// what a packed history row stores once per run.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vt/src/screen/cell.hpp"

namespace quenlar {

struct CellAttributes {
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor ul_color = kDefaultColor;
  std::uint32_t link = 0;
  CellFlags flags = 0;
  UnderlineStyle ul_style = UnderlineStyle::None;
  // Always 0, so the record has no padding and hashes by its bytes.
  std::uint8_t unused = 0;

  friend bool operator==(const CellAttributes&, const CellAttributes&) = default;
};

static_assert(std::has_unique_object_representations_v<CellAttributes>, "CellAttributes must have no padding");

inline CellAttributes attributes_of(const Cell& c) {
  return CellAttributes{c.fg, c.bg, c.ul_color, c.link, c.flags, c.ul_style, 0};
}

// The cell of character ch and cluster with these attributes.
inline Cell cell_with(std::uint32_t ch, const CellAttributes& a, std::uint32_t cluster = 0) {
  return Cell{ch, a.fg, a.bg, a.ul_color, a.link, cluster, a.flags, a.ul_style, 0};
}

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
