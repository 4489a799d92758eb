// C0 controls, index and reverse index, DECSC/DECRC, DECALN, tab stops, and
// the cursor movements of control sequences.

#include <gtest/gtest.h>

#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::invariants_hold;
using testing::none;
using testing::screen_text;

// Setup helper that turns on left/right margin mode, so that a CSI s with two parameters sets the
// side margins (DECSLRM) instead of saving the cursor.
void lr_mode(Screen& s) { s.modes.lr_margin_mode = true; }
// Both modes together: with origin mode on, CR goes to the left margin even from a column left of
// it, where plain margin mode goes to column 0.
void lr_origin(Screen& s) {
  s.modes.lr_margin_mode = true;
  s.modes.origin_mode = true;
}
// With origin mode on, CUP rows count from the top margin and DECSTBM homes to the region's top
// row.
void origin(Screen& s) { s.modes.origin_mode = true; }

// One table row. `setup` runs after kNumbered and before `in`. `col` and `row` are the expected
// 0-based cursor, and `pending` is the expected pending_wrap.
struct MoveCase {
  const char* name;
  void (*setup)(Screen&);
  std::string in;
  int col, row;
  bool pending;
  // Rows are joined by '|' and trailing blanks are dropped. For example, "0|2|3||4|5" shows the
  // numbered rows after region 2-4 scrolled up once: row "1" is gone and row 3 is blank.
  const char* text = nullptr;  // the grid, when it matters
};

// A 30 x 6 screen with the rows numbered, so scrolling shows.
constexpr const char* kNumbered = "0\r\n1\r\n2\r\n3\r\n4\r\n5\x1b[H";

TEST(Controls, MovesAndScrolls) {
  // Worked case: "\x1b[2;4r" makes rows 1..3 the region, and "\x1b[4;1H" puts the cursor on row 3.
  // LF there scrolls only rows 1..3 and keeps the cursor on row 3.
  const MoveCase cases[] = {
      {"LF below a region that ends higher neither moves nor scrolls", none, "\x1b[2;4r\x1b[6;1H\n", 0, 5, false,
       "0|1|2|3|4|5"},
      {"LF at the bottom margin scrolls the region", none, "\x1b[2;4r\x1b[4;1H\n", 0, 3, false, "0|2|3||4|5"},
      {"LF at the bottom margin outside the side margins does nothing", lr_mode,
       "\x1b[11;21s\x1b[6;6H\n", 5, 5, false, "0|1|2|3|4|5"},
      {"LF, VT and FF are all index", none, "\n\x0b\x0c", 0, 3, false},
      {"RI at the top margin scrolls down", none, "\x1bM", 0, 0, false, "|0|1|2|3|4"},
      {"RI in the middle moves up", none, "\x1b[3;5H\x1bM", 4, 1, false},
      {"BS at column 0 stays and clears the wrap", none, "\x1b[6;1H\x1b[30Gx\r\x08", 0, 5, false},
      {"BS clears a pending wrap", none, "\x1b[30Gx\x08", 28, 0, false},
      {"HT to the next stop", none, "\tx\t", 16, 0, false},
      {"HT with no stop to the right goes to the last column", none, "\x1b[26G\t", 29, 0, false},
      {"HT at the last column stays", none, "\x1b[30G\t", 29, 0, false},
      {"HTS adds a stop, TBC removes it", none, "\x1b[4G\x1bH\r\t\x1b[g\r\t", 8, 0, false},
      {"TBC 3 clears every stop", none, "\x1b[3g\t", 29, 0, false},
      {"CR to the left margin from inside", lr_mode, "\x1b[11;21s\x1b[1;16H\r", 10, 0, false},
      {"CR to column 0 from left of the margins", lr_mode, "\x1b[11;21s\x1b[1;6H\r", 0, 0, false},
      {"CR in origin mode to the margin", lr_origin, "\x1b[11;21s\x1b[1;6H\r", 10, 0, false},
      {"NEL is CR and LF", none, "\x1b[2;5H\x1b" "E", 0, 2, false},
      {"NEL to the left margin", lr_mode, "\x1b[11;21s\x1b[1;16H\x1b" "E", 10, 1, false},
      {"CUU stops at the top margin", none, "\x1b[4;6r\x1b[5;1H\x1b[99999A", 0, 3, false},
      {"CUU from above the region stops at row 0", none, "\x1b[4;6r\x1b[2;1H\x1b[99999A", 0, 0, false},
      {"CUU 0 moves one row", none, "\x1b[3;1H\x1b[0A", 0, 1, false},
      {"CUD stops at the bottom margin", none, "\x1b[2;4r\x1b[2;1H\x1b[9B", 0, 3, false},
      {"CUD below the region stops at the last row", none, "\x1b[2;3r\x1b[5;1H\x1b[9B", 0, 5, false},
      {"CUF ignores the right margin", lr_mode, "\x1b[11;21s\x1b[1;16H\x1b[99C", 29, 0, false},
      {"CUF in the last column clears the wrap", none, "\x1b[30Gx\x1b[C", 29, 0, false},
      {"CNL and CPL go to column 0", none, "\x1b[3;9H\x1b[E\x1b[5G\x1b[2F", 0, 1, false},
      {"CHA and HPA", none, "\x1b[5G\x1b[99`", 29, 0, false},
      {"HPR and VPR", none, "\x1b[2a\x1b[3e", 2, 3, false},
      {"CUP in origin mode is relative to the region", origin, "\x1b[3;5r\x1b[2;4H", 3, 3, false},
      {"CUP in origin mode stops at the bottom margin", origin, "\x1b[3;5r\x1b[50;1H", 0, 4, false},
      {"VPA", none, "\x1b[4G\x1b[3d", 3, 2, false},
      {"CHT keeps the pending wrap", none, "\x1b[30Gx\x1b[I", 29, 0, true},
      {"CHT with a huge count", none, "\x1b[65535I", 29, 0, false},
      {"CBT goes back a stop and clears the pending wrap", none, "\x1b[30Gx\x1b[Z", 24, 0, false},
      {"CBT stops at column 0", none, "\x1b[20G\x1b[65535Z", 0, 0, false},
      {"CBT between stops", none, "\x1b[12G\x1b[Z", 8, 0, false},
      {"DECSTBM homes the cursor", none, "\x1b[3;5H\x1b[2;4r", 0, 0, false},
      {"DECSTBM homes to the region in origin mode", origin, "\x1b[3;5r", 0, 2, false},
      {"DECSTBM with top not above bottom resets the region", none, "\x1b[3;3r\x1b[6;1H\n", 0, 5, false,
       "1|2|3|4|5"},
      {"DECSLRM homes even when refused", lr_mode, "\x1b[3;5H\x1b[10;5s", 0, 0, false},
      {"SCOSC and SCORC restore only the position", none, "\x1b[3;5H\x1b[s\x1b[H\x1b[u", 4, 2, false},
      {"DECSC and DECRC", none, "\x1b[3;5H\x1b" "7\x1b[H\x1b" "8", 4, 2, false},
      {"DECRC restores a pending wrap", none, "\x1b[30Gx\x1b" "7\r\x1b" "8", 29, 0, true},
  };
  // Each case gets a fresh screen, so tab stops, margins and modes from one case never reach the
  // next.
  for (const MoveCase& c : cases) {
    Screen s(30, 6);
    // The final "5" has no line feed after it, so six rows fill exactly without scrolling. CSI H
    // then homes the cursor with the default margins.
    s.feed(kNumbered);
    // Modes are set only after the numbering is written, so origin or margin mode cannot move the
    // digits.
    c.setup(s);
    s.feed(c.in);
    EXPECT_EQ(s.cursor.cursor_col, c.col) << c.name;
    EXPECT_EQ(s.cursor.cursor_row, c.row) << c.name;
    // Writing into the last column sets pending_wrap. The cases check which controls keep it (CHT,
    // DECRC) and which clear it (BS, CUF, CBT).
    EXPECT_EQ(s.cursor.pending_wrap, c.pending) << c.name;
    if (c.text != nullptr) {
      EXPECT_EQ(screen_text(s), c.text) << c.name;
    }
    // The support helper's consistency check runs after every case, including the ones that expect
    // no movement.
    EXPECT_TRUE(invariants_hold(s)) << c.name;
  }
}

TEST(Controls, BellQueuesAnEventAndChangesNothingElse) {
  Screen s(10, 3);
  // "ab" and then CHA 3 leave the cursor at column 2, so the screen is not in its blank state when
  // it is compared.
  s.feed("ab\x1b[3G");
  s.queues.events.clear();  // the shell-state report of the power-on reset
  // The whole Screen is copied after the reset's event is cleared, so the comparison covers every
  // other field.
  const Screen before = s;
  s.feed("\x07");
  ASSERT_EQ(s.queues.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<TerminalEvent::Bell>(s.queues.events[0].value));
  // The bell's own event is removed before the comparison, so only changes outside the event queue
  // count.
  s.queues.events.clear();
  EXPECT_TRUE(testing::same_screen(s, before));
}

// The position saved on the main screen is (row 1, col 2) and the one saved on the alternate
// screen is (row 4, col 5). Each restore must bring back only its own slot's position.
TEST(Controls, SaveAndRestoreUseTheSlotOfTheScreenInUse) {
  Screen s(20, 10);
  s.feed("\x1b[2;3H\x1b" "7");  // main screen slot
  s.modes.alt_screen = true;
  s.feed("\x1b[5;6H\x1b" "7\x1b[H\x1b" "8");
  EXPECT_EQ(s.cursor.cursor_row, 4);
  EXPECT_EQ(s.cursor.cursor_col, 5);
  s.modes.alt_screen = false;
  // Back on the main screen, DECRC reads the main slot. The alternate save did not overwrite it.
  s.feed("\x1b" "8");
  EXPECT_EQ(s.cursor.cursor_row, 1);
  EXPECT_EQ(s.cursor.cursor_col, 2);
}

TEST(Controls, SaveAndRestoreThePenAndOriginMode) {
  Screen s(20, 10);
  s.cursor.pen_fg = 1;
  s.cursor.pen_bg = 2;
  s.cursor.pen_ul_color = 3;
  s.cursor.pen_flags = CellFlag::Bold;
  s.cursor.pen_ul_style = UnderlineStyle::Double;
  s.cursor.pen_link = 0;
  s.feed("\x1b" "7");
  // Every pen field is cleared, so the restore must bring back each saved value and not just leave
  // the old ones in place.
  s.cursor.pen_fg = s.cursor.pen_bg = s.cursor.pen_ul_color = -1;
  s.cursor.pen_flags = 0;
  s.cursor.pen_ul_style = UnderlineStyle::None;
  s.feed("\x1b" "8");
  EXPECT_EQ(s.cursor.pen_fg, 1);
  EXPECT_EQ(s.cursor.pen_bg, 2);
  EXPECT_EQ(s.cursor.pen_ul_color, 3);
  EXPECT_EQ(s.cursor.pen_flags, CellFlag::Bold);
  EXPECT_EQ(s.cursor.pen_ul_style, UnderlineStyle::Double);

  // Saved in origin mode, restored after a region was set further down: the
  // row lands on the nearest margin row.
  Screen t(20, 10);
  // The position is saved with origin mode on, at CUP 2;3 (row 1, col 2). The region is still the
  // full screen here.
  t.modes.origin_mode = true;
  t.feed("\x1b[2;3H\x1b" "7");
  t.modes.origin_mode = false;
  // DECSTBM 5;8 makes rows 4..7 the region. DECRC then turns origin mode back on, and the saved
  // row 1 lies above the region, so it is clamped to row 4.
  t.feed("\x1b[5;8r\x1b" "8");
  EXPECT_TRUE(t.modes.origin_mode);
  EXPECT_EQ(t.cursor.cursor_row, 4);
  EXPECT_EQ(t.cursor.cursor_col, 2);
}

TEST(Controls, AlignmentPatternFillsAndResetsMarginsOnly) {
  Screen s(4, 3);
  s.modes.origin_mode = true;
  s.modes.lr_margin_mode = true;
  // This sets rows 1-2 and columns 1-2 as margins, so the test can check that DECALN resets them.
  s.feed("\x1b[2;3r\x1b[2;3s");
  s.cursor.pen_fg = 5;
  // A history row whose every cell carries Wrapped. DECALN is expected to clear the layout flags
  // of the last cell of the newest history row.
  Cell wrapped('h');
  wrapped.set(CellFlag::Wrapped);
  s.content.history.push_back(Row(4, wrapped));
  // A placement is added so the test can check that DECALN removes all image placements.
  s.images.placements.push_back(ImagePlacement{});
  s.feed("\x1b#8");
  EXPECT_EQ(screen_text(s), "EEEE|EEEE|EEEE");
  // The cells carry no pen: pen_fg 5 is not applied to the 'E' fill.
  EXPECT_EQ(s.cell(1, 1), (Cell{'E'}));
  EXPECT_EQ(s.margins.scroll_top, 0);
  EXPECT_EQ(s.margins.scroll_bottom, 2);
  EXPECT_EQ(s.margins.left_margin, 0);
  EXPECT_EQ(s.margins.right_margin, 3);
  EXPECT_TRUE(s.modes.origin_mode);
  EXPECT_EQ(s.cursor.pen_fg, 5);
  // With the margins reset, the home position is (0, 0) even though origin mode stays on.
  EXPECT_EQ(s.cursor.cursor_col, 0);
  EXPECT_EQ(s.cursor.cursor_row, 0);
  EXPECT_EQ(s.content.history.back().back().layout_flags(), 0);
  EXPECT_TRUE(s.images.placements.empty());
}

TEST(Controls, NextTabStop) {
  Screen s(30, 2);
  struct Case {
    int n, from, want;
  };
  // Default stops are every 8 columns. A count of 0 or below returns `from`, and a move past the
  // last stop stops at column 29. Worked example: Case{3, 20, 29} passes 24, finds no more stops
  // and ends at 29.
  for (const Case c : {Case{0, 5, 5}, Case{-1, 5, 5}, Case{1, 0, 8}, Case{2, 0, 16}, Case{1, 8, 16},
                       Case{3, 20, 29}, Case{65535, 0, 29}, Case{1, 29, 29}}) {
    EXPECT_EQ(s.next_tab_stop(c.n, c.from), c.want) << c.n << " from " << c.from;
  }
}

}  // namespace
}  // namespace quenlar
