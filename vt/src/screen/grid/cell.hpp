#pragma once
// One grid position and its attribute types.
//
// A Cell is a plain record with no padding, so two rows compare with memcmp.
// The emulator never stores ch 0 nor a colour below -1, so byte equality and
// meaning equality agree for every cell it writes.

#include <cstdint>
#include <type_traits>

namespace quenlar {

// -1 default; 0..255 palette index; 0x1000000 | rgb a direct colour. Readers
// treat every negative value as the default and test bit 24 for direct colour.
using CellColor = std::int32_t;

inline constexpr CellColor kDefaultColor = -1;
inline constexpr CellColor kDirectColorBit = 0x1000000;

inline constexpr CellColor direct_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return static_cast<CellColor>(kDirectColorBit | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF));
}
inline constexpr bool is_direct_color(CellColor c) { return c >= 0 && (c & kDirectColorBit) != 0; }

// Attribute bits of a cell (16-bit).
using CellFlags = std::uint16_t;
struct CellFlag {
  static constexpr CellFlags Bold = 0x1;
  static constexpr CellFlags WidePad = 0x2;  // blank left in the last column by a wrapped wide char
  static constexpr CellFlags Italic = 0x4;
  static constexpr CellFlags Faint = 0x8;
  static constexpr CellFlags Strike = 0x10;
  static constexpr CellFlags Inverse = 0x20;
  static constexpr CellFlags Wrapped = 0x40;  // on a row's last cell: the row continues below
  static constexpr CellFlags Blink = 0x80;
  static constexpr CellFlags Hidden = 0x100;
};

enum class UnderlineStyle : std::uint8_t {
  None = 0,
  Single = 1,
  Double = 2,
  Curly = 3,
  Dotted = 4,
  Dashed = 5,
};

// The ch of the right half of a double-width character.
inline constexpr std::uint32_t kWideTail = 0xFFFFFFFF;

struct Cell {
  std::uint32_t ch = 0x20;
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor ul_color = kDefaultColor;
  std::uint32_t link = 0;     // 1-based id into the Screen's HyperlinkTable, 0 none
  std::uint32_t cluster = 0;  // 1-based id into the Screen's ClusterTable, 0 none
  CellFlags flags = 0;
  UnderlineStyle ul_style = UnderlineStyle::None;
  // Always 0: fills the record to a whole number of words so it has no padding.
  std::uint8_t unused = 0;

  bool is_wide_tail() const { return ch == kWideTail; }
  bool has(CellFlags f) const { return (flags & f) != 0; }

  friend bool operator==(const Cell&, const Cell&) = default;
};

static_assert(std::is_trivially_copyable_v<Cell>);
static_assert(std::has_unique_object_representations_v<Cell>, "Cell must have no padding");
static_assert(sizeof(Cell) == 28);

// What a cell holds besides its character and its cluster: the colours, the
// link, the flags and the underline style.
struct CellAttributes {
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor ul_color = kDefaultColor;
  std::uint32_t link = 0;
  CellFlags flags = 0;
  UnderlineStyle ul_style = UnderlineStyle::None;
  // Always 0, so the record has no padding and compares and hashes by its
  // bytes.
  std::uint8_t unused = 0;

  friend bool operator==(const CellAttributes&, const CellAttributes&) = default;
};

static_assert(std::has_unique_object_representations_v<CellAttributes>, "CellAttributes must have no padding");

inline constexpr CellAttributes attributes_of(const Cell& c) {
  return CellAttributes{c.fg, c.bg, c.ul_color, c.link, c.flags, c.ul_style, 0};
}

// The cell of character ch and cluster with these attributes.
inline constexpr Cell cell_with(std::uint32_t ch, const CellAttributes& a, std::uint32_t cluster = 0) {
  return Cell{ch, a.fg, a.bg, a.ul_color, a.link, cluster, a.flags, a.ul_style, 0};
}

// The blank cell: a space with default colours and nothing else.
inline constexpr Cell kBlankCell{};

inline constexpr Cell blank_cell_with_bg(CellColor bg) {
  Cell c{};
  c.bg = bg;
  return c;
}

}  // namespace quenlar
