#pragma once
// One grid position: its character (or its grapheme cluster), the id of its
// style, and the two bits that belong to the cell itself.
//
// A Cell is 8 bytes with no padding, so two cells compare by their bytes and
// two rows with memcmp. The style lives in the Screen's StyleTable, where
// each style in use has one id (style.hpp says when two ids may name one
// style); a cluster lives in the Screen's ClusterTable, whose entry holds
// the base character and the code points joined to it.
//
// The text word, from the low bit up:
//   bits 0-27  a code point, kWideTail, or (with kClusterBit) a cluster id
//   bit 28     kClusterBit
//   bit 29     WidePad: blank left in the last column by a wrapped wide char
//   bit 30     Wrapped: on a row's last cell, the row continues below
//   bit 31     always 0

#include <cstdint>
#include <type_traits>

#include "base/src/check.hpp"
#include "vt/src/screen/grid/style.hpp"

namespace quenlar {

// The ch of the right half of a double-width character: no code point.
inline constexpr std::uint32_t kWideTail = 0x0FFFFFFF;

// What ch() reads for a cell that holds a cluster: a printable character
// that is neither a space nor a right half. Its base character is the
// cluster's first code point (Screen::base_char).
inline constexpr std::uint32_t kClusterChar = 0xFFFC;

// Most cluster ids a cell can hold: the table never grows this far (it
// would take gigabytes of live clusters), see ClusterTable.
inline constexpr std::uint32_t kMaxClusterId = 0x0FFFFFFF;

class Cell {
 public:
  constexpr Cell() = default;
  constexpr explicit Cell(std::uint32_t ch, StyleId style = kDefaultStyleId) : text_(ch & kValueMask), style_(style) {}

  // --- the character ---------------------------------------------------------
  // The code point, kWideTail for a right half, kClusterChar for a cluster.
  constexpr std::uint32_t ch() const { return (text_ & kClusterBit) != 0 ? kClusterChar : text_ & kValueMask; }
  constexpr bool is_wide_tail() const { return (text_ & (kValueMask | kClusterBit)) == kWideTail; }
  constexpr bool has_cluster() const { return (text_ & kClusterBit) != 0; }
  // The cluster id, 0 for none.
  constexpr std::uint32_t cluster() const { return has_cluster() ? text_ & kValueMask : 0; }
  // A plain character (no cluster); the layout bits stay.
  constexpr void set_ch(std::uint32_t ch) { text_ = (text_ & kLayoutBits) | (ch & kValueMask); }
  // The cluster with this id (at most kMaxClusterId); the layout bits stay.
  constexpr void set_cluster(std::uint32_t id) { text_ = (text_ & kLayoutBits) | kClusterBit | (id & kValueMask); }
  // The character or cluster without the layout bits: equal for two cells
  // that show the same text from one cluster table.
  constexpr std::uint32_t text() const { return text_ & ~kLayoutBits; }

  // --- the style -------------------------------------------------------------
  constexpr StyleId style() const { return style_; }
  constexpr void set_style(StyleId id) { style_ = id; }

  // --- the cell's own bits (WidePad and Wrapped) -----------------------------
  // Any of these bits, which are WidePad and Wrapped only: the other flags
  // are the style's.
  bool has(CellFlags layout) const {
    debug_check((layout & ~kLayoutFlags) == 0, "a style flag asked of a cell");
    return (layout_flags() & layout) != 0;
  }
  constexpr CellFlags layout_flags() const {
    return static_cast<CellFlags>(((text_ & kWidePadBit) != 0 ? CellFlag::WidePad : 0) |
                                  ((text_ & kWrappedBit) != 0 ? CellFlag::Wrapped : 0));
  }
  // Sets (clears) WidePad and Wrapped as `layout` has them; the style's flags
  // in it are left to the style.
  constexpr void set(CellFlags layout) { text_ |= bits_of(layout); }
  constexpr void clear(CellFlags layout) { text_ &= ~bits_of(layout); }

  // A link or a cluster: an id whose meaning depends on its Screen's tables.
  constexpr bool holds_ids() const { return (text_ & kClusterBit) != 0 || (style_ & kLinkStyleTag) != 0; }

  friend bool operator==(const Cell&, const Cell&) = default;

  static constexpr std::uint32_t kValueMask = 0x0FFFFFFF;
  static constexpr std::uint32_t kClusterBit = 0x10000000;
  static constexpr std::uint32_t kWidePadBit = 0x20000000;
  static constexpr std::uint32_t kWrappedBit = 0x40000000;
  static constexpr std::uint32_t kLayoutBits = kWidePadBit | kWrappedBit;

 private:
  static constexpr std::uint32_t bits_of(CellFlags layout) {
    return ((layout & CellFlag::WidePad) != 0 ? kWidePadBit : 0) |
           ((layout & CellFlag::Wrapped) != 0 ? kWrappedBit : 0);
  }

  std::uint32_t text_ = 0x20;
  StyleId style_ = kDefaultStyleId;
};

static_assert(std::is_trivially_copyable_v<Cell>);
static_assert(std::has_unique_object_representations_v<Cell>, "Cell must have no padding");
static_assert(sizeof(Cell) == 8);

// The blank cell: a space in the default style.
inline constexpr Cell kBlankCell{};

}  // namespace quenlar
