// Rule-by-rule cases of char_width, its lookup table, the fixed code-point
// classes and the DEC Special Graphics map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "vt/src/unicode/width.hpp"
#include "vt/src/unicode/width_lookup.hpp"

namespace quenlar {
namespace {

// With a minimum of four uppercase digits, 0x41 gives "U+0041" and 0x1F600 gives "U+1F600"; the
// 16-byte buffer fits the longest case, "U+FFFFFFFF", and its terminator.
std::string hex(std::uint32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", cp);
  return buffer;
}

// Where two rules meet, as at 0x115F, 0x302A and 0x3164, a case pins which one decides, as its
// text says. Range bounds are hit at both ends, e.g. 0x4E00 and 0x9FFF, so an off-by-one in a
// bound shows.
TEST(CharWidth, RulesInOrder) {
  struct Case {
    std::uint32_t cp;
    std::uint32_t width;
    // Only printed on failure, so a failing row names the rule it probes.
    const char* why;
  };
  const Case cases[] = {
      {0x20, 1, "space"},
      {0x7E, 1, "tilde"},
      {0x4E00, 2, "first unified ideograph"},
      {0x9FFF, 2, "last of the ideograph block, unassigned"},
      {0xAC00, 2, "first Hangul syllable"},
      {0xD7A3, 2, "last Hangul syllable"},
      {0x10EEEE, 1, "private use plane sentinel"},
      {0x231A, 2, "watch, wide emoji"},
      {0x1FAE9, 2, "wide emoji newer than the width table"},
      {0x1FAF9, 1, "just past the last wide emoji"},
      {0x2648, 2, "zodiac sign, wide emoji"},
      {0xD800, 0, "high surrogate"},
      {0xDFFF, 0, "low surrogate"},
      {0x110000, 0, "beyond U+10FFFF"},
      {0x00, 0, "NUL"},
      {0x1F, 0, "C0"},
      {0x7F, 0, "DEL"},
      {0x80, 0, "C1"},
      {0x9F, 0, "last C1"},
      {0xA0, 1, "no-break space"},
      {0xE9, 1, "e acute"},
      {0xAD, 0, "soft hyphen, format character"},
      {0x0300, 0, "combining grave, nonspacing mark"},
      {0x0488, 0, "combining hundred thousands sign, enclosing mark"},
      {0x0903, 1, "Devanagari visarga, spacing mark"},
      {0x200B, 0, "zero width space"},
      {kZeroWidthJoiner, 0, "zero width joiner"},
      {0xFE0F, 0, "emoji variation selector"},
      {0xE0100, 0, "supplementary variation selector"},
      {0xE0001, 0, "language tag"},
      {0xFEFF, 0, "byte order mark"},
      {0x1100, 2, "Hangul initial consonant"},
      {0x115F, 0, "Hangul initial filler: default-ignorable wins over wide"},
      {0x1160, 0, "first Hangul medial vowel"},
      {0x11FF, 0, "last Hangul final consonant"},
      {0xD7B0, 0, "first extended Hangul medial vowel"},
      {0xD7FF, 0, "end of the extended final consonants, unassigned"},
      {0x302A, 0, "ideographic tone mark: nonspacing mark wins over wide"},
      {0x3164, 0, "Hangul filler: default-ignorable wins over wide"},
      {0x17D8, 3, "Khmer sign beyyal"},
      {0x3000, 2, "ideographic space"},
      {0xFF01, 2, "fullwidth exclamation mark"},
      {0xFF61, 1, "halfwidth ideographic full stop"},
      {0x3400, 2, "ideograph extension A"},
      {0x2A6E0, 2, "unassigned in plane 2, wide by default"},
      {0x3FFFD, 2, "last wide code point of plane 3"},
      {0x3FFFE, 1, "noncharacter of plane 3"},
      {0x1F600, 2, "grinning face"},
      {0x2600, 1, "sun: pictograph with text presentation"},
      {0xE000, 1, "private use"},
      {0x2028, 1, "line separator"},
      {0x10FFFF, 1, "last code point"},
  };
  // EXPECT rather than ASSERT keeps going, so one run lists every failing row with its code point
  // and rule.
  for (const auto& c : cases) {
    EXPECT_EQ(char_width(c.cp), c.width) << hex(c.cp) << " " << c.why;
  }
}

// Compares the lookup table with the rule-based char_width over all code points and 257 values
// past U+10FFFF (0x110000 through 0x110100).
TEST(CharWidth, LookupTableAgreesAtEveryCodePoint) {
  // Past U+10FFFF too: the decoder never yields those, but char_width answers for them.
  std::size_t mismatches = 0;
  for (std::uint32_t cp = 0; cp <= 0x110100; ++cp) {
    if (char_width_lookup(cp) == char_width(cp)) continue;
    // Only the first ten mismatches get their own message, so a shifted table does not flood the
    // log; the count still runs to the end for the final check.
    if (++mismatches <= 10) ADD_FAILURE() << hex(cp) << ": table " << char_width_lookup(cp) << ", rules " << char_width(cp);
  }
  EXPECT_EQ(mismatches, 0u);
}

// Rows sit on each side of a range edge: 0x2319 is in no class, 0x231A and 0x231B are wide emoji,
// and 0x231C is again in none. Regional indicators and skin tones are wide emoji but not
// pictographic. Zero-width format characters and variation selectors belong to none of the three
// classes, and 0xFFFFFFFF checks that out-of-range input gives false.
TEST(CodePointClasses, FixedTablesAtTheirEdges) {
  struct Case {
    std::uint32_t cp;
    bool wide_emoji;
    bool pictographic;
    bool combining;
  };
  const Case cases[] = {
      {0x00A9, false, true, false},
      {0x2319, false, false, false},
      {0x231A, true, true, false},
      {0x231B, true, true, false},
      {0x231C, false, false, false},
      {0x2600, false, true, false},
      {0x2606, false, false, false},
      {0x1F1E5, false, true, false},
      {0x1F1E6, true, false, false},
      {0x1F1FF, true, false, false},
      {0x1F3FA, true, true, false},
      {0x1F3FB, true, false, false},
      {0x1F3FF, true, false, false},
      {0x1FAF8, true, true, false},
      {0x1FAFF, false, true, false},
      {0x1FB00, false, false, false},
      {0x1FC00, false, true, false},
      {0x1FFFD, false, true, false},
      {0x1FFFE, false, false, false},
      {0x02FF, false, false, false},
      {0x0300, false, false, true},
      {0x036F, false, false, true},
      {0x0370, false, false, false},
      {0x0489, false, false, true},
      {0x05BE, false, false, false},
      {0x05BF, false, false, true},
      {0x0670, false, false, true},
      {0x07F3, false, false, true},
      {0x07F4, false, false, false},
      {0x1AFF, false, false, true},
      {0x20FF, false, false, true},
      {0xFE2F, false, false, true},
      {0x200B, false, false, false},
      {0x200F, false, false, false},
      {0x202A, false, false, false},
      {0x2060, false, false, false},
      {0xFEFF, false, false, false},
      {0xFE00, false, false, false},
      {0xFE0F, false, false, false},
      {0xE0100, false, false, false},
      {0xFFFFFFFF, false, false, false},
  };
  // Three separate checks per row report each predicate that differs, not just the first.
  for (const auto& c : cases) {
    EXPECT_EQ(is_wide_emoji(c.cp), c.wide_emoji) << hex(c.cp);
    EXPECT_EQ(is_extended_pictographic(c.cp), c.pictographic) << hex(c.cp);
    EXPECT_EQ(is_combining_mark(c.cp), c.combining) << hex(c.cp);
  }
}

// Each range is checked at its first and last member and one step outside each end:
// 0x1F1E6..0x1F1FF and 0x1F3FB..0x1F3FF.
TEST(CodePointClasses, JoiningClasses) {
  EXPECT_FALSE(is_regional_indicator(0x1F1E5));
  EXPECT_TRUE(is_regional_indicator(0x1F1E6));
  EXPECT_TRUE(is_regional_indicator(0x1F1FF));
  EXPECT_FALSE(is_regional_indicator(0x1F200));
  EXPECT_FALSE(is_skin_tone_modifier(0x1F3FA));
  EXPECT_TRUE(is_skin_tone_modifier(0x1F3FB));
  EXPECT_TRUE(is_skin_tone_modifier(0x1F3FF));
  EXPECT_FALSE(is_skin_tone_modifier(0x1F400));
}

// The table holds 32 entries, one for each byte from 0x5F to 0x7E.
TEST(DecSpecialGraphics, MapsOnlyTheGraphicsRange) {
  // Replacements of 0x5F..0x7E, in order.
  const std::uint32_t expected[] = {
      0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
      0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
      0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
  };
  // Entry i belongs to 0x5F + i, so i = 0 is 0x5F and i = 31 is 0x7E.
  for (std::uint32_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(dec_special_graphics(0x5F + i), expected[i]) << hex(0x5F + i);
  }
  // 0x5E and 0x7F bracket the range. 0xDF and 0x1005F carry 0x5F in their low bits, so a mapping
  // that masks bits would remap them. 0x2500 is itself a replacement value and must pass through
  // unchanged.
  for (const std::uint32_t cp : {0x00u, 0x41u, 0x5Eu, 0x7Fu, 0xDFu, 0x2500u, 0x1005Fu}) {
    EXPECT_EQ(dec_special_graphics(cp), cp) << hex(cp);
  }
}

}  // namespace
}  // namespace quenlar
