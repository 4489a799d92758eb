#pragma once
// char_width by table for planes 0 and 1, where nearly all text lies: two
// loads instead of the rules and their bisections, for the
// printing path that asks it of every character. The table is built on first
// use from char_width's own rules, so the two agree everywhere.

#include <array>
#include <cstddef>
#include <cstdint>

#include "vt/src/unicode/width.hpp"

namespace quenlar {

namespace width_lookup {

// Planes 0 and 1: every script in common use, the symbols and the emoji.
inline constexpr std::uint32_t kLimit = 0x20000;
inline constexpr unsigned kBlockShift = 8;
inline constexpr std::size_t kBlockCount = kLimit >> kBlockShift;
inline constexpr std::uint32_t kBlockMask = (1u << kBlockShift) - 1;

struct Table {
  // A byte a code point: a few of these blocks are all a text touches.
  using Block = std::array<std::uint8_t, std::size_t{1} << kBlockShift>;
  // Which of `blocks` holds the widths of each block of 256 code points.
  std::array<std::uint16_t, kBlockCount> block_of;
  // The distinct blocks first (about a hundred), then unused ones.
  std::array<Block, kBlockCount> blocks;
  // The width every code point of a block has, where they all have one
  // width of 1 or 2 (the CJK ideographs, Hangul syllables), else 0: a run of
  // text in such blocks needs one look a character, not two. Only blocks of
  // U+0800 to U+FFFF outside the surrogates have one: those that three-byte
  // UTF-8 sequences reach.
  std::array<std::uint8_t, kBlockCount> uniform_width;

  // cp below kLimit.
  std::uint32_t width(std::uint32_t cp) const { return blocks[block_of[cp >> kBlockShift]][cp & kBlockMask]; }
};

// The table, built on the first call.
const Table& table();

}  // namespace width_lookup

// The same as char_width(cp). A loop may take table() once and ask it itself.
inline std::uint32_t char_width_lookup(std::uint32_t cp) {
  if (cp >= width_lookup::kLimit) [[unlikely]]
    return char_width(cp);
  return width_lookup::table().width(cp);
}

}  // namespace quenlar
