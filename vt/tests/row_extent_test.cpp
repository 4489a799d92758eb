// Rows that store only what was written: they read, edit, compare, draw and
// rewrap exactly as rows that store every cell, and a copy that shares a
// row's storage keeps its cells when the row is written.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vt/src/screen/diff/patch.hpp"
#include "vt/src/screen/grid/reflow.hpp"
#include "vt/tests/screen_test_support.hpp"
#include "vt/tests/support/escape_stream.hpp"

namespace quenlar {
namespace {

using testing::cells_of;
using testing::escape_bytes;
using testing::same_screen;
using testing::store_every_cell;

// Output heavy in what moves a row's extent and fill: background colours,
// erasing to and from the cursor, erasing, deleting and inserting
// characters, moves past the written cells, scrolling and wide characters,
// among the general escape stream.
std::string extent_stream(std::mt19937& rng, int tokens) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const kTokens[] = {
      "\x1b[44m", "\x1b[41m", "\x1b[49m", "\x1b[0m", "\x1b[48;5;200m", "\x1b[K", "\x1b[1K", "\x1b[2K",
      "\x1b[J",   "\x1b[1J",  "\x1b[2J",  "\x1b[S",  "\x1b[2T",         "\x1b[L", "\x1b[2M", "\r\n",
      "\n",       "\x1b" "M", "\x1b[2;4r", "\x1b[r", "\u4e00\u4e8c",    "e\u0301", "ab",     "\t",
  };
  std::string out;
  for (int t = 0; t < tokens; ++t) {
    switch (pick(6)) {
      case 0: out += kTokens[pick(static_cast<int>(std::size(kTokens)))]; break;
      case 1: out += "\x1b[" + std::to_string(1 + pick(14)) + "G"; break;
      case 2: out += "\x1b[" + std::to_string(1 + pick(8)) + "XPP@"[pick(4)]; break;
      case 3: out += "\x1b[" + std::to_string(1 + pick(7)) + ";" + std::to_string(1 + pick(14)) + "H"; break;
      case 4: out += std::string(static_cast<std::size_t>(1 + pick(16)), static_cast<char>('a' + pick(26))); break;
      default: out += testing::random_escape_stream(rng, 1); break;
    }
  }
  return out;
}

Screen configured(int variant) {
  Screen s(variant % 2 == 0 ? 12 : 7, variant % 3 == 0 ? 4 : 6);
  s.features.background_erase = variant % 4 != 3;
  s.features.orphan_mark_base = variant % 2 == 0;
  s.content.history_limit = 5;
  return s;
}

// The same chunks into a screen as it is and into one that stores every
// cell before each chunk. After every chunk both are equal, the copies taken
// before it (which share the first screen's storage) still equal each other,
// and the diff from each copy to its screen writes the same bytes.
TEST(RowExtent, RowsThatStoreWhatWasWrittenActAsFullRows) {
  std::mt19937 rng(20261216);
  for (int round = 0; round < 200; ++round) {
    const std::string input = round % 3 == 0 ? testing::random_escape_stream(rng, 60) : extent_stream(rng, 50);
    const int variant = round % 8;
    Screen lean = configured(variant);
    Screen full = configured(variant);
    std::size_t at = 0;
    while (at < input.size()) {
      const std::size_t len = 1 + rng() % 9;
      const std::string_view chunk = std::string_view(input).substr(at, len);
      const Screen lean_before = lean;
      const Screen full_before = full;
      store_every_cell(full);
      lean.feed(chunk);
      full.feed(chunk);
      ASSERT_TRUE(same_screen(lean, full)) << "after byte " << at << ": " << escape_bytes(input);
      ASSERT_TRUE(same_screen(lean_before, full_before)) << "a copy changed, byte " << at << ": " << escape_bytes(input);
      ASSERT_EQ(escape_bytes(diff::render_screen_part(lean_before, lean, false, nullptr)),
                escape_bytes(diff::render_screen_part(full_before, full, false, nullptr)))
          << "after byte " << at << ": " << escape_bytes(input);
      at += len;
    }
  }
}

// What a row stores after each step, and what it reads as.
TEST(RowExtent, ErasingMovesTheExtentAndTheFill) {
  struct Case {
    const char* what;
    const char* input;
    std::size_t extent;
    const char* text;
    CellColor fill_bg;
  };
  const Case cases[] = {
      {"printing stores what it wrote", "abc", 3, "abc", kDefaultColor},
      {"erase to the end stores nothing more", "abcdef\x1b[3G\x1b[K", 2, "ab", kDefaultColor},
      {"erase with a background moves the fill", "abcdef\x1b[3G\x1b[44m\x1b[K", 2, "ab", 4},
      {"written past the extent after an erase with a background",
       "\x1b[44m\x1b[2K\x1b[0mab\x1b[6Gz", 6, "ab   z", 4},
      {"erase of characters past the written cells stores nothing", "ab\x1b[6G\x1b[3X", 2, "ab", kDefaultColor},
      {"erase of characters inside them stores their blanks", "abcdef\x1b[2G\x1b[2X", 6, "a  def", kDefaultColor},
      {"deleting characters shortens the row", "abcdef\x1b[2G\x1b[2P", 4, "adef", kDefaultColor},
      {"deleting past the end empties the rest", "abcdef\x1b[3G\x1b[9P", 2, "ab", kDefaultColor},
      {"deleting with a background stores every cell", "abcdef\x1b[2G\x1b[41m\x1b[2P", 10, "adef", kDefaultColor},
      {"inserting pushes the written cells on", "abc\x1b[2G\x1b[2@", 5, "a  bc", kDefaultColor},
      {"erase of the line stores nothing", "abcdef\x1b[2K", 0, "", kDefaultColor},
  };
  for (const Case& c : cases) {
    Screen s(10, 2);
    s.features.background_erase = true;
    s.feed(c.input);
    const Row& row = s.row(0);
    EXPECT_EQ(row.extent(), c.extent) << c.what;
    EXPECT_EQ(testing::row_text(s, 0), c.text) << c.what;
    EXPECT_EQ(s.style_of(row.fill()).bg, c.fill_bg) << c.what;
    EXPECT_EQ(row.size(), 10u) << c.what;
  }
}

TEST(RowExtent, ACopyKeepsItsCellsWhenTheRowIsWritten) {
  Screen s(8, 3);
  s.feed("one\r\ntwo");
  const Screen copy = s;
  const std::vector<Cell> before = cells_of(copy.row(1));
  ASSERT_EQ(copy.row(1).data(), s.row(1).data()) << "the copy shares the row";
  s.feed("\x1b[2;2Hx\x1b[K\x1b[31mzz");
  EXPECT_EQ(cells_of(copy.row(1)), before);
  EXPECT_EQ(testing::row_text(copy, 1), "two");
  EXPECT_EQ(testing::row_text(s, 1), "txzz");
  EXPECT_NE(copy.row(1).data(), s.row(1).data());
  EXPECT_EQ(copy.row(0).data(), s.row(0).data()) << "an unchanged row stays shared";
}

// Rows from random screens, rewrapped to random widths, give the same rows
// and cursor as the same rows storing every cell.
TEST(RowExtent, RewrapOfRowsThatStoreWhatWasWrittenEqualsFullRows) {
  std::mt19937 rng(5);
  for (int round = 0; round < 150; ++round) {
    const std::string input = extent_stream(rng, 40);
    Screen s = configured(round % 8);
    s.feed(input);
    std::vector<Row> lean(s.content.history.begin(), s.content.history.end());
    for (int r = 0; r < s.rows(); ++r) lean.push_back(s.row(r));
    std::vector<Row> full = lean;
    for (Row& row : full) row.write_cells(row.size());
    const std::uint64_t width = 1 + rng() % 16;
    const std::uint64_t cursor_row = rng() % (lean.size() + 1);
    const std::uint64_t cursor_col = rng() % 14;
    const ReflowResult a = reflow_rows(lean, width, cursor_row, cursor_col, s.styles());
    const ReflowResult b = reflow_rows(full, width, cursor_row, cursor_col, s.styles());
    ASSERT_EQ(a.rows, b.rows) << "at " << width << ": " << escape_bytes(input);
    for (const Row& row : a.rows) ASSERT_EQ(row.size(), width);
    EXPECT_EQ(a.cursor_found, b.cursor_found);
    EXPECT_EQ(a.cursor_row, b.cursor_row);
    EXPECT_EQ(a.cursor_col, b.cursor_col);
    EXPECT_EQ(a.cursor_pending_wrap, b.cursor_pending_wrap);
    EXPECT_TRUE(std::equal(lean.begin(), lean.end(), full.begin())) << "the input rows were not touched";
  }
}

}  // namespace
}  // namespace quenlar
