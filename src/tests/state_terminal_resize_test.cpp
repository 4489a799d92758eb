// Terminal::resize: when it changes the Screen, the main screen and history
// rewrapped, the alternate screen cut, the cursors kept inside, the newest
// history row unwrapped, the history limit, the size clamp and the store reset.

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "src/state/terminal.hpp"

namespace quenlar {
namespace {

// Makes a row of width blank cells with one text byte per cell, dropping text past the width; with
// wrapped, the last cell gets CellFlag::Wrapped.
Row text_row(const std::string& text, std::int32_t width, bool wrapped = false) {
  Row row = blank_row(width);
  for (std::size_t i = 0; i < text.size() && i < row.size(); ++i) row[i].set_ch(static_cast<unsigned char>(text[i]));
  if (wrapped) row.back().set(CellFlag::Wrapped);
  return row;
}

// Reads a row back: each character is cut to one byte, trailing spaces are trimmed, and '>' is
// added when the last cell is Wrapped, so a wrapped "ab" reads "ab>".
std::string text_of(const Row& row) {
  std::string out;
  for (const Cell& c : row) out += static_cast<char>(c.ch());
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!row.empty() && row.back().has(CellFlag::Wrapped)) out += '>';
  return out;
}

// Trailing empty rows are dropped, so expected lists stop at the last row with text: "x", "", "",
// "last", "", "" reads as its first four.
std::vector<std::string> texts(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(text_of(r));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::vector<std::string> texts(const History& rows) {
  return texts(std::vector<Row>(rows.begin(), rows.end()));
}

Terminal make_terminal(std::uint16_t cols, std::uint16_t rows) {
  return Terminal::create(cols, rows, QueryColors{});
}

void set_row(Terminal& t, std::int32_t r, const std::string& text, bool wrapped = false) {
  t.screen.write_row(r) = text_row(text, t.screen.cols(), wrapped);
}

// Appends a row as if it scrolled out and counts it in history_lines, the count that feed passes
// on to the store.
void scroll_in(Terminal& t, Row row) {
  t.screen.content.history.push_back(std::move(row));
  ++t.screen.content.history_lines;
}

// A zero in either dimension, or the current size, leaves grid, content, cursor and margins
// untouched, yet resize_count still rises and the store's ring is emptied.
TEST(TerminalResize, SizesThatChangeNothingStillCountAndResetTheStore) {
  struct Case {
    std::uint16_t cols, rows;
  };
  for (const Case c : {Case{0, 30}, Case{30, 0}, Case{0, 0}, Case{8, 4}}) {
    Terminal t = make_terminal(8, 4);
    set_row(t, 0, "abcdefgh", true);
    set_row(t, 1, "ij");
    t.screen.cursor.cursor_col = 7;
    t.screen.cursor.pending_wrap = true;
    scroll_in(t, text_row("old", 8));
    t.feed("");
    ASSERT_EQ(t.store->lock()->ring().size(), 1u);
    const std::vector<Row> grid = t.screen.grid();
    const Content content = t.screen.content;
    const CursorState cursor = t.screen.cursor;
    const Margins margins = t.screen.margins;

    t.resize(c.cols, c.rows);
    EXPECT_EQ(t.screen.cols(), 8);
    EXPECT_EQ(t.screen.rows(), 4);
    EXPECT_EQ(t.screen.grid(), grid);
    EXPECT_EQ(t.screen.content, content);
    EXPECT_EQ(t.screen.cursor, cursor);
    EXPECT_EQ(t.screen.margins, margins);
    EXPECT_EQ(t.resize_count, 1u);
    EXPECT_TRUE(t.store->lock()->ring().empty()) << c.cols << "x" << c.rows;
  }
}

// Widening to 10 joins each wrapped row with its continuation: 8 + 2 cells of "h" fill one
// unwrapped history row, and the "a" rows fill one grid row. So "b" and the cursor move up from
// row 2 to row 1.
TEST(TerminalResize, WiderMainScreenRewrapsGridAndHistory) {
  Terminal t = make_terminal(8, 4);
  scroll_in(t, text_row("hhhhhhhh", 8, true));
  scroll_in(t, text_row("hh", 8));
  set_row(t, 0, "aaaaaaaa", true);
  set_row(t, 1, "aa");
  set_row(t, 2, "b");
  t.screen.cursor.cursor_row = 2;
  t.screen.cursor.cursor_col = 1;
  t.resize(10, 4);
  EXPECT_EQ(texts(t.screen.content.history), (std::vector<std::string>{"hhhhhhhhhh"}));
  EXPECT_EQ(texts(t.screen.grid()), (std::vector<std::string>{"aaaaaaaaaa", "b"}));
  EXPECT_EQ(t.screen.cursor.cursor_row, 1);
  EXPECT_EQ(t.screen.cursor.cursor_col, 1);
  // This is still 2 though one history row remains, because rewrapping scrolls no new lines.
  EXPECT_EQ(t.screen.content.history_lines, 2u);
  for (const Row& r : t.screen.grid()) EXPECT_EQ(r.size(), 10u);
  // The right margin is cols - 1 = 9, and there is one tab-stop entry per column.
  EXPECT_EQ(t.screen.margins.right_margin, 9);
  EXPECT_EQ(t.screen.margins.tab_stops.size(), 10u);
}

// New rows go below the grid, and history rows are not pulled back even when the newest is wrapped
// into the grid. So the cursor stays on row 3 and scroll_bottom becomes 5.
TEST(TerminalResize, TallerScreenLeavesTheHistoryAlone) {
  Terminal t = make_terminal(8, 4);
  scroll_in(t, text_row("older", 8));
  scroll_in(t, text_row("newest..", 8, true));  // continues into the grid
  set_row(t, 0, "x");
  set_row(t, 3, "last");
  t.screen.cursor.cursor_row = 3;
  const History history = t.screen.content.history;
  t.resize(8, 6);
  EXPECT_EQ(t.screen.content.history, history);
  EXPECT_EQ(texts(t.screen.grid()), (std::vector<std::string>{"x", "", "", "last"}));
  EXPECT_EQ(t.screen.grid().size(), 6u);
  EXPECT_EQ(t.screen.cursor.cursor_row, 3);
  EXPECT_EQ(t.screen.margins.scroll_bottom, 5);
}

// A pending wrap at column 7 puts the cursor at position 8 of "abcdefgh". At 4 columns the line
// ends exactly at the edge, so the cursor stays on row 1, column 3, still pending. At 10 columns
// position 8 is a real cell, so the cursor lands there and pending_wrap clears.
TEST(TerminalResize, PendingWrapCountsAsOneMoreColumn) {
  struct Case {
    std::uint16_t cols, rows;
    std::int32_t col, row;
    bool pending;
    std::vector<std::string> grid;
  };
  const Case cases[] = {
      {8, 6, 7, 0, true, {"abcdefgh"}},       // the height alone changes
      {4, 4, 3, 1, true, {"abcd>", "efgh"}},  // the line ends exactly at the new width
      {10, 4, 8, 0, false, {"abcdefgh"}},     // room after the text
  };
  for (const Case& c : cases) {
    Terminal t = make_terminal(8, 4);
    set_row(t, 0, "abcdefgh");
    t.screen.cursor.cursor_col = 7;
    t.screen.cursor.pending_wrap = true;
    t.resize(c.cols, c.rows);
    EXPECT_EQ(texts(t.screen.grid()), c.grid) << c.cols << "x" << c.rows;
    EXPECT_EQ(t.screen.cursor.cursor_col, c.col) << c.cols << "x" << c.rows;
    EXPECT_EQ(t.screen.cursor.cursor_row, c.row) << c.cols << "x" << c.rows;
    EXPECT_EQ(t.screen.cursor.pending_wrap, c.pending) << c.cols << "x" << c.rows;
  }
}

// Saved cursors are clamped to cols - 1 and rows - 1: columns 90 and 95 become 79, and row 29
// becomes 23.
TEST(TerminalResize, SavedCursorsAreClampedOnTheMainScreen) {
  Terminal t = make_terminal(100, 30);
  t.screen.cursor.saved_cursors[0].col = 90;
  t.screen.cursor.saved_cursors[0].row = 29;
  t.screen.cursor.saved_cursors[1].col = 95;
  t.resize(80, 24);
  EXPECT_EQ(t.screen.cursor.saved_cursors[0].col, 79);
  EXPECT_EQ(t.screen.cursor.saved_cursors[0].row, 23);
  EXPECT_EQ(t.screen.cursor.saved_cursors[1].col, 79);
}

// The alternate grid is cut to 6 columns, not rewrapped. "alternat" loses its tail and its Wrapped
// mark, and the cursor is clamped from 7 to 5 with pending_wrap cleared. saved_grid is rewrapped
// instead: 8 + 4 cells split 6 and 6, and only the first row is marked.
TEST(TerminalResize, AlternateScreenIsCutAndTheMainScreenBehindItRewrapped) {
  Terminal t = make_terminal(8, 4);
  Screen& s = t.screen;
  s.modes.alt_screen = true;
  set_row(t, 0, "alternat", true);
  set_row(t, 1, "e screen");
  set_row(t, 3, "bottom");
  s.content.saved_grid = {text_row("mainmain", 8, true), text_row("main", 8), blank_row(8), blank_row(8)};
  // Slot 0 follows the saved grid's rewrap: offset 8 + 2 = 10 in its line gives row 10 / 6 = 1 and
  // column 10 % 6 = 4. Slot 1 is only clamped.
  s.cursor.saved_cursors[0] = SavedCursor{};
  s.cursor.saved_cursors[0].col = 2;
  s.cursor.saved_cursors[0].row = 1;  // on the second "a" of the second row
  s.cursor.saved_cursors[1].col = 7;
  s.cursor.cursor_col = 7;
  s.cursor.cursor_row = 3;
  s.cursor.pending_wrap = true;

  t.resize(6, 5);
  EXPECT_EQ(texts(s.grid()), (std::vector<std::string>{"altern", "e scre", "", "bottom"}));
  EXPECT_EQ(s.grid().size(), 5u);
  for (const Row& r : s.grid()) EXPECT_EQ(r.size(), 6u);
  EXPECT_EQ(s.cursor.cursor_col, 5);
  EXPECT_EQ(s.cursor.cursor_row, 3);
  EXPECT_FALSE(s.cursor.pending_wrap);
  EXPECT_EQ(texts(s.content.saved_grid), (std::vector<std::string>{"mainma>", "inmain"}));
  EXPECT_EQ(s.content.saved_grid.size(), 5u);
  EXPECT_EQ(s.cursor.saved_cursors[0].col, 4);
  EXPECT_EQ(s.cursor.saved_cursors[0].row, 1);
  EXPECT_EQ(s.cursor.saved_cursors[1].col, 5);
}

// Without a saved grid, slot 0 is only clamped: column 7 becomes 4 and row 3 becomes 1.
TEST(TerminalResize, AlternateScreenWithoutSavedGridClampsSlotZero) {
  Terminal t = make_terminal(8, 4);
  t.screen.modes.alt_screen = true;
  t.screen.cursor.saved_cursors[0].col = 7;
  t.screen.cursor.saved_cursors[0].row = 3;
  t.resize(5, 2);
  EXPECT_EQ(t.screen.cursor.saved_cursors[0].col, 4);
  EXPECT_EQ(t.screen.cursor.saved_cursors[0].row, 1);
}

// Resizing clears the Wrapped mark on the last cell of the newest history row. A styled 'z' keeps
// its character and style, and a WidePad blank becomes exactly kBlankCell.
TEST(TerminalResize, NewestHistoryRowNoLongerContinuesAfterAWidthChange) {
  struct Case {
    CellFlags last_flags;
    Cell want_last;
  };
  Cell unwrapped = kBlankCell;
  unwrapped.set_ch('z');
  for (const Case& c : {Case{CellFlag::Wrapped, unwrapped}, Case{CellFlag::WidePad | CellFlag::Wrapped, kBlankCell}}) {
    Terminal t = make_terminal(8, 4);
    Row newest = text_row("abcdefgz", 8);
    Style fg5;
    fg5.fg = 5;
    newest.back().set(c.last_flags);
    if (c.last_flags & CellFlag::WidePad) {
      newest.back().set_ch(0x20);
    } else {
      newest.back().set_style(t.screen.styles().intern(fg5));
    }
    scroll_in(t, std::move(newest));
    t.resize(4, 4);
    const Cell& last = t.screen.content.history.back().back();
    Cell want = c.want_last;
    // The wanted cell carries the same interned style, so the comparison covers the style too.
    if (!(c.last_flags & CellFlag::WidePad)) want.set_style(t.screen.styles().intern(fg5));
    EXPECT_EQ(last, want) << c.last_flags;
  }
}

TEST(TerminalResize, RewrappedHistoryIsCutToTheLimit) {
  Terminal t = make_terminal(10, 4);
  ASSERT_EQ(t.screen.content.history_limit, 1000u);
  for (int i = 0; i < 600; ++i) scroll_in(t, text_row(std::to_string(i) + std::string(9, 'x'), 10));
  t.resize(5, 4);
  const History& h = t.screen.content.history;
  ASSERT_EQ(h.size(), 1000u);
  EXPECT_EQ(text_of(h.row(0)), "100xx>");  // the 200 oldest rows (lines 0-99) were dropped
  EXPECT_EQ(text_of(h.back()), "xxxxx");
}

// Columns clamp to 1024 and rows to 512, each on its own.
TEST(TerminalResize, ClientSizeIsClamped) {
  struct Case {
    std::uint16_t cols, rows;
    std::int32_t want_cols, want_rows;
  };
  for (const Case c : {Case{65535, 65535, 1024, 512}, Case{2000, 10, 1024, 10}, Case{10, 600, 10, 512},
                       Case{1024, 512, 1024, 512}}) {
    Terminal t = make_terminal(80, 24);
    t.resize(c.cols, c.rows);
    EXPECT_EQ(t.screen.cols(), c.want_cols);
    EXPECT_EQ(t.screen.rows(), c.want_rows);
    EXPECT_EQ(t.screen.grid().size(), static_cast<std::size_t>(c.want_rows));
    EXPECT_EQ(t.screen.grid().front().size(), static_cast<std::size_t>(c.want_cols));
  }
}

// Resize empties the store and sets its row width to 6 but keeps its line count of 3. So the next
// scrolled row is numbered 3 and stored 6 cells wide.
TEST(TerminalResize, StoreRestartsFromTheNewSize) {
  Terminal t = make_terminal(8, 4);
  for (int i = 0; i < 3; ++i) scroll_in(t, text_row("r" + std::to_string(i), 8));
  t.feed("");
  t.resize(6, 4);
  {
    auto g = t.store->lock();
    EXPECT_TRUE(g->ring().empty());
    EXPECT_EQ(g->row_width(), 6);
    EXPECT_EQ(g->line_count(), 3u);
  }
  scroll_in(t, text_row("next", 6));
  t.feed("");
  auto g = t.store->lock();
  const HistoryWindow w = g->window(0, 4);
  EXPECT_EQ(w.first, 3u);
  ASSERT_EQ(w.rows.size(), 1u);
  EXPECT_EQ(w.rows[0].size(), 6u);
}

}  // namespace
}  // namespace quenlar

namespace quenlar {
namespace {

// Random shell output with random resizes in between: every Screen invariant
// holds after every step, and the saved main screen and cursors stay inside.
TEST(TerminalResize, RandomOutputAndSizesKeepTheScreenWhole) {
  // The tokens are text, multibyte UTF-8, controls and escape sequences that switch screens, save
  // cursors, erase, insert and delete lines, set margins and move the cursor.
  const char* const tokens[] = {
      "word ", "\xE4\xB8\xAD\xE6\x96\x87", "e\xCC\x81", "\r\n", "\n", "\t", "\x1b[5;7H", "\x1b[1;31m", "\x1b[0m",
      "\x1b[?1049h", "\x1b[?1049l", "\x1b[2J", "\x1b[3J", "\x1b" "7", "\x1b" "8", "\x1b[K", "\x1b[2L", "\x1b[3M",
      "\x1b]8;;https://example/\x1b\\link\x1b]8;;\x1b\\", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
      "\x1b[?7l", "\x1b[?7h",
      "\x1b[2;4r", "\x1b[r", "\xF0\x9F\x98\x80", "\x1b[40G",
  };
  // A fixed seed makes every run take the same steps.
  std::mt19937 rng(3);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(tokens) - 1);
  // Sizes go up to 30 columns and 15 rows with zero included, so the sizes resize ignores come up
  // too.
  std::uniform_int_distribution<int> size(0, 30);
  for (int round = 0; round < 30; ++round) {
    Terminal t = Terminal::create(20, 8, QueryColors{});
    t.set_scrollback({50, 30, true});
    for (int step = 0; step < 120; ++step) {
      // Every fourth step resizes, and the others feed six tokens.
      if (step % 4 == 3) {
        t.resize(static_cast<std::uint16_t>(size(rng)), static_cast<std::uint16_t>(size(rng) / 2));
      } else {
        std::string chunk;
        for (int i = 0; i < 6; ++i) chunk += tokens[pick(rng)];
        t.feed(chunk);
      }
      const Screen& s = t.screen;
      ASSERT_EQ(s.verify_invariants(), "")
          << "round " << round << " step " << step << " at " << s.cols() << "x" << s.rows();
      ASSERT_LE(s.content.history.size(), s.content.history_limit);
      for (const SavedCursor& saved : s.cursor.saved_cursors) {
        ASSERT_TRUE(saved.col >= 0 && saved.col < s.cols() && saved.row >= 0 && saved.row < s.rows())
            << "round " << round << " step " << step;
      }
      // A saved main grid must match the current rows and columns.
      if (s.modes.alt_screen && !s.content.saved_grid.empty()) {
        ASSERT_EQ(s.content.saved_grid.size(), static_cast<std::size_t>(s.rows()));
        for (const Row& r : s.content.saved_grid) ASSERT_EQ(r.size(), static_cast<std::size_t>(s.cols()));
      }
      // Every store row must be as wide as the store's row width, which resize resets.
      auto g = t.store->lock();
      for (const Row& r : g->ring()) ASSERT_EQ(r.size(), static_cast<std::size_t>(g->row_width()));
    }
  }
}

}  // namespace

TEST(TerminalResize, CuttingTheAlternateScreenThroughAWidePairBlanksIt) {
  Terminal t = make_terminal(10, 4);
  t.feed("\x1b[?1049h\x1b[1;7H\xE4\xB8\xAD");  // a wide character in columns 6 and 7
  // At 7 columns, column 7 is gone, so the left half at column 6 has no tail and is blanked.
  t.resize(7, 4);
  EXPECT_EQ(t.screen.cell(0, 6), kBlankCell) << "the left half must not stay without its right half";
  t.resize(10, 4);
  // CUP column 5 is index 4, so a cut to 6 columns keeps both columns 4 and 5.
  t.feed("\x1b[1;5H\xE4\xB8\xAD");  // columns 4 and 5: a cut at 6 keeps it whole
  t.resize(6, 4);
  EXPECT_EQ(t.screen.cell(0, 4).ch(), 0x4E2Du);
  EXPECT_TRUE(t.screen.cell(0, 5).is_wide_tail());
}

}  // namespace quenlar
