#pragma once
// A style: what a cell shows besides its character. Its colours, its
// underline colour and style, its attribute flags and its hyperlink, as SGR
// and OSC 8 set them on the pen. Cells hold a StyleId into the StyleTable
// (style_table.hpp) of their Screen; the packed history keeps styles by value
// in its AttributeTable. One record, one hash, wherever a style is kept.

#include <cstddef>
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

// A colour the emulator can set: the default, a palette index or a direct
// colour, and nothing between.
inline constexpr bool is_valid_color(CellColor c) {
  return c == kDefaultColor || (c >= 0 && c <= 0xFF) || (c & ~0xFFFFFF) == kDirectColorBit;
}

// Attribute bits (16-bit). WidePad and Wrapped belong to a cell, not to its
// style: a Cell keeps them itself, and a Style in the StyleTable never holds
// them. (The packed history's runs carry them with the rest, see row_codec.)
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

// The flags a cell keeps itself; every other flag is its style's.
inline constexpr CellFlags kLayoutFlags = CellFlag::WidePad | CellFlag::Wrapped;
inline constexpr CellFlags kStyleFlags = CellFlag::Bold | CellFlag::Italic | CellFlag::Faint | CellFlag::Strike |
                                         CellFlag::Inverse | CellFlag::Blink | CellFlag::Hidden;

enum class UnderlineStyle : std::uint8_t {
  None = 0,
  Single = 1,
  Double = 2,
  Curly = 3,
  Dotted = 4,
  Dashed = 5,
};
inline constexpr std::uint8_t kMaxUnderlineStyle = 5;

struct Style {
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor ul_color = kDefaultColor;
  std::uint32_t link = 0;  // 1-based id into the Screen's HyperlinkTable, 0 none
  CellFlags flags = 0;
  UnderlineStyle ul_style = UnderlineStyle::None;
  // Always 0, so the record has no padding and compares and hashes by its
  // bytes.
  std::uint8_t unused = 0;

  friend bool operator==(const Style&, const Style&) = default;
};

static_assert(std::has_unique_object_representations_v<Style>, "Style must have no padding");

inline constexpr Style kDefaultStyle{};

// A style the StyleTable can hold: valid colours, style flags only, a known
// underline style.
inline constexpr bool is_valid_style(const Style& s) {
  return is_valid_color(s.fg) && is_valid_color(s.bg) && is_valid_color(s.ul_color) && (s.flags & ~kStyleFlags) == 0 &&
         static_cast<std::uint8_t>(s.ul_style) <= kMaxUnderlineStyle && s.unused == 0;
}

struct StyleHash {
  std::size_t operator()(const Style& a) const {
    std::uint64_t h = static_cast<std::uint32_t>(a.fg);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(a.bg);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(a.ul_color);
    h = h * 0x9E3779B97F4A7C15ULL ^ a.link;
    h = h * 0x9E3779B97F4A7C15ULL ^ (std::uint32_t{a.flags} << 8 | static_cast<std::uint32_t>(a.ul_style));
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The id of a style in a StyleTable. The low bits are the entry's index; two
// tags above them say what a comparison of two ids may conclude without the
// table:
//   kLinkStyleTag   the style has a link, whose id means something only with
//                   the link table of the Screen that holds the cell;
//   kSpareStyleTag  the style got an entry of its own while the table's
//                   deduplicated part was full: another id may name the same
//                   style.
// Two untagged ids of one table are equal exactly when their styles are.
using StyleId = std::uint32_t;

inline constexpr StyleId kDefaultStyleId = 0;  // always the default style, in every table
inline constexpr StyleId kLinkStyleTag = 0x80000000u;
inline constexpr StyleId kSpareStyleTag = 0x40000000u;
inline constexpr StyleId kStyleTags = kLinkStyleTag | kSpareStyleTag;
inline constexpr StyleId kStyleIndexMask = ~kStyleTags;

}  // namespace quenlar
