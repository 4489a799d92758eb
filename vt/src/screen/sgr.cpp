// SGR (CSI ... m): changes the pen. Accepts the semicolon form and the colon
// (sub-parameter) form for colours and underline styles.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vt/src/screen/parser/params.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

// Highest palette index and highest direct-colour component a cell can hold;
// a colour naming anything above is ignored rather than spilling into other
// bits of the cell colour.
constexpr std::uint32_t kColorComponentMax = 255;

// The index itself becomes the colour value, so 38;5;196 yields 196, while 38;5;300 yields none
// and the pen keeps its old colour.
std::optional<CellColor> palette_color(std::uint32_t index) {
  if (index > kColorComponentMax) return std::nullopt;
  return static_cast<CellColor>(index);
}

// One component above 255 discards the whole colour rather than clamping only that component.
std::optional<CellColor> rgb_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  if (r > kColorComponentMax || g > kColorComponentMax || b > kColorComponentMax) return std::nullopt;
  return direct_color(r, g, b);
}

}  // namespace

// Splits the parser's buffered parameter bytes into numbers and hands them to
// apply_graphic_rendition. The flag vector is cleared on every call and is passed only when a
// colon was seen, so the semicolon-only path runs with null flags and no sub-parameters.
void Screen::select_graphic_rendition() {
  std::vector<std::uint32_t>& params = parser.csi_params;
  std::vector<bool>& colon = parser.csi_param_colon;
  colon.clear();

  // Split at ";", and with sub-parameters at ":" as well: then each number
  // remembers whether a ":" stood before it.
  bool has_colon = false;
  // The result picks the parser: without a colon, parse_params does the plain semicolon split.
  for (const char ch : parser.csi_buffer) has_colon |= ch == ':';  // a few bytes: no call to find
  if (!has_colon) {
    parse_params(parser.csi_buffer, params);
  } else {
    // Each separator closes the current number, even an empty one, which counts as 0, and records
    // whether a colon stood before that number.
    params.clear();
    std::uint32_t value = 0;
    bool value_after_colon = false;
    for (const char ch : parser.csi_buffer) {
      if (ch >= '0' && ch <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(ch - '0');
        // Saturating here keeps a long run of digits from overflowing the 32-bit value.
        if (value > kParamMax) value = kParamMax;
      } else if (ch == ';' || ch == ':') {
        params.push_back(value);
        colon.push_back(value_after_colon);
        value = 0;
        value_after_colon = ch == ':';
      }
    }
    // The last number has no separator after it, so n separators give n+1 numbers: "38:5:196"
    // gives params {38,5,196} and flags {false,true,true}.
    params.push_back(value);
    colon.push_back(value_after_colon);
  }
  apply_graphic_rendition(params, has_colon ? &colon : nullptr);
}

// Resets the same pen fields as SGR 0. The style key and id are set directly only while pen_link
// is 0; otherwise pen_key_ and pen_id_ keep their values.
void Screen::reset_graphic_rendition() {
  cursor.pen_fg = kDefaultColor;
  cursor.pen_bg = kDefaultColor;
  cursor.pen_ul_color = kDefaultColor;
  cursor.pen_flags = 0;
  cursor.pen_ul_style = UnderlineStyle::None;
  if (cursor.pen_link == 0) {
    // The default pen: its id is known.
    pen_key_ = kDefaultStyle;
    pen_id_ = kDefaultStyleId;
  }
}

// Fast path. sgr_key identifies the parameter bytes, and the (starting style, key) pair is looked
// up in sgr_cache_. When no key is found, the bytes are parsed in full. An empty list or a lone
// "0" resets the pen. The count returned is the key's length plus one.
TakenSgr Screen::take_plain_sgr(const std::uint8_t* bytes, std::size_t n, StyleId from) {
  const SgrKey key = sgr_key(bytes, n);
  if (!key.found) {
    // Too long for the cache, or too near the end of the bytes to look at
    // sixteen at once: parsed.
    const PlainSgr sgr = scan_plain_sgr(bytes, n);
    // A zero length means nothing could be taken, so an empty TakenSgr goes back and the pen is
    // unchanged.
    if (sgr.length == 0) return TakenSgr{};
    if (sgr.count == 1 && sgr.params[0] == 0) {
      reset_graphic_rendition();
    } else {
      apply_graphic_rendition(std::span<const std::uint32_t>(sgr.params.data(), sgr.count), nullptr);
    }
    return TakenSgr{sgr.length, pen_style()};
  }
  // An empty list means the same as 0; for example, a key of length 1 holding '0' returns a count
  // of 2.
  if (key.length == 0 || (key.length == 1 && bytes[0] == '0')) {
    reset_graphic_rendition();
    return TakenSgr{key.length + 1, pen_style()};
  }
  // Entries are keyed by the starting style as well as the bytes, because SGR changes only some
  // fields of the current pen; the same bytes from another style need an entry of their own.
  if (const SgrCache::Entry* e = sgr_cache_.find(from, key)) {
    cursor.set_pen_colors(e->to);
    cursor.pen_flags = e->to.flags;
    cursor.pen_ul_style = e->to.ul_style;
    pen_key_ = e->to;
    pen_id_ = e->to_id;
    return TakenSgr{key.length + 1, e->to_id};
  }
  const PlainSgr sgr = scan_plain_sgr(bytes, n);
  apply_graphic_rendition(std::span<const std::uint32_t>(sgr.params.data(), sgr.count), nullptr);
  // pen_style is called before insert, so the entry is recorded with the pen_key_ that exists
  // after that call.
  const StyleId to = pen_style();
  sgr_cache_.insert(from, key, pen_key_, to);
  return TakenSgr{key.length + 1, to};
}

// Walks params in groups, each a number followed by its colon-marked sub-parameters. With colon
// null, every group is one number. The semicolon-form colours 38, 48 and 58 consume the numbers
// after them by moving next.
void Screen::apply_graphic_rendition(std::span<const std::uint32_t> params, const std::vector<bool>* colon) {
  const auto after_colon = [&](std::size_t k) { return colon != nullptr && (*colon)[k]; };

  const std::size_t count = params.size();
  std::size_t i = 0;
  while (i < count) {
    const std::uint32_t p = params[i];
    // The group: p and the sub-parameters that follow it after colons.
    std::size_t group_end = i + 1;
    while (group_end < count && after_colon(group_end)) ++group_end;
    // For params {38,2,0,10,20,30} with every flag after the first set, group_end is 6 and subs is
    // 5.
    const std::size_t subs = group_end - i - 1;
    std::size_t next = group_end;

    CellFlags& flags = cursor.pen_flags;
    switch (p) {
      case 0:
        cursor.pen_fg = kDefaultColor;
        cursor.pen_bg = kDefaultColor;
        cursor.pen_ul_color = kDefaultColor;
        flags = 0;
        cursor.pen_ul_style = UnderlineStyle::None;
        break;
      case 1: flags |= CellFlag::Bold; break;
      case 2: flags |= CellFlag::Faint; break;
      case 3: flags |= CellFlag::Italic; break;
      case 4: {
        std::uint32_t style = 1;
        // Plain 4, or 4:n with n of 6 or more, gives style 1.
        if (subs > 0) style = params[i + 1] < 6 ? params[i + 1] : 1;
        cursor.pen_ul_style = static_cast<UnderlineStyle>(style);
        break;
      }
      case 5:
      case 6: flags |= CellFlag::Blink; break;
      case 7: flags |= CellFlag::Inverse; break;
      case 8: flags |= CellFlag::Hidden; break;
      case 9: flags |= CellFlag::Strike; break;
      case 21: cursor.pen_ul_style = UnderlineStyle::Double; break;
      // 22 clears bold and faint together.
      case 22: flags = static_cast<CellFlags>(flags & ~(CellFlag::Bold | CellFlag::Faint)); break;
      case 23: flags = static_cast<CellFlags>(flags & ~CellFlag::Italic); break;
      case 24: cursor.pen_ul_style = UnderlineStyle::None; break;
      case 25: flags = static_cast<CellFlags>(flags & ~CellFlag::Blink); break;
      case 27: flags = static_cast<CellFlags>(flags & ~CellFlag::Inverse); break;
      case 28: flags = static_cast<CellFlags>(flags & ~CellFlag::Hidden); break;
      case 29: flags = static_cast<CellFlags>(flags & ~CellFlag::Strike); break;
      case 39: cursor.pen_fg = kDefaultColor; break;
      case 49: cursor.pen_bg = kDefaultColor; break;
      case 59: cursor.pen_ul_color = kDefaultColor; break;
      case 38:
      case 48:
      case 58: {
        std::optional<CellColor> color;
        if (subs > 0) {
          // Colon form: 38:5:n, or 38:2:r:g:b / 38:2:cs:r:g:b (the last three).
          if (params[i + 1] == 5 && subs >= 2) {
            color = palette_color(params[i + 2]);
          } else if (params[i + 1] == 2 && subs >= 4) {
            color = rgb_color(params[group_end - 3], params[group_end - 2], params[group_end - 1]);
          }
        } else if (i + 2 < count && params[i + 1] == 5) {
          color = palette_color(params[i + 2]);
          next = i + 3;
        } else if (i + 4 < count && params[i + 1] == 2) {
          color = rgb_color(params[i + 2], params[i + 3], params[i + 4]);
          next = i + 5;
        }
        if (color.has_value()) {
          // 38 targets the foreground, 48 the background and 58 the underline colour; a rejected
          // colour leaves the target unchanged.
          CellColor& target = p == 38 ? cursor.pen_fg : p == 48 ? cursor.pen_bg : cursor.pen_ul_color;
          target = *color;
        }
        break;
      }
      default:
        if (p >= 30 && p <= 37) {
          cursor.pen_fg = static_cast<CellColor>(p - 30);
        } else if (p >= 40 && p <= 47) {
          cursor.pen_bg = static_cast<CellColor>(p - 40);
        } else if (p >= 90 && p <= 97) {
          // Bright codes map to palette 8..15, so 91 gives 9 and 101 gives 9 as well; any other
          // unknown code is ignored.
          cursor.pen_fg = static_cast<CellColor>(p - 82);
        } else if (p >= 100 && p <= 107) {
          cursor.pen_bg = static_cast<CellColor>(p - 92);
        }
        break;
    }
    // next is at least i+1, so the walk always moves forward.
    i = next;
  }
}

}  // namespace quenlar
