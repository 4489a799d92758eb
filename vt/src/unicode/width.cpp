// Temporary stand-in until the generated width table lands: rules for ASCII,
// CJK, Hangul and controls only; everything else is one column.
#include "vt/src/unicode/width.hpp"

namespace quenlar {

std::uint32_t char_width(std::uint32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) return 1;
  if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3)) return 2;
  if (cp == 0x10EEEE) return 1;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return 0;
  if ((cp >= 0x300 && cp <= 0x36F) || cp == kZeroWidthJoiner || (cp >= 0xFE00 && cp <= 0xFE0F)) return 0;
  if (cp >= 0x1F300 && cp <= 0x1F64F) return 2;
  return 1;
}

bool is_wide_emoji(std::uint32_t cp) { return cp >= 0x1F300 && cp <= 0x1F64F; }
bool is_extended_pictographic(std::uint32_t cp) { return cp >= 0x1F000 && cp <= 0x1FAFF; }
bool is_combining_mark(std::uint32_t cp) { return cp >= 0x300 && cp <= 0x36F; }
std::uint32_t dec_special_graphics(std::uint32_t cp) { return cp; }

}  // namespace quenlar
