#include <gtest/gtest.h>

#include <string>

#include "base/src/utf8.hpp"
#include "base/src/white_space.hpp"

namespace quenlar {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\nabc\n", "abc"},
      {"\xC2\xA0" "42" "\xC2\xA0", "42"},          // NBSP
      {"\xE3\x80\x80" "x y" "\xE2\x80\xA8", "x y"},  // ideographic space, line separator
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},      // zero-width space is not White_Space
      {"\xFF x", "\xFF x"},                          // invalid byte stops the trim
      {"a\x85", "a\x85"},                            // a lone 0x85 byte is not U+0085
      {"a\xC2\x85", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
  }
}

TEST(Utf8, ValidatesWellFormedSequencesOnly) {
  struct Case {
    std::string input;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC2\x80", true},
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x82", false},          // truncated
      {"a\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.input), c.valid) << c.input;
  }
}

}  // namespace
}  // namespace quenlar
