// The join test of the renderer: never false where this emulator keeps two
// characters in one cluster, and false for ordinary text, so its bytes stay
// as they are. grapheme_join_oracle_test.cpp checks it against the usual
// segmentation rules (ICU's).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vt/src/unicode/grapheme.hpp"
#include "vt/tests/support/join_tail_of.hpp"

namespace quenlar {
namespace {

using testing::tail_of;

TEST(GraphemeJoin, OrdinaryTextNeverJoins) {
  struct Case {
    std::vector<std::uint32_t> before;
    std::uint32_t cp;
  };
  const Case cases[] = {
      {{'a'}, 'b'},           {{'a', 0x301}, 'x'},  // a cluster kept in one cell, then a letter
      {{0x4E2D}, 0x6587},     {{0xAC00}, 0xD55C},   // CJK, Hangul syllables
      {{0x1F600}, 0x1F600},   {{0x1F1E9, 0x1F1EA}, 0x1F1EB},  // emoji, a flag then a regional indicator
      {{0x3B1}, 0x3B2},       {{0x905}, 0x906},     // Greek, Devanagari letters
      {{'a'}, 0xA9},          {{0x20}, 0x20},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(may_join(tail_of(c.before), c.cp)) << std::hex << c.before.front() << " " << c.cp;
  }
}

TEST(GraphemeJoin, JoinsOfThisEmulatorAndOfTheUsualRules) {
  struct Case {
    std::vector<std::uint32_t> before;
    std::uint32_t cp;
  };
  const Case cases[] = {
      {{'a'}, 0x1F3FD},            // skin-tone modifier
      {{0x1F1E9}, 0x1F1EA},        // the second regional indicator of a flag
      {{0x1F468, 0x200D}, 0x1F469},  // a pictograph after ZWJ
      {{'a'}, 0x301},              // a combining mark
      {{'a'}, 0xAD},               // the soft hyphen has no width
      {{0x915}, 0x93E},            // a spacing vowel sign
      {{0xFF76}, 0xFF9E},          // a halfwidth sound mark
      {{0x1100}, 0xAC00},          // a syllable after a leading consonant
      {{0x600}, 'a'},              // after a prefix
      {{0x915, 0x94D}, 0x937},     // a consonant after a virama
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(may_join(tail_of(c.before), c.cp)) << std::hex << c.before.front() << " " << c.cp;
  }
  EXPECT_TRUE(may_join(kUnknownTail, 0x1F600)) << "after text nothing is known of";
  EXPECT_FALSE(may_join(kNothingToJoin, 0x301)) << "after a cursor move";
}

}  // namespace
}  // namespace quenlar
