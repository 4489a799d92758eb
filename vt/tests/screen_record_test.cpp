// A new Screen: its size rules, start values and blank rows.

#include <gtest/gtest.h>

#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

TEST(ScreenRecord, SizeFallsBackPerDimension) {
  struct Case {
    int cols, rows, want_cols, want_rows;
  };
  for (const Case c : {Case{0, 0, 80, 24}, Case{-5, 3, 80, 3}, Case{10, -1, 10, 24}, Case{1, 1, 1, 1}}) {
    const Screen s(c.cols, c.rows);
    EXPECT_EQ(s.cols(), c.want_cols) << c.cols << "x" << c.rows;
    EXPECT_EQ(s.rows(), c.want_rows) << c.cols << "x" << c.rows;
    ASSERT_EQ(s.grid().size(), static_cast<std::size_t>(c.want_rows));
    for (const Row& r : s.grid()) {
      ASSERT_EQ(r.size(), static_cast<std::size_t>(c.want_cols));
      for (const Cell& cell : r) EXPECT_EQ(cell, kBlankCell);
    }
    EXPECT_EQ(s.margins.scroll_bottom, c.want_rows - 1);
    EXPECT_EQ(s.margins.right_margin, c.want_cols - 1);
  }
}

TEST(ScreenRecord, TabStopsAtPositiveMultiplesOfEight) {
  struct Case {
    int cols;
    std::vector<int> stops;
  };
  for (const Case& c : {Case{8, {}}, Case{9, {8}}, Case{17, {8, 16}}}) {
    const Screen s(c.cols, 4);
    std::vector<int> got;
    for (int i = 0; i < static_cast<int>(s.margins.tab_stops.size()); ++i)
      if (s.margins.tab_stops[static_cast<std::size_t>(i)]) got.push_back(i);
    EXPECT_EQ(got, c.stops) << c.cols << " columns";
    EXPECT_EQ(s.margins.tab_stops.size(), static_cast<std::size_t>(c.cols));
  }
}

TEST(ScreenRecord, StartValues) {
  const Screen s(80, 24);
  EXPECT_TRUE(s.modes.autowrap);
  EXPECT_TRUE(s.modes.alternate_scroll);
  EXPECT_TRUE(s.cursor.cursor_visible);
  EXPECT_EQ(s.cursor.cursor_shape, CursorShape::Block);
  EXPECT_EQ(s.cursor.last_char, 0x20u);
  EXPECT_FALSE(s.cursor.last_print.present());
  EXPECT_EQ(s.content.history_limit, 5000u);
  EXPECT_EQ(s.colors.palette[9], 0xFF0000u);
  EXPECT_EQ(s.colors.default_fg, 0xE6E6E6u);
  EXPECT_EQ(s.colors.cursor_color, 0x39D353u);
  EXPECT_EQ(s.images.kitty_command, KittyCommand{});
  EXPECT_EQ(s.images.kitty_command.action, 't');
  EXPECT_EQ(s.images.kitty_command.format, 32u);
  EXPECT_EQ(s.images.multipart_args, FileArgs{});
  EXPECT_EQ(s.features, ScreenFeatures{});
  EXPECT_FALSE(s.identity.has_value());
  EXPECT_EQ(s.parser.parser_state, ParserState::Ground);
  // The reset that ends construction reports the (empty) shell state.
  ASSERT_EQ(s.queues.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<TerminalEvent::ShellState>(s.queues.events[0].value));
}

TEST(ScreenRecord, BlankRowWithBgFollowsBackgroundErase) {
  Screen s(5, 2);
  s.cursor.pen_bg = 3;
  EXPECT_EQ(s.blank_row_with_bg(), blank_row(5)) << "feature off: background stays default";
  s.features.background_erase = true;
  EXPECT_EQ(s.blank_row_with_bg(), Row(5, blank_cell_with_bg(3)));
  EXPECT_TRUE(blank_row(0).empty());
}

}  // namespace
}  // namespace quenlar
