// A new Screen: its size rules, start values and blank rows.

#include <gtest/gtest.h>

#include "vt/src/screen/screen.hpp"
#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

// Each size below 1 falls back on its own, to 80 columns or 24 rows, while a valid size in the
// other dimension is kept. A 1 x 1 screen stays 1 x 1. The grid matches the final size and is all
// blanks, and the scroll bottom and right margin sit on the last row and last column.
TEST(ScreenRecord, SizeFallsBackPerDimension) {
  struct Case {
    int cols, rows, want_cols, want_rows;
  };
  // Zero, negative and minimal sizes are all covered. For example, -5 x 3 gives 80 x 3.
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

// Stops fall on columns 8, 16 and so on, only below the column count. Column 0 is never a stop,
// and an 8-column screen has no stop, since its last index is 7.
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
    // There is one tab flag per column, so the vector follows the width.
    EXPECT_EQ(s.margins.tab_stops.size(), static_cast<std::size_t>(c.cols));
  }
}

TEST(ScreenRecord, StartValues) {
  const Screen s(80, 24);
  EXPECT_TRUE(s.modes.autowrap);
  EXPECT_TRUE(s.modes.alternate_scroll);
  EXPECT_TRUE(s.cursor.cursor_visible);
  EXPECT_EQ(s.cursor.cursor_shape, CursorShape::Block);
  // The last character starts as a space (0x20).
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

// A fill is a blank with no ids: copies between Screens translate the ids of
// stored cells only, so an id in a fill would reach a snapshot untranslated.
TEST(ScreenRecord, InvariantsRejectAFillWithIds) {
  // Each case puts a link id or a cluster id into the fill of a 5-cell row and places that row
  // into the grid, the saved grid or the history. It then expects verify_invariants to name that
  // store and row.
  struct Case {
    const char* name;
    std::uint32_t link;
    std::uint32_t cluster;
    void (*place)(Screen&, Row);
    const char* want;
  };
  const Case cases[] = {
      {"link in a grid row", 1, 0, [](Screen& s, Row r) { s.write_row(1) = std::move(r); },
       "fill with a link or cluster id in grid row 1"},
      {"cluster in a saved row", 0, 1, [](Screen& s, Row r) { s.content.saved_grid.assign(2, std::move(r)); },
       "fill with a link or cluster id in saved grid row 0"},
      {"link in a history row", 1, 0,
       [](Screen& s, Row r) {
         s.content.history_limit = 4;
         s.content.history.push_back(std::move(r));
       },
       "fill with a link or cluster id in history row 0"},
  };
  for (const Case& c : cases) {
    Screen s(5, 2);
    // The hyperlink and the e with a combining acute give the tables a link entry and a cluster
    // entry for the fill's ids to refer to.
    s.feed("\x1b]8;;https://h/\x1b\\ae\xCC\x81");  // a link and a cluster in the tables
    // The invariants must hold before the row is placed, so any message afterwards comes from the
    // fill alone.
    ASSERT_EQ(s.verify_invariants(), "") << c.name;
    Cell fill = c.link != 0 ? testing::with_link(s, kBlankCell, c.link) : kBlankCell;
    if (c.cluster != 0) fill.set_cluster(c.cluster);
    // The row width matches the 5-column screen, so only the fill rule can be broken.
    c.place(s, Row(5, fill));
    EXPECT_EQ(s.verify_invariants(), c.want) << c.name;
  }
}

// pen_bg reaches blank rows only when background_erase is on. With it off, the row equals the
// default blank row. blank_row(0) gives an empty row.
TEST(ScreenRecord, BlankRowWithBgFollowsBackgroundErase) {
  Screen s(5, 2);
  s.cursor.pen_bg = 3;
  EXPECT_EQ(s.blank_row_with_bg(), blank_row(5)) << "feature off: background stays default";
  s.features.background_erase = true;
  EXPECT_EQ(s.blank_row_with_bg(), Row(5, testing::blank_with_bg(s, 3)));
  EXPECT_TRUE(blank_row(0).empty());
}

}  // namespace
}  // namespace quenlar

namespace quenlar {
namespace {

// Every field of the record changed from its start value.
Screen dirty_screen() {
  // The screen is only 4 rows high. The five line breaks in the first feed therefore push rows
  // into the history.
  Screen s(10, 4);
  s.feed("hello\r\nworld\r\n\r\n\r\nscrolled");  // history and history_lines
  s.feed("\u4e00e\u0301");                          // clusters and last_char
  CursorState& c = s.cursor;
  c.cursor_col = 3;
  c.cursor_row = 2;
  c.pending_wrap = true;
  c.cursor_visible = false;
  c.cursor_shape = CursorShape::Bar;
  c.cursor_style = 5;
  c.saved_cursors[0].col = 4;
  c.saved_cursors[1].fg = 7;
  c.pen_fg = 1;
  c.pen_bg = 2;
  c.pen_ul_color = 3;
  c.pen_link = 1;
  c.pen_flags = CellFlag::Bold;
  c.pen_ul_style = UnderlineStyle::Curly;
  c.zwj_pending = true;
  s.margins = Margins{1, 2, 3, 4, std::vector<bool>(10, true)};
  Modes& m = s.modes;
  m.autowrap = false;
  m.origin_mode = m.insert_mode = m.lr_margin_mode = m.alt_screen = m.cursor_keys_app = true;
  m.bracketed_paste = m.sgr_mouse = m.focus_events = m.sync_output = m.color_scheme_updates = true;
  m.alternate_scroll = false;
  m.mouse_mode = 1002;
  m.kitty_keyboard_flags = 3;
  m.kitty_keyboard_stack = {1};
  m.saved_kitty_keyboard = std::pair<std::uint8_t, std::vector<std::uint8_t>>{2, {1}};
  m.modify_other_keys = 2;
  s.content.saved_grid = std::vector<Row>(4, blank_row(10));
  s.content.history_limit = 100;
  s.tables.links.uris = {"u"};
  s.tables.links.ids = {""};
  s.tables.links.index[{"", "u"}] = 1;
  s.tables.links.live_after_compaction = 1;
  s.tables.clusters.live_after_compaction = 1;
  s.colors.palette[0] = 0x123456;
  s.colors.default_fg = 1;
  s.colors.default_bg = 2;
  s.colors.cursor_color = 3;
  s.colors.cell_width_px = 10;
  s.colors.cell_height_px = 20;
  s.queues.replies = "\x1b[0n";
  s.queues.events.push_back(TerminalEvent{TerminalEvent::Bell{}});
  s.queues.clipboard_queue.push_back(ClipboardItem{"c", "aGk="});
  s.queues.relay_queue.push_back(OscRelayEntry{"x", 9, true});
  s.identity = TerminalIdentity{"quenlar 0.6.1", true};
  // Every feature is switched on, so the features RIS keeps can be told apart from the start
  // value.
  s.features = ScreenFeatures{true, true, true, true, true, true, true};
  ShellIntegration& i = s.integration;
  i.title = "t";
  i.icon_name = "i";
  i.command = "ls";
  i.cwd = "/";
  i.shell = "sh";
  i.osc7_uri = "file:///";
  i.exit_code = 1;
  i.prompt_seen = i.command_running = true;
  i.progress = ProgressUpdate{1, 50};
  i.status_entries.push_back(StatusEntry{"a", "idle", "id=a;state=idle"});
  Images& im = s.images;
  im.placements.push_back(ImagePlacement{});
  im.image_files.push_back(ImageFile{});
  im.kitty_images.put(1, KittyImage{});
  im.kitty_chunks = "AAAA";
  im.kitty_command.action = 'q';
  im.kitty_chunking = true;
  im.multipart_data = "data";
  im.multipart_args.preserve_aspect_ratio = false;
  im.multipart_active = true;
  im.image_generation = 9;
  ParserFields& p = s.parser;
  p.csi_buffer = "1;2";
  p.osc_buffer = "0;t";
  p.string_buffer = "q";
  p.tmux_passthrough = "x";
  p.esc_intermediate = '#';
  p.dcs_intermediate = '$';
  p.dcs_request = '+';
  p.designating_set = 2;
  p.g0_graphics = p.g1_graphics = true;
  p.active_set = 1;
  p.sixel_active = p.kitty_active = true;
  // A lone lead byte of a three-byte UTF-8 sequence leaves the decoder holding an incomplete
  // character.
  p.utf8_tail = "\xe2";
  return s;
}

// RIS is run through advance with the parser already in Escape, so 'c' completes ESC c. The
// expected screen is a fresh 10 x 4 Screen with the kept fields copied from the dirty one.
TEST(ScreenRecord, ResetRestoresEverythingButWhatItKeeps) {
  Screen s = dirty_screen();
  const Screen before = s;
  ASSERT_FALSE(s.content.history.empty());
  s.parser.parser_state = ParserState::Escape;
  s.advance(std::vector<std::uint32_t>{'c'});  // RIS

  Screen want(10, 4);
  // What RIS keeps.
  want.content.history_lines = before.content.history_lines;
  want.content.history_limit = before.content.history_limit;
  want.identity = before.identity;
  want.features = before.features;
  want.colors = before.colors;
  want.images.image_generation = before.images.image_generation;
  want.images.kitty_command = before.images.kitty_command;
  want.images.multipart_args = before.images.multipart_args;
  want.cursor.cursor_shape = before.cursor.cursor_shape;
  want.cursor.last_char = before.cursor.last_char;
  want.integration.shell = before.integration.shell;
  want.queues.replies = before.queues.replies;
  want.queues.clipboard_queue = before.queues.clipboard_queue;
  want.queues.relay_queue = before.queues.relay_queue;
  // Parser scratch lists are not part of the state.
  want.parser.csi_params = s.parser.csi_params;
  want.parser.decode_buffer = s.parser.decode_buffer;

  // RIS appends its events; shell-state and status reports may come with them.
  ASSERT_GE(s.queues.events.size(), before.queues.events.size());
  EXPECT_TRUE(std::equal(before.queues.events.begin(), before.queues.events.end(), s.queues.events.begin()));
  std::vector<TerminalEvent> appended;
  for (std::size_t k = before.queues.events.size(); k < s.queues.events.size(); ++k) {
    const auto& v = s.queues.events[k].value;
    if (!std::holds_alternative<TerminalEvent::ShellState>(v) && !std::holds_alternative<TerminalEvent::Status>(v))
      appended.push_back(s.queues.events[k]);
  }
  const std::vector<TerminalEvent> want_appended = {TerminalEvent{TerminalEvent::Progress{0, -1}},
                                                    TerminalEvent{TerminalEvent::AltScreen{false}},
                                                    TerminalEvent{TerminalEvent::Title{""}}};
  EXPECT_EQ(appended, want_appended);
  // The events are checked above, so they are copied into want and same_screen does not compare
  // them a second time.
  want.queues.events = s.queues.events;

  EXPECT_TRUE(testing::same_screen(s, want));
  EXPECT_FALSE(s.modes.lr_margin_mode) << "RIS turns the left/right margin mode off";
  EXPECT_TRUE(s.images.kitty_images.empty());
  EXPECT_TRUE(s.images.image_files.empty());
}

// A fresh screen has no title, no alt screen and no progress, so RIS queues none of the three
// events that the dirty screen produced.
TEST(ScreenRecord, ResetWithoutTitleOrAltScreenQueuesNeither) {
  Screen s(10, 4);
  s.feed("\x1b" "c");
  for (const TerminalEvent& e : s.queues.events) {
    EXPECT_FALSE(std::holds_alternative<TerminalEvent::Title>(e.value));
    EXPECT_FALSE(std::holds_alternative<TerminalEvent::AltScreen>(e.value));
    EXPECT_FALSE(std::holds_alternative<TerminalEvent::Progress>(e.value));
  }
}

}  // namespace
}  // namespace quenlar
