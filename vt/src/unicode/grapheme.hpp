#pragma once
// Whether a character printed right after some text could join that text's
// last grapheme cluster: by the usual segmentation rules, or by this
// emulator's own joining (every zero-width character, skin-tone modifiers,
// regional-indicator pairs, a pictograph after ZWJ). The renderer asks it
// before it writes a cell next to the one it wrote before, since a client
// joining the two would show one cluster where the host keeps two cells.

#include <cstdint>
#include <span>

#include "vt/src/unicode/width.hpp"

namespace quenlar {

// What the rules read of the text before a position.
struct JoinTail {
  std::uint32_t last = 0x20;  // the last code point
  bool odd_regional = false;  // it holds an odd number of regional indicators
};

// The tail that text the writer knows nothing about may have: anything that
// can join some text at all may join it.
inline constexpr JoinTail kUnknownTail{kZeroWidthJoiner, true};

// The tail of one cell: its base character, then the code points of its
// cluster.
JoinTail join_tail(std::uint32_t base, std::span<const std::uint32_t> marks);

// Whether cp printed after text ending in `tail` may join it. Never false
// where a join can happen; true in a few cases where the usual rules would
// still break (the rules' context before the tail is not looked at).
bool may_join(const JoinTail& tail, std::uint32_t cp);

}  // namespace quenlar
