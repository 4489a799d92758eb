// Line insertion, deletion and scrolling inside left and right margins move
// the rows by the whole count at once; the result must equal that many single
// steps, wide characters cut at the margins included.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

using testing::invariants_hold;
using testing::screen_text;
using testing::screen_after;

// Random text with wide characters on every row of a 12 x 8 screen, then a
// scroll region and side margins that cut through it.
std::string margin_setup(std::mt19937& rng) {
  static const char* const kPieces[] = {"ab", "\xE4\xB8\xAD", "xyz", "\xF0\x9F\x98\x80", " ", "\x1B[31mq\x1B[m"};
  std::string out;
  for (int r = 1; r <= 8; ++r) {
    out += "\x1B[" + std::to_string(r) + ";1H";
    for (int i = 0; i < 6; ++i) out += kPieces[rng() % std::size(kPieces)];
  }
  const int top = 1 + static_cast<int>(rng() % 3);
  const int bottom = top + 2 + static_cast<int>(rng() % 4);
  const int left = 1 + static_cast<int>(rng() % 4);
  const int right = left + 2 + static_cast<int>(rng() % 5);
  out += "\x1B[" + std::to_string(top) + ";" + std::to_string(bottom) + "r\x1B[?69h";
  out += "\x1B[" + std::to_string(left) + ";" + std::to_string(right) + "s";
  out += "\x1B[" + std::to_string(top + static_cast<int>(rng() % 2)) + ";" + std::to_string(left + 1) + "H";
  return out;
}

TEST(MarginScroll, ACountEqualsThatManySingleSteps) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const std::string setup = margin_setup(rng);
    const char final_byte = "LMST"[round % 4];
    const int n = 1 + static_cast<int>(rng() % 9);
    std::string at_once = setup + "\x1B[" + std::to_string(n) + final_byte;
    std::string stepwise = setup;
    for (int i = 0; i < n; ++i) stepwise += std::string("\x1B[1") + final_byte;
    const Screen a = screen_after(at_once, 12, 8);
    const Screen b = screen_after(stepwise, 12, 8);
    // The parser's leftover buffers differ by the last sequence; the grid,
    // the cursor and the images must not.
    ASSERT_EQ(screen_text(a), screen_text(b)) << "round " << round << " CSI " << n << final_byte;
    ASSERT_EQ(a.grid(), b.grid()) << "round " << round << " CSI " << n << final_byte;
    ASSERT_EQ(a.cursor, b.cursor) << "round " << round;
    ASSERT_TRUE(invariants_hold(a)) << "round " << round;
  }
}


// Inserting or deleting characters inside side margins moves cells across
// one edge of the shifted range; a double-width character lying across that
// edge is blanked whole instead of keeping one half.
TEST(MarginScroll, WideCharacterAcrossTheShiftEdgeIsBlankedWhole) {
  struct Case {
    const char* name;
    const char* edit;
    const char* row;  // the first row's text afterwards
  };
  // "ab" then a wide character in columns 2 and 3; margins 1 to 4 (columns
  // 0 to 3), cursor in column 0.
  const Case cases[] = {
      {"insert pushes the pair across the right margin", "\x1b[1@", " ab z"},
      {"delete cuts the pair at the end of the deleted range", "\x1b[3P", "    z"},
  };
  for (const Case& c : cases) {
    const Screen s = screen_after(std::string("ab\xE4\xB8\xADz\x1b[?69h\x1b[1;4s\x1b[1;1H") + c.edit, 10, 3);
    EXPECT_EQ(testing::row_text(s, 0), c.row) << c.name;
    EXPECT_FALSE(s.cell(0, 3).ch() == 0x4E2Du) << c.name << ": a left half without its right half";
    EXPECT_FALSE(s.cell(0, 0).is_wide_tail()) << c.name << ": a right half without its left half";
  }
}

}  // namespace
}  // namespace quenlar
