// Grid editing and scrolling: the history, soft-wrap bookkeeping, the erase
// background, double-width characters at the ends of ranges, rectangles
// inside margins, and image placements that follow the rows.

#include <gtest/gtest.h>

#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

using testing::blank_with_bg;
using testing::escape_bytes;
using testing::invariants_hold;
using testing::none;
using testing::row_text;
using testing::screen_text;

// Sets the flag directly after kRows is written, so the four rows are still there when c.in runs.
void alt(Screen& s) { s.modes.alt_screen = true; }
// Margin mode is set first, then \e[3;6s sets margins at 1-based columns 3 to 6, which are columns
// 2 to 5 counted from zero.
void lr_2_to_5(Screen& s) {
  s.modes.lr_margin_mode = true;
  s.feed("\x1b[3;6s");
}

// history counts stored rows and history_lines every line scrolled off; the ED 3 case below leaves
// them at 0 and 2.
struct EditCase {
  const char* name;
  void (*setup)(Screen&);
  std::string in;
  std::string text;
  std::size_t history;  // rows in history afterwards
  std::uint64_t history_lines;
};

// An 8 x 4 screen holding rows "0a" to "3d".
constexpr const char* kRows = "0a\r\n1b\r\n2c\r\n3d";

// Expected text joins rows with '|' and drops trailing blank rows, so SU 2 shows as '2c|3d'. With
// region 1;2 the cursor on row 2 is at its bottom, so LF sends 0a to the history and blanks row 1.
// IL 9 in region 1;3 is capped at its last row, blanking rows 1 and 2.
TEST(Editing, ScrollingAndTheHistory) {
  const EditCase cases[] = {
      {"LF at the bottom of the full screen", none, "\n", "1b|2c|3d", 1, 1},
      {"SU 2", none, "\x1b[2S", "2c|3d", 2, 2},
      {"a region from the top row feeds the history", none, "\x1b[1;2r\x1b[2;1H\n", "1b||2c|3d", 1, 1},
      {"a region starting lower does not", none, "\x1b[2;4r\x1b[4;1H\n", "0a|2c|3d", 0, 0},
      {"the alternate screen never does", alt, "\x1b[4;1H\n\n", "2c|3d", 0, 0},
      {"SD", none, "\x1b[T", "|0a|1b|2c", 0, 0},
      {"SD in a region", none, "\x1b[2;3r\x1b[T", "0a||1b|3d", 0, 0},
      {"IL at the cursor", none, "\x1b[2;2H\x1b[2L", "0a|||1b", 0, 0},
      {"IL keeps the cursor column", none, "\x1b[2;2H\x1b[L\x1b[Lx", "0a| x||1b", 0, 0},
      {"IL inside a region", none, "\x1b[1;3r\x1b[2;1H\x1b[9L", "0a|||3d", 0, 0},
      {"IL outside the region does nothing", none, "\x1b[2;3r\x1b[4;1H\x1b[L", "0a|1b|2c|3d", 0, 0},
      {"DL at the cursor", none, "\x1b[2;1H\x1b[M", "0a|2c|3d", 0, 0},
      {"DL capped by the region", none, "\x1b[1;3r\x1b[2;1H\x1b[5M", "0a|||3d", 0, 0},
      {"DL outside the region does nothing", none, "\x1b[2;3r\x1b[1;1H\x1b[M", "0a|1b|2c|3d", 0, 0},
      {"IL with margins and the cursor outside them does nothing", lr_2_to_5, "\x1b[2;1H\x1b[L", "0a|1b|2c|3d",
       0, 0},
      {"ED 3 empties the history but keeps its count", none, "\n\n\x1b[3J", "2c|3d", 0, 2},
  };
  for (const EditCase& c : cases) {
    Screen s(8, 4);
    s.feed(kRows);
    c.setup(s);
    s.feed(c.in);
    EXPECT_EQ(screen_text(s), c.text) << c.name;
    EXPECT_EQ(s.content.history.size(), c.history) << c.name;
    EXPECT_EQ(s.content.history_lines, c.history_lines) << c.name;
    EXPECT_TRUE(invariants_hold(s)) << c.name;
  }
}

// 'abcd' wraps into 'e', then three CR LFs scroll abcd, e and f off. history_lines is 3, the limit
// of 2 keeps e and f, and the ED 2 after it leaves them.
TEST(Editing, HistoryKeepsRowsAsTheyLeftAndDropsTheOldest) {
  Screen s(4, 2);
  s.content.history_limit = 2;
  s.feed("abcde\r\nf\r\ng\r\nh");  // "abcd" soft-wraps into "e"
  ASSERT_EQ(s.content.history.size(), 2u);
  EXPECT_EQ(s.content.history_lines, 3u);
  EXPECT_EQ(row_text(s, s.content.history.row(0)), "e");
  EXPECT_EQ(row_text(s, s.content.history.row(1)), "f");
  s.feed("\x1b[H\x1b[2J");
  EXPECT_EQ(s.content.history.size(), 2u);

  // A limit of 0 still counts the line scrolled off but stores none.
  Screen t(4, 2);
  t.content.history_limit = 0;
  t.feed("a\r\nb\r\nc");
  EXPECT_TRUE(t.content.history.empty());
  EXPECT_EQ(t.content.history_lines, 1u);
  EXPECT_EQ(screen_text(t), "b|c");

  // The LF on the bottom row scrolls row 0 off with all four cells and the wrap flag on its last.
  Screen u(4, 2);
  u.feed("abcdef\n");  // the wrapped row goes up whole, with its mark
  ASSERT_EQ(u.content.history.size(), 1u);
  EXPECT_EQ(u.content.history.row(0).size(), 4u);
  EXPECT_TRUE(u.content.history.row(0)[3].has(CellFlag::Wrapped));
}

// Ten letters on an 8-wide row wrap, and (row, 7) is the first half's last cell. In the first case
// the wrap scrolls once at row 3 and the LF scrolls again, leaving that half on row 1.
TEST(Editing, SoftWrapMarksAfterScrolling) {
  struct Case {
    const char* name;
    std::string in;
    int row;  // the row holding the first half of the wrapped line afterwards
    bool wrapped;
  };
  const Case cases[] = {
      {"full-screen scroll keeps the mark", "\x1b[4;1Habcdefghij\n", 1, true},
      {"a region ending higher loses it", "\x1b[1;3r\x1b[3;1Habcdefghij\n", 0, false},
      {"SD clears the mark of the bottom row", "\x1b[3;1Habcdefghij\x1b[H\x1b[T", 3, false},
      {"IL clears the row above the cursor", "\x1b[1;1Habcdefghij\x1b[2;1H\x1b[L", 0, false},
      {"DL clears the row above the cursor", "\x1b[1;1Habcdefghij\x1b[2;1H\x1b[M", 0, false},
  };
  for (const Case& c : cases) {
    Screen s(8, 4);
    s.feed(c.in);
    EXPECT_EQ(s.cell(c.row, 7).has(CellFlag::Wrapped), c.wrapped) << c.name << ": " << screen_text(s);
  }
}

// Rows 0 to 4 wrap. With region rows 1-4 and the cursor on row 2, DL 5 is capped at rows 2 to 4;
// row 0 keeps its wrap, while row 1, just above them, loses it.
TEST(Editing, DeleteLinesUnwrapsOnlyItsNeighbours) {
  Screen s(4, 6);
  s.feed("abcdefghijklmnopqrstuvwx");  // every row but the last soft-wraps
  s.feed("\x1b[2;5r\x1b[3;1H\x1b[5M");  // cursor two rows above the bottom margin: three rows go
  EXPECT_EQ(screen_text(s), "abcd|efgh||||uvwx");
  EXPECT_TRUE(s.cell(0, 3).has(CellFlag::Wrapped));
  EXPECT_FALSE(s.cell(1, 3).has(CellFlag::Wrapped));
}

// The pen is fg 2 on bg 4; erased cells must be blanks carrying only the background, 4 with
// background_erase and -1 without. Every case reaches cell (1, 5), the end of row 1.
TEST(Editing, ErasedCellsTakeTheEraseBackground) {
  struct Case {
    const char* name;
    bool background_erase;
    std::string in;
    CellColor want_bg;
  };
  const Case cases[] = {
      {"ED 2 with background erase", true, "\x1b[2J", 4},
      {"ED 2 without", false, "\x1b[2J", -1},
      {"EL", true, "\x1b[2;1H\x1b[2K", 4},
      {"ECH", true, "\x1b[2;1H\x1b[9X", 4},
      {"DCH fills from the right", true, "\x1b[2;1H\x1b[9P", 4},
      {"ICH", true, "\x1b[2;1H\x1b[9@", 4},
      {"scrolled-in rows", true, "\x1b[9S", 4},
      {"inserted rows", true, "\x1b[H\x1b[9L", 4},
  };
  for (const Case& c : cases) {
    Screen s(6, 3);
    s.feed("xxxxxx\r\nyyyyyy\r\nzzz");
    s.features.background_erase = c.background_erase;
    s.cursor.pen_bg = 4;
    s.cursor.pen_fg = 2;
    const int col = s.cursor.cursor_col, row = s.cursor.cursor_row;
    s.feed(c.in);
    const Cell want = blank_with_bg(s, c.want_bg);
    EXPECT_EQ(s.cell(1, 5), want) << c.name;
    if (c.in == "\x1b[2J") {
      for (const Row& r : s.grid())
        for (const Cell& cell : r) EXPECT_EQ(cell, want) << c.name;
      EXPECT_EQ(s.cursor.cursor_col, col) << "ED keeps the cursor";
      EXPECT_EQ(s.cursor.cursor_row, row) << "ED keeps the cursor";
    }
  }
}

TEST(Editing, WideCharactersAtTheEndsOfRanges) {
  struct Case {
    const char* name;
    std::string in;
    std::string text;
  };
  // Row 0 starts as "a一二b" (columns 0, 1-2, 3-4, 5).
  const Case cases[] = {
      {"EL 0 from a right half blanks its left half", "\x1b[3G\x1b[K", "a"},
      {"EL 1 through a left half blanks its right half", "\x1b[4G\x1b[1K", "     b"},
      {"ECH from a right half", "\x1b[3G\x1b[X", "a  \u4e8cb"},
      {"ECH ending on a left half", "\x1b[1G\x1b[4X", "     b"},
      {"DCH from a right half", "\x1b[3G\x1b[P", "a \u4e8cb"},
      {"DCH cutting a pair at the far end", "\x1b[1G\x1b[2P", " \u4e8cb"},
      {"ICH from a right half", "\x1b[3G\x1b[@", "a   \u4e8cb"},
      {"ICH pushes a right half off the row", "\x1b[1G\x1b[3@", "   a\u4e00"},
  };
  // Row 0 is a at 0, 一 at 1-2, 二 at 3-4 and b at 5. Erasing from a right half blanks its left half
  // too, so EL 0 at column 2 leaves 'a'. ICH 3 at column 0 moves 二 to columns 6-7, past the row's
  // end, so its left half turns blank.
  for (const Case& c : cases) {
    Screen s(7, 2);
    s.feed("a\u4e00\u4e8c" "b\x1b[H");
    s.cursor.pen_fg = 3;
    s.feed(c.in);
    EXPECT_EQ(row_text(s, 0), c.text) << c.name;
    EXPECT_TRUE(invariants_hold(s)) << c.name;
  }
}

// EL from column 1, the first pair's right half, blanks column 0 with the pair's bg 5, not the
// pen's default.
TEST(Editing, CutPairsKeepTheirColours) {
  Screen s(6, 2);
  s.cursor.pen_bg = 5;
  s.feed("\u4e00\u4e8c");
  s.cursor.pen_bg = -1;
  s.feed("\x1b[2G\x1b[K");  // EL from the right half of the first pair
  EXPECT_EQ(s.cell(0, 0), blank_with_bg(s, 5));
  // ICH 1 at column 0 pushes the three pairs right; the last would need columns 6-7, so column 5
  // becomes a space.
  s.feed("\x1b[2;1H\u4e00\u4e00\u4e00\x1b[G\x1b[@");  // the last pair is pushed half off
  EXPECT_EQ(row_text(s, 1), " \u4e00\u4e00");
  EXPECT_EQ(s.cell(1, 5).ch(), 0x20u);
}

// 'abcd' leaves the cursor at column 3 with a wrap pending; ECH 2 there blanks only column 3, the
// row's end.
TEST(Editing, EraseCharsNeverMovesTheCursorNorClearsTheWrap) {
  Screen s(4, 2);
  s.feed("abcd");
  ASSERT_TRUE(s.cursor.pending_wrap);
  s.feed("\x1b[2X");
  EXPECT_TRUE(s.cursor.pending_wrap);
  EXPECT_EQ(s.cursor.cursor_col, 3);
  EXPECT_EQ(row_text(s, 0), "abc");
  s.feed("\x1b[P");  // DCH leaves the wrap alone too
  EXPECT_TRUE(s.cursor.pending_wrap);
  s.feed("\x1b[K");
  EXPECT_FALSE(s.cursor.pending_wrap);
}

// In every case columns 0-1 and 6-7 keep their letters. IL takes the cursor from column 3 to the
// left margin, and ICH 2 at column 3 shifts D to column 5 and drops E and F at the right margin.
TEST(Editing, InsideLeftAndRightMargins) {
  struct Case {
    const char* name;
    std::string in;
    std::string text;
    int col;
  };
  // Margins at columns 2 to 5 of an 8 x 4 screen holding "ABCDEFGH" per row.
  const Case cases[] = {
      {"scroll up moves only the rectangle", "\x1b[4;3H\n", "ABCDEFGH|ABCDEFGH|ABCDEFGH|AB    GH", 2},
      {"reverse index moves it down", "\x1b[1;3H\x1bM", "AB    GH|ABCDEFGH|ABCDEFGH|ABCDEFGH", 2},
      {"IL goes to the left margin", "\x1b[2;4H\x1b[L", "ABCDEFGH|AB    GH|ABCDEFGH|ABCDEFGH", 2},
      {"DL", "\x1b[3;4H\x1b[2M", "ABCDEFGH|ABCDEFGH|AB    GH|AB    GH", 2},
      {"ICH shifts up to the right margin", "\x1b[1;4H\x1b[2@", "ABC  DGH|ABCDEFGH|ABCDEFGH|ABCDEFGH", 3},
      {"DCH", "\x1b[1;4H\x1b[9P", "ABC   GH|ABCDEFGH|ABCDEFGH|ABCDEFGH", 3},
      {"ICH outside the margins does nothing", "\x1b[1;8H\x1b[@", "ABCDEFGH|ABCDEFGH|ABCDEFGH|ABCDEFGH", 7},
  };
  for (const Case& c : cases) {
    Screen s(8, 4);
    s.feed("ABCDEFGH\r\nABCDEFGH\r\nABCDEFGH\r\nABCDEFGH");
    s.modes.lr_margin_mode = true;
    s.feed("\x1b[3;6s");
    s.feed(c.in);
    EXPECT_EQ(screen_text(s), c.text) << c.name;
    EXPECT_EQ(s.cursor.cursor_col, c.col) << c.name;
    EXPECT_TRUE(s.content.history.empty()) << c.name;
    EXPECT_TRUE(invariants_hold(s)) << c.name;
  }
}

// a is at 0, 一 at 1-2, b at 3, c at 4, 二 at 5-6 and d at 7. Both split pairs become blanks, then
// DCH at column 2 moves b and c left by one.
TEST(Editing, MarginsRepairWideCharactersThatStraddleThem) {
  Screen s(8, 2);
  s.feed("a\u4e00bc\u4e8c" "d");  // a 一 b c 二 d: pairs at 1-2 and 5-6
  s.modes.lr_margin_mode = true;
  s.feed("\x1b[3;6s\x1b[1;3H\x1b[P");  // margins 2-5 cut both pairs; DCH from column 2
  EXPECT_EQ(row_text(s, 0), "a bc   d");
  EXPECT_TRUE(invariants_hold(s));
}

// The three placements cover rows 0-1, 2 and 3. Two LFs move them to -2, 0 and 1 and drop the
// first, now wholly above the screen. SD moves them to 1, 3 and 4 and drops the last on this 4-row
// screen.
TEST(Editing, PlacementsFollowTheRows) {
  auto placed = [](std::int32_t row, std::int32_t rows) {
    ImagePlacement p;
    p.row = row;
    p.rows = rows;
    p.cols = 1;
    return p;
  };
  struct Case {
    const char* name;
    bool lr_margins;
    std::string before;  // fed before the placements are made
    std::vector<ImagePlacement> placements;
    std::string in;
    std::vector<std::int32_t> rows_after;  // row of each kept placement
  };
  const std::vector<ImagePlacement> three = {placed(0, 2), placed(2, 1), placed(3, 1)};
  const Case cases[] = {
      {"scroll up moves them and drops what leaves", false, "", three, "\x1b[4;1H\n\n", {0, 1}},
      {"scroll down", false, "", three, "\x1b[T", {1, 3}},
      {"ED 0 drops those reaching the cursor row or below", false, "", three, "\x1b[3;1H\x1b[J", {0}},
      {"ED 1 drops those starting at or above it", false, "", three, "\x1b[3;1H\x1b[1J", {3}},
      {"ED 2 drops all", false, "", three, "\x1b[2J", {}},
      {"ED 3 drops those wholly above the screen", false, "\x1b[4;1H\n", {placed(-3, 2), placed(-1, 2)}, "\x1b[3J",
       {-1}},
      {"IL drops all", false, "", three, "\x1b[L", {}},
      {"DL drops all", false, "", three, "\x1b[3;1H\x1b[M", {}},
      {"a rectangle scroll drops all", true, "\x1b[2;3s", three, "\x1b[S", {}},
  };
  // In the ED 3 case the placement at -3 covers rows -3 and -2 and is dropped, while the one at -1
  // reaches row 0 and stays.
  for (const Case& c : cases) {
    Screen s(6, 4);
    s.modes.lr_margin_mode = c.lr_margins;
    s.feed(c.before);
    s.images.placements = c.placements;
    s.feed(c.in);
    std::vector<std::int32_t> rows;
    for (const ImagePlacement& p : s.images.placements) rows.push_back(p.row);
    EXPECT_EQ(rows, c.rows_after) << c.name;
  }
}

// With 5 rows, the placement at -3 with 3 rows ends at -1 and is dropped, and the one at -3 with 4
// rows reaches row 0 and stays. The one at row 5 starts past the last row and is dropped; the rest
// keep their order.
TEST(Editing, RetainVisiblePlacements) {
  std::vector<ImagePlacement> ps(5);
  const std::int32_t rows[][2] = {{-3, 3}, {-3, 4}, {0, 1}, {4, 1}, {5, 1}};
  for (std::size_t i = 0; i < ps.size(); ++i) {
    ps[i].row = rows[i][0];
    ps[i].rows = rows[i][1];
    ps[i].image_number = static_cast<std::uint32_t>(i);
  }
  retain_visible_placements(ps, 5);
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[0].image_number, 1u);
  EXPECT_EQ(ps[1].image_number, 2u);
  EXPECT_EQ(ps[2].image_number, 3u);
}

}  // namespace
}  // namespace quenlar
