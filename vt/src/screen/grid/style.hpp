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

// The id of a style in a StyleTable. The low bits are the entry's index;
// tags above them say what a comparison of two ids may conclude without the
// table:
//   kLinkStyleTag    the style has a link, whose id means something only with
//                    the link table of the Screen that holds the cell;
//   kSpareStyleTag   the style got an entry of its own while the table's
//                    deduplicated part was full: another id may name the same
//                    style;
//   kInlineStyleTag  no entry: the id is the style itself, one direct colour
//                    (foreground or background) and some of the commonest
//                    flags, the rest default (inline_style_id below). Output
//                    that gives every cell a colour of its own costs its cells
//                    nothing more.
// Two ids of one table without the first two tags are equal exactly when
// their styles are.
using StyleId = std::uint32_t;

inline constexpr StyleId kDefaultStyleId = 0;  // always the default style, in every table
inline constexpr StyleId kLinkStyleTag = 0x80000000u;
inline constexpr StyleId kSpareStyleTag = 0x40000000u;
inline constexpr StyleId kInlineStyleTag = 0x20000000u;
// The tags that make a comparison of ids look at the styles.
inline constexpr StyleId kStyleTags = kLinkStyleTag | kSpareStyleTag;
inline constexpr StyleId kStyleIndexMask = ~(kStyleTags | kInlineStyleTag);

// An inline id: the colour's 24 bits, whether it is the background, and the
// flags of kInlineFlags in the four bits above: Bold (bit 0 of the flags) in
// bit 25, Italic and Faint (bits 2 and 3) in bits 26 and 27, Inverse (bit 5)
// in bit 28.
inline constexpr StyleId kInlineBackgroundBit = 0x1000000u;
inline constexpr CellFlags kInlineFlags = CellFlag::Bold | CellFlag::Italic | CellFlag::Faint | CellFlag::Inverse;
static_assert(CellFlag::Bold == 0x1 && CellFlag::Italic == 0x4 && CellFlag::Faint == 0x8 && CellFlag::Inverse == 0x20);

// The inline id of `s`, or kDefaultStyleId when it has none (it is the
// default style, or more than a direct colour and those flags).
inline constexpr StyleId inline_style_id(const Style& s) {
  const bool fg = is_direct_color(s.fg) && s.bg == kDefaultColor;
  const bool bg = is_direct_color(s.bg) && s.fg == kDefaultColor;
  if (!(fg || bg) || s.ul_color != kDefaultColor || s.link != 0 || s.ul_style != UnderlineStyle::None ||
      (s.flags & ~kInlineFlags) != 0)
    return 0;
  const StyleId f = s.flags;
  return kInlineStyleTag | (static_cast<StyleId>(fg ? s.fg : s.bg) & 0xFFFFFF) | (bg ? kInlineBackgroundBit : 0) |
         (f & 0x1u) << 25 | (f & 0xCu) << 24 | (f & 0x20u) << 23;
}

// The style of an inline id.
inline constexpr Style inline_style(StyleId id) {
  Style s;
  const CellColor color = kDirectColorBit | static_cast<CellColor>(id & 0xFFFFFF);
  if ((id & kInlineBackgroundBit) != 0) {
    s.bg = color;
  } else {
    s.fg = color;
  }
  s.flags = static_cast<CellFlags>((id >> 25 & 0x1u) | (id >> 24 & 0xCu) | (id >> 23 & 0x20u));
  return s;
}

}  // namespace quenlar
