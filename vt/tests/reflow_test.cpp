// Rewrapping rows, the grid with its cursor, and the history to a new size.
//
// Rows are written in a small notation: characters stand for their cells (a
// double-width character for its cell and the right half after it), "~" for
// the pad cell a wide character left in the last column, and a final ">" for
// the Wrapped flag on the row's last cell. Trailing blanks are not written.

#include "vt/src/screen/grid/reflow.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/src/utf8.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

// Parses one row of the notation into cells. The trailing ">" is stripped before parsing and only
// turned into the Wrapped flag after the row is padded, so the flag sits on the row's final cell.
// For example, "abc~>" at width 4 gives a, b, c and a pad cell, with Wrapped on the pad. Text
// longer than the width is kept whole, not cut.
Row parse_row(std::string_view text, std::size_t width) {
  Row row;
  bool wrapped = false;
  if (!text.empty() && text.back() == '>') {
    wrapped = true;
    text.remove_suffix(1);
  }
  while (!text.empty()) {
    const auto decoded = decode_utf8_scalar(text);
    // A byte that does not decode becomes U+FFFD and advances by one byte, so the loop always
    // makes progress on broken input.
    const std::uint32_t cp = decoded ? decoded->code_point : 0xFFFD;
    text.remove_prefix(decoded ? decoded->length : 1);
    Cell cell;
    // "~" yields a cell with only the WidePad flag set and no character assigned, matching the pad
    // a wide character leaves in the last column.
    if (cp == '~') {
      cell.set(CellFlag::WidePad);
      row.push_back(cell);
      continue;
    }
    cell.set_ch(cp);
    row.push_back(cell);
    // Any code point from 0x1100 up gets a right-half cell after it, so "中" takes two cells, as on
    // a real screen.
    if (cp >= 0x1100) {  // the tests' double-width characters are all CJK
      Cell tail;
      tail.set_ch(kWideTail);
      row.push_back(tail);
    }
  }
  // Pads short rows with blank cells up to the width. Because of the std::max it never truncates.
  row.resize(std::max(width, row.size()), kBlankCell);
  // Set after the resize so that Wrapped marks the last cell of the full-width row, not the last
  // written character.
  if (wrapped) row.back().set(CellFlag::Wrapped);
  return row;
}

std::vector<Row> parse_rows(const std::vector<std::string>& rows, std::size_t width) {
  std::vector<Row> out;
  for (const std::string& r : rows) out.push_back(parse_row(r, width));
  return out;
}

// Encodes in one, two or three bytes by range. For example, U+00E9 gives 0xC3 0xA9, and U+4E2D
// gives 0xE4 0xB8 0xAD.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The notation of a row; flags out of place show as "!".
std::string show_row(const Row& row) {
  // Inverse of parse_row. Right halves print nothing because their left half already stands for
  // the pair. A Wrapped flag on any cell but the last prints "!" before that cell. A pad cell
  // prints "~" only when it is last and holds a space, so a misplaced pad shows as "!".
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const Cell& c = row[i];
    const bool last = i + 1 == row.size();
    if (c.has(CellFlag::Wrapped) && !last) out += '!';
    if (c.has(CellFlag::WidePad)) {
      out += last && c.ch() == 0x20 ? "~" : "!";
    } else if (!c.is_wide_tail()) {
      append_utf8(out, c.ch());
    }
  }
  // Trailing blanks are trimmed only on unwrapped rows. A wrapped row keeps them before the ">",
  // so "ab  >" shows that the blanks belong to the line.
  const bool wrapped = !row.empty() && row.back().has(CellFlag::Wrapped);
  if (!wrapped) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
  } else {
    out += '>';
  }
  return out;
}

std::vector<std::string> show_rows(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(show_row(r));
  return out;
}

// Copies the history's rows into a vector through its iterators so that the vector overload can
// format them.
std::vector<std::string> show_rows(const History& rows) {
  return show_rows(std::vector<Row>(rows.begin(), rows.end()));
}

// One case for reflow_grid: an input grid at one width, the new size, the cursor before, and the
// history, grid and cursor expected after.
struct GridCase {
  const char* what;
  std::vector<std::string> grid;
  // Width the input rows are padded to by parse_row. It can differ from the text's length, as in
  // the case whose width of 10 leaves "abcdefgh" unwrapped.
  int cols;  // of the input grid
  int new_cols, new_rows;
  int cursor_col, cursor_row;
  std::vector<std::string> want_history;
  // The loop pads this list with empty strings up to new_rows, since a blank unwrapped row shows
  // as "".
  std::vector<std::string> want_grid;  // trailing blank rows not written
  // Compared as column, row and pending-wrap flag.
  GridCursor want_cursor;
};

TEST(Reflow, GridCases) {
  // Worked case: "abcdefgh>" plus "ij" is the single line abcdefghij. The cursor at column 4 of
  // row 0 is on "e", which is index 4 of that line. At width 3 the line splits into abc, def, ghi
  // and j, so "e" lands at column 1 of row 1. A cursor column equal to the old width (8 of 8)
  // stands past the last cell, and the expectations give it back either as a pending wrap on the
  // last cell or as a plain column after the text.
  const std::vector<GridCase> cases = {
      {"a wrapped line joins at a wider width",
       {"abcdefgh>", "ij"}, 8, 12, 3, 0, 2,
       {}, {"abcdefghij"}, {8, 0, false}},
      {"a line splits at a narrower width without an empty row after it",
       {"abcdefgh>", "ij"}, 8, 5, 3, 0, 2,
       {}, {"abcde>", "fghij"}, {3, 1, false}},
      {"a full row without a wrap keeps its empty row below",
       {"abcdefgh", "", "x"}, 10, 8, 3, 0, 2,
       {}, {"abcdefgh", "", "x"}, {0, 2, false}},
      {"a wide character never starts in the last column",
       {"abc中de"}, 8, 4, 3, 0, 1,
       {}, {"abc~>", "中de"}, {0, 0, false}},
      {"the cursor follows its character to a wider width",
       {"abcdefgh>", "ij"}, 8, 5, 3, 4, 0,
       {}, {"abcde>", "fghij"}, {4, 0, false}},
      {"the cursor follows its character to a narrower width",
       {"abcdefgh>", "ij"}, 8, 3, 5, 4, 0,
       {}, {"abc>", "def>", "ghi>", "j"}, {1, 1, false}},
      {"the cursor on a second wrapped row moves back with its character",
       {"abcdefgh>", "ij"}, 8, 12, 3, 1, 1,
       {}, {"abcdefghij"}, {9, 0, false}},
      {"the cursor on an empty row keeps its column",
       {"abc", ""}, 10, 8, 3, 6, 1,
       {}, {"abc", ""}, {6, 1, false}},
      {"the cursor after a wide pair on the pad follows it to the next row",
       {"abc~>", "中"}, 4, 4, 3, 3, 0,
       {}, {"abc~>", "中"}, {0, 1, false}},
      {"at width 1 a wide character keeps its left half after a pad row",
       {"a中b"}, 4, 1, 5, 0, 0,
       {}, {"a>", "~>", "中>", "b"}, {0, 0, false}},
      {"rows that no longer fit move into the history",
       {"a", "b", "c", "d"}, 4, 4, 2, 0, 3,
       {"a", "b"}, {"c", "d"}, {0, 1, false}},
      {"blank rows below the cursor are dropped, not pushed into the history",
       {"a", "b", "", ""}, 4, 4, 2, 0, 1,
       {}, {"a", "b"}, {0, 1, false}},
      {"a wrapped text pushes its top rows into the history",
       {"abcdef", "x"}, 6, 3, 2, 0, 1,
       {"abc>"}, {"def", "x"}, {0, 1, false}},
      {"a taller screen gets blank rows below and the cursor keeps its row",
       {"a", "b", "c"}, 4, 4, 5, 0, 2,
       {}, {"a", "b", "c"}, {0, 2, false}},
      {"the pending-wrap cursor on a full last row stays on its last cell",
       {"x", "abcdefgh"}, 8, 8, 2, 8, 1,
       {}, {"x", "abcdefgh"}, {7, 1, true}},
      {"the pending-wrap cursor on a full row above blank rows keeps its row",
       {"abcdefgh", "", ""}, 8, 8, 4, 8, 0,
       {}, {"abcdefgh"}, {7, 0, true}},
      {"the pending-wrap cursor after a line split exactly at the new width",
       {"abcdefgh", ""}, 8, 4, 4, 8, 0,
       {}, {"abcd>", "efgh"}, {3, 1, true}},
      {"the pending-wrap cursor at a wider width stands after the text",
       {"abcdefgh", ""}, 8, 10, 4, 8, 0,
       {}, {"abcdefgh"}, {8, 0, false}},
      {"a cursor after the text past the bottom lands on the last cell pending",
       {"abcdefgh>", "ijklmnop"}, 8, 4, 2, 8, 1,
       {"abcd>", "efgh>"}, {"ijkl>", "mnop"}, {3, 1, true}},
  };
  for (const GridCase& c : cases) {
    History history;
    std::vector<Row> grid = parse_rows(c.grid, static_cast<std::size_t>(c.cols));
    // reflow_grid rewrites the grid and history in place and returns the new cursor. The asserts
    // below check that every row has exactly the new width and that the grid has exactly the new
    // row count.
    const GridCursor got = reflow_grid(history, grid, c.new_cols, c.new_rows, c.cursor_col, c.cursor_row);
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(c.new_rows)) << c.what;
    for (const Row& r : grid) ASSERT_EQ(r.size(), static_cast<std::size_t>(c.new_cols)) << c.what;
    std::vector<std::string> want_grid = c.want_grid;
    // Fills the rows left unwritten in the expectation with "" so that trailing blank rows compare
    // equal.
    want_grid.resize(static_cast<std::size_t>(c.new_rows));
    EXPECT_EQ(show_rows(grid), want_grid) << c.what;
    EXPECT_EQ(show_rows(history), c.want_history) << c.what;
    EXPECT_EQ(got, c.want_cursor) << c.what << ": got " << got.col << "," << got.row
                                  << (got.pending_wrap ? " pending" : "");
  }
}

// "abc中" at width 5 is five cells. At width 4 the wide character would start in the last column,
// so column 3 becomes a pad and the character moves to row 1. The pad copies the colours,
// underline colour and style, and link. It takes none of the flags and no cluster.
TEST(Reflow, PadCellTakesTheWideCharactersColoursAndLink) {
  StyleTable styles;
  Row row = parse_row("abc中", 5);
  const Style wide_style{3, 4, 5, 7, CellFlag::Bold, UnderlineStyle::Curly, 0};
  row[3].set_style(styles.intern(wide_style));
  row[3].set_cluster(2);
  // kNoCursorRow passes no cursor, which is why cursor_found is false at the end.
  const ReflowResult r = reflow_rows({row}, 4, kNoCursorRow, 0, styles);
  ASSERT_EQ(r.rows.size(), 2u);
  const Cell& pad = r.rows[0][3];
  EXPECT_EQ(pad.ch(), 0x20u);
  EXPECT_EQ(pad.layout_flags(), 0x42);
  const Style pad_style = styles[pad.style()];
  EXPECT_EQ(pad_style.fg, 3);
  EXPECT_EQ(pad_style.bg, 4);
  EXPECT_EQ(pad_style.ul_color, 5);
  EXPECT_EQ(pad_style.link, 7u);
  EXPECT_EQ(pad_style.flags, 0) << "none of the character's flags";
  EXPECT_EQ(pad.cluster(), 0u);
  EXPECT_EQ(pad_style.ul_style, UnderlineStyle::Curly);
  EXPECT_EQ(r.rows[1][0].cluster(), 2u);  // the character itself keeps everything
  EXPECT_EQ(styles[r.rows[1][0].style()], wide_style);
  EXPECT_EQ(r.rows[1][0].layout_flags(), 0);
  EXPECT_FALSE(r.cursor_found);
}

// The input rows already have width 4, so they must come out as the same buffers: compared by data
// pointer after the vector is moved in.
TEST(Reflow, RowsOfTheNewWidthMoveWithoutCopying) {
  StyleTable styles;
  std::vector<Row> rows = parse_rows({"abcd>", "efgh", "ijkl"}, 4);
  const Cell* first = rows[0].data();
  const Cell* third = rows[2].data();
  const ReflowResult r = reflow_rows(std::move(rows), 4, kNoCursorRow, 0, styles);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].data(), first);
  EXPECT_EQ(r.rows[2].data(), third);
  EXPECT_EQ(show_rows(r.rows), (std::vector<std::string>{"abcd>", "efgh", "ijkl"}));
}

// The history starts full. Reflowing the grid to 4 by 2 turns abcdefgh and x into three rows, so
// "abcd>" must go into the history while its size stays at the cap, with the new row at the back.
TEST(Reflow, HistoryKeepsAtMostTheCap) {
  History history;
  for (std::size_t i = 0; i < kReflowHistoryCap; ++i) history.push_back(parse_row("h", 4));
  std::vector<Row> grid = parse_rows({"abcdefgh", "x"}, 8);
  reflow_grid(history, grid, 4, 2, 0, 1);
  EXPECT_EQ(history.size(), kReflowHistoryCap);
  EXPECT_EQ(show_row(history.back()), "abcd>");
  EXPECT_EQ(show_rows(grid), (std::vector<std::string>{"efgh", "x"}));

  // Rewrapping the history itself also keeps at most the cap, whether its
  // rows wait plain or are packed as they come.
  for (const std::size_t budget : {History::kPendingCellBudget, std::size_t{0}}) {
    // Each history row of 8 cells becomes two rows at width 4, doubling the count. Only the newest
    // cap rows stay, starting with a line's first half and ending with the last line's second
    // half. A budget of 0 makes rows pack as they arrive, and packed_rows reports the difference.
    Screen s(4, 2);
    History long_history;
    long_history.set_pending_budget(budget);
    for (std::size_t i = 0; i < kReflowHistoryCap; ++i) long_history.push_back(parse_row("abcdefgh", 8));
    s.reflow_history(long_history, 4);
    EXPECT_EQ(long_history.size(), kReflowHistoryCap);
    EXPECT_EQ(show_row(long_history.row(0)), "abcd>");
    EXPECT_EQ(show_row(long_history.back()), "efgh");
    EXPECT_EQ(long_history.packed_rows(), budget == 0 ? kReflowHistoryCap - 1 : 0);
  }
}

// Changes the size from 80 by 24 to 20 by 5 and checks what is rebuilt for the new size. Tab stops
// fall every 8 columns (8 and 16 in 20 columns). Both margin pairs span the whole screen, so
// bottom is 5 - 1 and right is 20 - 1. The pending wrap, the last print and image placements are
// cleared.
TEST(Reflow, ApplySizeResetsWhatDependsOnTheSize) {
  Screen s(80, 24);
  s.margins.scroll_top = 3;
  s.margins.scroll_bottom = 10;
  s.margins.left_margin = 2;
  s.margins.right_margin = 40;
  s.cursor.pending_wrap = true;
  s.cursor.last_print = LastPrint{1, 2, 1, 3, false};
  s.images.placements.push_back(ImagePlacement{});
  s.apply_size(20, 5);
  EXPECT_EQ(s.cols(), 20);
  EXPECT_EQ(s.rows(), 5);
  EXPECT_EQ(s.margins.tab_stops.size(), 20u);
  std::vector<int> stops;
  for (std::size_t i = 0; i < s.margins.tab_stops.size(); ++i)
    if (s.margins.tab_stops[i]) stops.push_back(static_cast<int>(i));
  EXPECT_EQ(stops, (std::vector<int>{8, 16}));
  EXPECT_EQ(s.margins.scroll_top, 0);
  EXPECT_EQ(s.margins.scroll_bottom, 4);
  EXPECT_EQ(s.margins.left_margin, 0);
  EXPECT_EQ(s.margins.right_margin, 19);
  EXPECT_FALSE(s.cursor.pending_wrap);
  EXPECT_FALSE(s.cursor.last_print.present());
  EXPECT_TRUE(s.images.placements.empty());
}

// --- properties over random text ---------------------------------------------

// A logical line: its characters, each narrow or wide.
using Line = std::vector<std::uint32_t>;

// The same 0x1100 threshold as parse_row, but it excludes kWideTail so that a right half is never
// taken for a new wide character.
bool is_wide(std::uint32_t cp) { return cp >= 0x1100 && cp != kWideTail; }

// Lays lines out at a width the way printing does: a wide character that
// does not fit in the last column leaves a pad and wraps.
std::vector<Row> lay_out(const std::vector<Line>& lines, std::size_t width) {
  std::vector<Row> rows;
  for (const Line& line : lines) {
    Row row;
    for (const std::uint32_t cp : line) {
      const std::size_t need = is_wide(cp) ? 2 : 1;
      // A character that does not fit ends the row. With exactly one column left, a pad fills it
      // first. At width 4, for example, "abc中" gives "abc~>" and then 中 on the next row. Either
      // way the last cell gets Wrapped.
      if (row.size() + need > width) {
        if (row.size() < width) {
          Cell pad;
          pad.set(CellFlag::WidePad);
          row.push_back(pad);
        }
        row.back().set(CellFlag::Wrapped);
        rows.push_back(std::move(row));
        row.clear();
      }
      Cell cell;
      cell.set_ch(cp);
      row.push_back(cell);
      if (is_wide(cp)) {
        Cell tail;
        tail.set_ch(kWideTail);
        row.push_back(tail);
      }
    }
    row.resize(width, kBlankCell);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The logical lines of rows: joined by soft wraps, pads and right halves
// dropped, trailing blanks trimmed.
std::vector<Line> logical_lines(const std::vector<Row>& rows) {
  std::vector<Line> lines;
  Line current;
  bool open = false;
  for (const Row& row : rows) {
    for (const Cell& c : row) {
      if (c.has(CellFlag::WidePad) || c.is_wide_tail()) continue;
      current.push_back(c.ch());
    }
    // A row continues into the next only when its last cell carries Wrapped.
    open = !row.empty() && row.back().has(CellFlag::Wrapped);
    if (!open) {
      while (!current.empty() && current.back() == 0x20) current.pop_back();
      lines.push_back(std::move(current));
      current.clear();
    }
  }
  // Keeps the text of a final wrapped row that no unwrapped row closes.
  if (open) lines.push_back(std::move(current));
  return lines;
}

// Makes 1 to 8 lines of 0 to max_len characters each. Kinds 0 and 1 give U+4E00 or U+4E01 (wide),
// kind 2 gives a blank, and kinds 3 to 9 give the letters "d" to "j". Trailing blanks are removed,
// because laying out and reading back would drop them.
std::vector<Line> random_lines(std::mt19937& rng, std::size_t max_len) {
  std::uniform_int_distribution<int> count(1, 8);
  std::uniform_int_distribution<std::size_t> length(0, max_len);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<Line> lines(static_cast<std::size_t>(count(rng)));
  for (Line& line : lines) {
    const std::size_t n = length(rng);
    for (std::size_t i = 0; i < n; ++i) {
      const int k = kind(rng);
      const auto offset = static_cast<std::uint32_t>(k);
      line.push_back(k < 2 ? 0x4E00u + offset : k < 3 ? 0x20u : 0x61u + offset);  // wide, blank or a letter
    }
    while (!line.empty() && line.back() == 0x20) line.pop_back();
  }
  return lines;
}

// One random round: lines laid out at one width, and a second width to
// reflow them to.
struct RandomLayout {
  std::vector<Line> lines;
  // Width the lines were first laid out at into original.
  std::size_t w;
  // Width to reflow to. It is drawn independently and can equal w.
  std::size_t w2;
  std::vector<Row> original;
};

RandomLayout random_layout(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> width_dist(2, 13);
  std::vector<Line> lines = random_lines(rng, 30);
  const std::size_t w = width_dist(rng);
  const std::size_t w2 = width_dist(rng);
  std::vector<Row> original = lay_out(lines, w);
  return {std::move(lines), w, w2, std::move(original)};
}

// For each round, reflowing must keep the logical lines, give rows of exactly w2 cells with every
// wide pair whole, match a direct layout at w2, and return exactly the original rows when reflowed
// back to w.
TEST(Reflow, RandomTextKeepsItsLinesWidthsAndWidePairs) {
  StyleTable styles;
  std::mt19937 rng(20261215);
  for (int round = 0; round < 400; ++round) {
    const auto [lines, w, w2, original] = random_layout(rng);
    ASSERT_EQ(logical_lines(original), lines) << "layout at " << w;

    const ReflowResult there = reflow_rows(original, w2, kNoCursorRow, 0, styles);
    ASSERT_EQ(logical_lines(there.rows), lines) << w << " to " << w2 << ", round " << round;
    for (const Row& row : there.rows) {
      ASSERT_EQ(row.size(), w2);
      for (std::size_t i = 0; i < row.size(); ++i) {
        // A right half follows its left half in the same row, and a left half
        // is never the last cell.
        if (row[i].is_wide_tail()) {
          ASSERT_TRUE(i > 0 && is_wide(row[i - 1].ch())) << show_row(row);
        }
        if (is_wide(row[i].ch())) {
          ASSERT_TRUE(i + 1 < row.size() && row[i + 1].is_wide_tail())
              << show_row(row) << " from " << ::testing::PrintToString(show_rows(original)) << " at " << w2;
        }
      }
    }
    // Equality with lay_out shows that pads and wraps land where printing at w2 would put them,
    // not only that the text survives.
    EXPECT_EQ(there.rows, lay_out(lines, w2)) << w << " to " << w2 << ", round " << round;

    const ReflowResult back = reflow_rows(there.rows, w, kNoCursorRow, 0, styles);
    EXPECT_EQ(back.rows, original) << w << " to " << w2 << " and back, round " << round;
  }
}

// Places a cursor on a random character and checks that after reflow it stands on a cell holding
// the same character.
TEST(Reflow, RandomTextCursorStaysOnItsCharacter) {
  StyleTable styles;
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const auto [lines, w, w2, original] = random_layout(rng);
    // A cursor on a random character that is not a blank or a right half.
    std::vector<std::pair<std::size_t, std::size_t>> spots;
    // Blanks are left out because they carry no identity to follow, and right halves because the
    // cursor belongs on the left half.
    for (std::size_t r = 0; r < original.size(); ++r)
      for (std::size_t c = 0; c < original[r].size(); ++c)
        if (original[r][c].ch() != 0x20 && !original[r][c].is_wide_tail()) spots.emplace_back(r, c);
    // A round whose lines are all empty or blank has no character to place the cursor on.
    if (spots.empty()) continue;
    const auto [row, col] = spots[std::uniform_int_distribution<std::size_t>(0, spots.size() - 1)(rng)];
    const ReflowResult r = reflow_rows(original, w2, row, col, styles);
    ASSERT_TRUE(r.cursor_found);
    ASSERT_LT(r.cursor_row, r.rows.size());
    EXPECT_EQ(r.rows[r.cursor_row][r.cursor_col].ch(), original[row][col].ch())
        << w << " to " << w2 << ", round " << round;
  }
}

}  // namespace
}  // namespace quenlar
