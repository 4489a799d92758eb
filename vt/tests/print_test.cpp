// Printing: widths at the edges, joining into clusters, the pending wrap,
// insert mode, cutting double-width characters, character sets, margins.

#include <gtest/gtest.h>

#include "vt/src/screen/grid/clusters.hpp"
#include "vt/src/screen/print.hpp"
#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::invariants_hold;
using testing::none;
using testing::row_text;
using testing::screen_text;

// Setups for PrintCase: each changes one mode or feature of a fresh Screen before the input is
// fed.
void no_autowrap(Screen& s) { s.modes.autowrap = false; }
void orphan_base(Screen& s) { s.features.orphan_mark_base = true; }
void insert_on(Screen& s) { s.modes.insert_mode = true; }
// Zero-based margins, columns 2 to 4. Traced: CSI 1;3H puts the cursor on the left margin, abc
// fills columns 2 to 4, and d wraps to column 2 of the next row, ending the cursor at column 3.
void margins_2_to_4(Screen& s) {
  s.modes.lr_margin_mode = true;
  s.margins.left_margin = 2;
  s.margins.right_margin = 4;
}

// text is screen_text of the whole screen: rows joined by |, with trailing blanks left off, as
// "abc|d" shows. col, row and pending describe the cursor afterwards.
struct PrintCase {
  const char* name;
  int cols;
  void (*setup)(Screen&);
  std::string in;
  std::string text;
  int col, row;
  bool pending;
};

TEST(Print, TextCursorAndPendingWrap) {
  const PrintCase cases[] = {
      {"plain", 10, none, "abc", "abc", 3, 0, false},
      {"last column sets the pending wrap", 3, none, "abc", "abc", 2, 0, true},
      {"the next character wraps", 3, none, "abcd", "abc|d", 1, 1, false},
      {"no autowrap overwrites the last column", 3, no_autowrap, "abcd", "abd", 2, 0, false},
      {"mark joins the previous cell", 10, none, "e\u0301x", "e\u0301x", 2, 0, false},
      {"mark joins across a pending wrap", 2, none, "ab\u0301", "ab\u0301", 1, 0, true},
      {"mark without anything before it is dropped", 10, none, "\u0301a", "a", 1, 0, false},
      {"orphan mark gets a no-break space", 10, orphan_base, "\x1b[3G\u0301", "  \u00a0\u0301", 3, 0, false},
      {"orphan mark after moving back joins again", 10, orphan_base, "a\x1b[D\x1b[C\u0301", "a\u0301", 1, 0, false},
      {"mark after leaving the alternate screen does not join the main screen", 10, none,
       "\x1b[1;5H\x1b[?1049h\x1b[1;4Hb\x1b[?1049l\u0301", "", 4, 0, false},
      {"orphan mark on a written cell is dropped", 10, orphan_base, "ab\x1b[D\x1b[D\u0301", "ab", 0, 0, false},
      {"orphan mark while a wrap is pending is dropped", 3, orphan_base, "abc\x1b" "7\r\nde\x1b" "8\u0301", "abc|de", 2,
       0, true},
      {"ZWJ family in one wide cell", 10, none, "\U0001F468\u200D\U0001F469", "\U0001F468\u200D\U0001F469", 2, 0,
       false},
      {"ZWJ after a plain base does not arm", 10, none, "a\u200D\U0001F469", "a\u200D\U0001F469", 3, 0, false},
      {"skin tone joins", 10, none, "\U0001F44D\U0001F3FD!", "\U0001F44D\U0001F3FD!", 3, 0, false},
      {"regional indicators pair up", 10, none, "\U0001F1E9\U0001F1EA\U0001F1EB",
       "\U0001F1E9\U0001F1EA\U0001F1EB", 4, 0, false},
      {"variation selector joins", 10, none, "\u2764\uFE0F", "\u2764\uFE0F", 1, 0, false},
      {"wide at the right edge wraps with a pad", 5, none, "abcd\u4e00", "abcd|\u4e00", 2, 1, false},
      {"wide at the right edge without autowrap", 5, no_autowrap, "abcd\u4e00", "abc\u4e00", 4, 0, false},
      {"wide filling the row sets the pending wrap", 4, none, "ab\u4e00", "ab\u4e00", 3, 0, true},
      {"insert mode shifts by two for a wide char", 6, insert_on, "abcdef\x1b[2G\u4e00", "a\u4e00bcd", 3, 0,
       false},
      {"over a right half blanks both halves", 6, none, "\u4e00\x1b[Dx", " x", 2, 0, false},
      {"over a left half blanks the right half", 6, none, "\u4e00\x1b[Gx", "x", 1, 0, false},
      {"wide over the left half of a pair", 6, none, "a\u4e00\x1b[G\u4e8c", "\u4e8c", 2, 0, false},
      {"DEL and C1 are dropped", 10, none, "a\x7f\xc2\x85" "b", "ab", 2, 0, false},
      {"G0 graphics", 10, none, "\x1b(0qx\x1b(Bq", "\u2500\u2502q", 3, 0, false},
      {"G1 graphics needs SO", 10, none, "\x1b)0q\x0eq\x0fq", "q\u2500q", 3, 0, false},
      {"right margin wraps to the left margin", 10, margins_2_to_4, "\x1b[1;3Habcd", "  abc|  d", 3, 1, false},
      {"wide char does not fit before the right margin", 10, margins_2_to_4, "\x1b[1;4Hx\u4e00",
       "   x|  \u4e00", 4, 1, false},
      {"outside the margins prints to the edge", 10, margins_2_to_4, "\x1b[1;7Habcd", "      abcd", 9, 0, true},
  };
  // Each case runs on its own fresh 3-row screen of the given width, with the invariant check run
  // after every case.
  for (const PrintCase& c : cases) {
    Screen s(c.cols, 3);
    c.setup(s);
    s.feed(c.in);
    EXPECT_EQ(screen_text(s), c.text) << c.name;
    EXPECT_EQ(s.cursor.cursor_col, c.col) << c.name;
    EXPECT_EQ(s.cursor.cursor_row, c.row) << c.name;
    EXPECT_EQ(s.cursor.pending_wrap, c.pending) << c.name;
    EXPECT_TRUE(invariants_hold(s)) << c.name;
  }
}

TEST(Print, CellsOfWrapsPadsAndWideCharacters) {
  Screen s(5, 3);
  // Column 3 of 5: a and b fill the row, and c wraps, marking the last cell of row 0 as
  // soft-wrapped.
  s.feed("\x1b[1;4Habc");  // wraps from the last column: a soft wrap
  EXPECT_EQ(s.cell(0, 4).layout_flags(), CellFlag::Wrapped);
  // A wide character at the last column needs two cells. That column gets a blank pad flagged
  // WidePad and Wrapped, and the character lands at row 2, columns 0 and 1, with kWideTail in its
  // right half.
  s.feed("\x1b[2;5H\u4e00");  // does not fit: pad and wrap
  EXPECT_EQ(s.cell(1, 4).ch(), 0x20u);
  EXPECT_EQ(s.cell(1, 4).layout_flags(), CellFlag::WidePad | CellFlag::Wrapped);
  EXPECT_EQ(s.cell(2, 0).ch(), 0x4e00u);
  EXPECT_EQ(s.cell(2, 1).ch(), kWideTail);
  // last_char holds the code point that a later CSI b repeats.
  EXPECT_EQ(s.cursor.last_char, 0x4e00u);
  EXPECT_EQ(s.cursor.last_print, (LastPrint{2, 0, 2, 2, false}));
}

TEST(Print, ClustersShareEntriesAndStopAtSixteen) {
  Screen s(10, 2);
  s.feed("e\u0301e\u0301");
  // Two identical e + acute clusters share one table entry.
  EXPECT_EQ(s.cell(0, 0).cluster(), s.cell(0, 1).cluster());
  EXPECT_EQ(s.tables.clusters.entries.size(), 1u);

  std::string marks = "a";
  // Seventeen marks after a: the entry keeps the base and 16 marks. The extra mark takes no cell,
  // so b lands in column 3.
  for (int i = 0; i < 17; ++i) marks += "\u0301";
  s.feed(marks + "b");
  const Cell& a = s.cell(0, 2);
  ASSERT_NE(a.cluster(), 0u);
  EXPECT_EQ(s.tables.clusters.entries[a.cluster() - 1].size(), 1 + kClusterMaxCodePoints) << "the base and 16 more";
  EXPECT_EQ(s.cell(0, 3).ch(), static_cast<std::uint32_t>('b'));
}

TEST(Print, ClusterCompactionRenumbersLiveCellsInOrderOfUse) {
  Screen s(4, 1);
  // Fill the table up to its compaction threshold with entries few cells keep.
  ClusterTable& t = s.tables.clusters;
  // Ids start at 1, so id n names entries[n - 1]. This fills exactly kClusterCompactionFloor
  // entries.
  for (std::uint32_t i = 0; i < kClusterCompactionFloor; ++i) t.entries.push_back({'a', 0x10000 + i});
  t.index = build_cluster_index(t.entries);
  const auto with_cluster = [](std::uint32_t id) {
    Cell c;
    c.set_cluster(id);
    return c;
  };
  // Column 1 names entry {a, 0x10008} and column 2 names {a, 0x10002}; column 3 names no entry.
  s.write_row(0)[1] = with_cluster(9);
  s.write_row(0)[2] = with_cluster(3);
  s.write_row(0)[3] = with_cluster(99999);  // beyond the table
  // Traced: the two live entries become 1 and 2 in the order their cells are met, the stray id
  // becomes 0, and the new e + acute entry is appended as 3 at column 0. The index is rebuilt to
  // match.
  s.feed("e\u0301");  // the mark needs a new entry: the table is compacted first
  EXPECT_EQ(t.entries.size(), 3u);
  EXPECT_EQ(t.live_after_compaction, 2u);
  EXPECT_EQ(s.cell(0, 1).cluster(), 1u);
  EXPECT_EQ(s.cell(0, 2).cluster(), 2u);
  EXPECT_EQ(s.cell(0, 3).cluster(), 0u);
  EXPECT_EQ(s.cell(0, 3).ch(), kClusterChar) << "a cluster that is dropped leaves its placeholder";
  EXPECT_EQ(t.entries[0], (std::vector<std::uint32_t>{'a', 0x10000 + 8}));
  EXPECT_EQ(t.entries[1], (std::vector<std::uint32_t>{'a', 0x10000 + 2}));
  EXPECT_EQ(s.cell(0, 0).cluster(), 3u);
  EXPECT_EQ(t.entries[2], (std::vector<std::uint32_t>{'e', 0x301}));
  EXPECT_EQ(t.index.size(), 3u);
  EXPECT_TRUE(invariants_hold(s));
}

TEST(Print, ClearWidePairKeepsColoursAndSkipsNarrowLeftCells) {
  const Screen s(4, 1);
  const Style bold{1, 2, -1, 0, CellFlag::Bold, UnderlineStyle::None, 0};
  Row row(4, kBlankCell);
  row[0] = s.make_cell(0x4e00, bold);
  row[1] = s.make_cell(kWideTail, bold);
  // Clearing from the tail column blanks the left half too; each half becomes a space in the
  // pair's own style.
  clear_wide_pair(s, row, 1);
  EXPECT_EQ(row[0], s.make_cell(0x20, bold));
  EXPECT_EQ(row[1], s.make_cell(0x20, bold));
  row[2] = Cell{'a'};
  row[3] = Cell{kWideTail};
  // The tail's left neighbour is narrow, so only the tail is cleared.
  clear_wide_pair(s, row, 3);
  EXPECT_EQ(row[2].ch(), static_cast<std::uint32_t>('a'));
  EXPECT_EQ(row[3].ch(), 0x20u);
}

TEST(Print, UnwrapLastHistoryRow) {
  struct Case {
    std::uint32_t ch;
    Style style;
    CellFlags layout;
    bool becomes_blank;  // else it keeps everything but Wrapped
  };
  const Case cases[] = {
      {'x', Style{4, 5, -1, 0, CellFlag::Bold, UnderlineStyle::None, 0}, CellFlag::Wrapped, false},
      // The pad of a wrapped wide character becomes a plain blank.
      {0x20, Style{4, 5, -1, 0, 0, UnderlineStyle::None, 0}, CellFlag::WidePad | CellFlag::Wrapped, true},
  };
  // The last cell is built from the code point, style and layout flags, so the expected cell can
  // be built the same way without them.
  for (const Case& c : cases) {
    Screen s(3, 2);
    Cell last = s.make_cell(c.ch, c.style);
    last.set(c.layout);
    s.content.history.push_back(Row{kBlankCell, last});
    s.unwrap_last_history_row();
    // A plain cell keeps its code point and style and loses only Wrapped. A WidePad pad becomes
    // kBlankCell, which drops its colours.
    EXPECT_EQ(s.content.history.back()[1], c.becomes_blank ? kBlankCell : s.make_cell(c.ch, c.style));
  }
  Screen s(3, 2);
  s.content.history.push_back(Row{});
  s.unwrap_last_history_row();  // an empty row is left alone
  EXPECT_TRUE(s.content.history.back().empty());
}

TEST(Print, RepeatPrintsTheLastCharacter) {
  struct Case {
    std::string in, text;
  };
  const Case cases[] = {
      {"\x1b[bx", " x"},  // nothing printed yet: a blank
      {"x\x1b[3b", "xxxx"},
      {"\u4e00\x1b[2b", "\u4e00\u4e00\u4e00"},
      {"y\x1b[65535b", "yyyyyyyy|y"},  // at most one screen width
  };
  // Each input runs on a fresh 8 x 3 screen. In the 65535 case the count is cut to 8, so nine y
  // are printed and the last wraps to row 1.
  for (const Case& c : cases) {
    Screen s(8, 3);
    s.feed(c.in);
    EXPECT_EQ(screen_text(s), c.text) << escape_bytes(c.in);
  }
}

}  // namespace
}  // namespace quenlar
