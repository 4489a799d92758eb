#pragma once
// Character widths and the code-point classes that printing and joining use.
// The emulator and the renderer share char_width, so both agree on cell widths.

#include <cstdint>

namespace quenlar {

// Columns a code point takes: 0, 1, 2, or 3 for U+17D8.
std::uint32_t char_width(std::uint32_t cp);

// Emoji_Presentation ranges (width 2).
bool is_wide_emoji(std::uint32_t cp);
// Extended_Pictographic.
bool is_extended_pictographic(std::uint32_t cp);
// Combining marks that an orphan gets a U+00A0 base for.
bool is_combining_mark(std::uint32_t cp);

inline constexpr std::uint32_t kZeroWidthJoiner = 0x200D;

inline bool is_regional_indicator(std::uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
inline bool is_skin_tone_modifier(std::uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }

// DEC Special Graphics: the replacement of 0x5F to 0x7E; any other code point
// is returned unchanged.
std::uint32_t dec_special_graphics(std::uint32_t cp);

}  // namespace quenlar
