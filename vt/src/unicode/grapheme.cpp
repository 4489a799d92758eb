// The join test of grapheme.hpp. Zero width, regional indicators, pictographs
// and skin-tone modifiers come from width.hpp; the grapheme classes that take
// cells of their own come from the generated grapheme_table.hpp.
#include "vt/src/unicode/grapheme.hpp"

#include "vt/src/unicode/grapheme_table.hpp"
#include "vt/src/unicode/range_set.hpp"

namespace quenlar {
namespace {

using unicode_ranges::RangeSet;
using unicode_ranges::sorted_and_apart;

static_assert(sorted_and_apart(grapheme_table::kSpacingJoiners));
static_assert(sorted_and_apart(grapheme_table::kPrepend));
constexpr RangeSet kSpacingJoinerSet{grapheme_table::kSpacingJoiners};
constexpr RangeSet kPrependSet{grapheme_table::kPrepend};

// The viramas that link consonants into one conjunct cluster (the
// Indic_Conjunct_Break Linker class of later Unicode versions), and the
// blocks of the scripts whose consonants they link.
constexpr std::uint32_t kConjunctLinkers[] = {0x094D, 0x09CD, 0x0ACD, 0x0B4D, 0x0C4D, 0x0D4D};
constexpr std::uint32_t kConjunctScriptsFirst = 0x0900;
constexpr std::uint32_t kConjunctScriptsLast = 0x0D7F;

bool is_conjunct_linker(std::uint32_t cp) {
  for (const std::uint32_t l : kConjunctLinkers) {
    if (cp == l) return true;
  }
  return false;
}

// Hangul leading consonants (Grapheme_Cluster_Break L) and the precomposed
// syllables (LV and LVT); the vowels and trailing consonants have width 0.
bool is_hangul_leading(std::uint32_t cp) { return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0xA960 && cp <= 0xA97C); }
bool is_hangul_syllable(std::uint32_t cp) { return cp >= 0xAC00 && cp <= 0xD7A3; }

// CJK ideographs and Hangul syllables: neither joins the other nor itself.
bool is_ideograph_or_syllable(std::uint32_t cp) { return (cp >= 0x4E00 && cp <= 0x9FFF) || is_hangul_syllable(cp); }

}  // namespace

JoinTail join_tail(std::uint32_t base, std::span<const std::uint32_t> marks) {
  if (marks.empty()) return join_tail(base);
  bool odd = is_regional_indicator(base);
  for (const std::uint32_t cp : marks) odd ^= is_regional_indicator(cp);
  return JoinTail(marks.back(), odd);
}

bool may_join_beyond_latin(const JoinTail& tail, std::uint32_t cp) {
  if (tail.bits() == kNothingToJoin.bits()) return false;
  if (is_ideograph_or_syllable(cp) && is_ideograph_or_syllable(tail.last())) return false;  // CJK text
  if (char_width(cp) == 0) return true;                   // marks, ZWJ, variation selectors, Hangul vowels
  if (kPrependSet.contains(tail.last())) return true;       // a prefix joins whatever follows
  if (is_conjunct_linker(tail.last()) && cp >= kConjunctScriptsFirst && cp <= kConjunctScriptsLast)
    return true;  // a consonant after a virama
  if (kSpacingJoinerSet.contains(cp)) return true;        // spacing marks, emoji modifiers
  if (is_regional_indicator(cp)) return tail.odd_regional();  // the second half of a flag
  if (is_extended_pictographic(cp)) return tail.last() == kZeroWidthJoiner;  // an emoji ZWJ sequence
  return is_hangul_leading(tail.last()) && (is_hangul_leading(cp) || is_hangul_syllable(cp));
}

}  // namespace quenlar
