// UTF-16 to and from UTF-8: characters of every length, the surrogate pairs
// of those above U+FFFF, U+FFFD for each byte that starts no well-formed
// sequence, and surrogates without a partner.

#include <gtest/gtest.h>

#include <string>

#include "src/common/utf16.hpp"

namespace quenlar {
namespace {

TEST(Utf16, WellFormedTextBothWays) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF0\x9F\x98\x80 x", u"\U0001F600 x"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
    EXPECT_EQ(utf16_to_utf8_lossy(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16, BytesThatStartNoSequenceAreEachOneReplacement) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},
      {"\xC3", u"\uFFFD"},                  // cut short
      {"\xE2\x82", u"\uFFFD\uFFFD"},        // each byte of a cut sequence
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written in UTF-8
      {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong
  };
  for (const auto& [utf8, utf16] : cases) EXPECT_EQ(utf8_to_utf16(utf8), utf16);
}

TEST(Utf16, SurrogatesWithoutPartnerAreNotUnicode) {
  const std::pair<std::u16string, std::string> cases[] = {
      {std::u16string(1, char16_t{0xD800}), "\xEF\xBF\xBD"},
      {u"a" + std::u16string(1, char16_t{0xDC00}) + u"b", "a\xEF\xBF\xBD" "b"},
      // A low one first, then the high one at the very end.
      {std::u16string{char16_t{0xDE00}, char16_t{0xD83D}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [utf16, lossy] : cases) {
    EXPECT_EQ(utf16_to_utf8(utf16), std::nullopt);
    EXPECT_EQ(utf16_to_utf8_lossy(utf16), lossy);
  }
}

}  // namespace
}  // namespace quenlar
