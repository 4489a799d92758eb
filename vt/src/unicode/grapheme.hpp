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

// What the rules read of the text before a position: its last code point,
// and whether it holds an odd number of regional indicators. One word, as
// the renderer carries it from cell to cell.
class JoinTail {
 public:
  constexpr JoinTail() = default;
  constexpr explicit JoinTail(std::uint32_t last, bool odd_regional = false)
      : bits_(last | (odd_regional ? kOddRegional : 0)) {}
  constexpr std::uint32_t last() const { return bits_ & ~kOddRegional; }
  constexpr bool odd_regional() const { return (bits_ & kOddRegional) != 0; }
  // The word itself: the last code point, with a bit above every code point
  // for an odd count; below U+0300 exactly when the last code point is.
  constexpr std::uint32_t bits() const { return bits_; }

 private:
  static constexpr std::uint32_t kOddRegional = 1u << 31;
  std::uint32_t bits_ = 0x20;
};

// The tail that text the writer knows nothing about may have: anything that
// can join some text at all may join it.
inline constexpr JoinTail kUnknownTail(kZeroWidthJoiner, true);
// The tail where nothing can be joined (a cursor move came after the text).
inline constexpr JoinTail kNothingToJoin(0);

// The tail of a cell with a cluster: its base character, then the code points
// of its cluster.
JoinTail join_tail(std::uint32_t base, std::span<const std::uint32_t> marks);

// The tail of a cell that is one character.
inline JoinTail join_tail(std::uint32_t base) { return JoinTail(base, is_regional_indicator(base)); }

// may_join past the first test.
bool may_join_beyond_latin(const JoinTail& tail, std::uint32_t cp);

// Below this neither side of a join lies, but for the soft hyphen, which has
// no width and so joins the character before it here.
inline constexpr std::uint32_t kFirstJoining = 0x300;
inline constexpr std::uint32_t kSoftHyphen = 0xAD;

// Whether cp printed after text ending in `tail` may join it. Never false
// where a join can happen; true in a few cases where the usual rules would
// still break (the rules' context before the tail is not looked at). Latin
// text is settled inline, for the renderer asks this of every cell it writes.
inline bool may_join(const JoinTail& tail, std::uint32_t cp) {
  if (__builtin_expect((cp | tail.bits()) < kFirstJoining, 1)) return cp == kSoftHyphen;
  return may_join_beyond_latin(tail, cp);
}

}  // namespace quenlar
