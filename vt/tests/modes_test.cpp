// Terminal modes: DECSET/DECRST, the alternate screen, DECSTR, the kitty
// keyboard stack and XTMODKEYS.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;

// Builds CSI ? params followed by h to set or l to reset, and feeds it through the parser so each
// mode goes through real dispatch.
void decset(Screen& s, const std::string& params, bool set) { s.feed("\x1b[?" + params + (set ? "h" : "l")); }

// Setting again after a reset checks that each flag can turn back on, not only flip once from its
// start value. Mode 25 maps to cursor visibility.
TEST(Modes, SetAndResetEachFlag) {
  struct Case {
    const char* mode;
    std::function<bool(const Screen&)> on;
  };
  const Case cases[] = {
      {"1", [](const Screen& s) { return s.modes.cursor_keys_app; }},
      {"7", [](const Screen& s) { return s.modes.autowrap; }},
      {"25", [](const Screen& s) { return s.cursor.cursor_visible; }},
      {"69", [](const Screen& s) { return s.modes.lr_margin_mode; }},
      {"1004", [](const Screen& s) { return s.modes.focus_events; }},
      {"1006", [](const Screen& s) { return s.modes.sgr_mouse; }},
      {"1007", [](const Screen& s) { return s.modes.alternate_scroll; }},
      {"2004", [](const Screen& s) { return s.modes.bracketed_paste; }},
      {"2026", [](const Screen& s) { return s.modes.sync_output; }},
      {"2031", [](const Screen& s) { return s.modes.color_scheme_updates; }},
      {"6", [](const Screen& s) { return s.modes.origin_mode; }},
      {"1049", [](const Screen& s) { return s.modes.alt_screen; }},
  };
  for (const Case& c : cases) {
    Screen s(10, 5);
    decset(s, c.mode, true);
    EXPECT_TRUE(c.on(s)) << "set " << c.mode;
    decset(s, c.mode, false);
    EXPECT_FALSE(c.on(s)) << "reset " << c.mode;
    decset(s, c.mode, true);
    EXPECT_TRUE(c.on(s)) << "set again " << c.mode;
  }
}

TEST(Modes, IgnoredValuesChangeNothing) {
  const Screen fresh(10, 5);
  // Each value is sent both set and reset, and modes, cursor and margins must all equal a fresh
  // screen's.
  for (const char* params : {"3", "5", "12", "1001", "1005", "1015", "1048", "0", "99999"}) {
    for (const bool set : {true, false}) {
      Screen s(10, 5);
      decset(s, params, set);
      EXPECT_EQ(s.modes, fresh.modes) << params;
      EXPECT_EQ(s.cursor, fresh.cursor) << params;
      EXPECT_EQ(s.margins, fresh.margins) << params;
    }
  }
}

// Parameters apply left to right, and an unknown one such as 9999 or 12 does not stop the rest
// from applying.
TEST(Modes, SeveralParametersApplyInOrder) {
  Screen s(10, 5);
  decset(s, "25;9999", false);
  EXPECT_FALSE(s.cursor.cursor_visible);
  decset(s, "1;2004;7", false);
  EXPECT_FALSE(s.modes.cursor_keys_app);
  EXPECT_FALSE(s.modes.autowrap);
  decset(s, "1;2004;12;1004", true);
  EXPECT_TRUE(s.modes.cursor_keys_app);
  EXPECT_TRUE(s.modes.bracketed_paste);
  EXPECT_TRUE(s.modes.focus_events);
  // Autowrap stays off because the set list omits 7, so only the listed modes change.
  EXPECT_FALSE(s.modes.autowrap);
}

// mouse_mode holds the last of 1000, 1002 and 1003 that was set. Resetting any of those three
// clears it to 0, whichever is active. 1006 and 1001 leave it alone.
TEST(Modes, MouseModes) {
  struct Case {
    const char* steps;  // "+n" sets, "-n" resets, blank separated
    std::uint32_t want;
  };
  for (const Case& c : {Case{"+1000", 1000}, Case{"+1002", 1002}, Case{"+1003", 1003}, Case{"+1000 +1003", 1003},
                        Case{"+1003 -1000", 0}, Case{"+1002 -1003", 0}, Case{"+1000 -1000", 0},
                        Case{"+1003 +1006 -1006", 1003}, Case{"+1003 -1001", 1003}}) {
    Screen s(10, 5);
    std::string steps = c.steps;
    std::size_t pos = 0;
    while (pos < steps.size()) {
      std::size_t end = steps.find(' ', pos);
      if (end == std::string::npos) end = steps.size();
      // The substring drops the leading sign character, which decides set or reset.
      decset(s, steps.substr(pos + 1, end - pos - 1), steps[pos] == '+');
      pos = end + 1;
    }
    EXPECT_EQ(s.modes.mouse_mode, c.want) << c.steps;
  }
}

// Setting origin mode homes the cursor to the scroll region's top row, and to the left margin only
// when left-right margin mode is on; otherwise to column 0. Resetting homes to 0,0. Both clear
// pending_wrap.
TEST(Modes, OriginModeHomesTheCursor) {
  struct Case {
    bool lr_mode;
    std::int32_t left, right;
    std::int32_t want_col;
  };
  for (const Case& c : {Case{false, 0, 19, 0}, Case{false, 3, 9, 0}, Case{true, 3, 9, 3}, Case{true, 0, 19, 0},
                        Case{true, 0, 9, 0}}) {
    Screen s(20, 12);
    s.margins.scroll_top = 5;
    s.margins.scroll_bottom = 10;
    s.modes.lr_margin_mode = c.lr_mode;
    s.margins.left_margin = c.left;
    s.margins.right_margin = c.right;
    s.cursor.cursor_row = 8;
    s.cursor.cursor_col = 12;
    s.cursor.pending_wrap = true;
    decset(s, "6", true);
    EXPECT_EQ(s.cursor.cursor_row, 5);
    EXPECT_EQ(s.cursor.cursor_col, c.want_col) << c.lr_mode << " " << c.left << ".." << c.right;
    EXPECT_FALSE(s.cursor.pending_wrap);

    s.cursor.cursor_row = 7;
    s.cursor.cursor_col = 7;
    s.cursor.pending_wrap = true;
    decset(s, "6", false);
    EXPECT_EQ(s.cursor.cursor_row, 0);
    EXPECT_EQ(s.cursor.cursor_col, 0);
    EXPECT_FALSE(s.cursor.pending_wrap);
  }
}

// Margins survive setting mode 69, but resetting it restores columns 0 to 19, the full width of
// this 20 column screen.
TEST(Modes, LeftRightMarginModeResetRestoresFullWidth) {
  Screen s(20, 5);
  s.margins.left_margin = 4;
  s.margins.right_margin = 9;
  decset(s, "69", true);
  EXPECT_EQ(s.margins.left_margin, 4);
  EXPECT_EQ(s.margins.right_margin, 9);
  decset(s, "69", false);
  EXPECT_EQ(s.margins.left_margin, 0);
  EXPECT_EQ(s.margins.right_margin, 19);
}

// A main screen with something in every place the switch must keep or swap.
Screen busy_main_screen() {
  // Each field is set away from its default, so a switch that forgets to save, clear or restore
  // any of them shows up.
  Screen s(6, 4);
  s.features.background_erase = true;
  s.write_row(0)[0].set_ch('a');
  s.write_row(3)[5].set_ch('z');
  Row old = blank_row(6);
  old[2].set_ch('h');
  s.content.history.push_back(std::move(old));
  s.content.history_lines = 1;
  s.cursor.cursor_row = 2;
  s.cursor.cursor_col = 4;
  s.cursor.pen_fg = 3;
  s.cursor.pen_bg = 4;
  s.cursor.pen_flags = CellFlag::Bold;
  s.cursor.pen_ul_style = UnderlineStyle::Curly;
  s.modes.kitty_keyboard_flags = 5;
  s.modes.kitty_keyboard_stack = {1, 3};
  s.margins.scroll_top = 1;
  s.margins.scroll_bottom = 2;
  s.images.placements.push_back(ImagePlacement{.image_number = 7, .cols = 1, .rows = 1});
  s.queues.events.clear();  // the power-on shell-state event
  return s;
}

// 1049, 1047 and 47 are expected to behave the same in every check here, including restoring the
// cursor and pen on leaving.
TEST(AltScreen, RoundTrip) {
  for (const char* mode : {"1049", "1047", "47"}) {
    Screen s = busy_main_screen();
    const std::vector<Row> main_grid = s.grid();
    const CursorState main_cursor = s.cursor;

    // Entering blanks the grid, keeps the main grid in saved_grid, homes the cursor and keeps the
    // pen. Margins are reset to full height (rows 0 to 3). The kitty keyboard flags and stack move
    // into saved_kitty_keyboard, placements are cleared, and one AltScreen{true} event is queued.
    decset(s, mode, true);
    EXPECT_TRUE(s.modes.alt_screen) << mode;
    for (const Row& r : s.grid()) EXPECT_EQ(r, blank_row(6)) << mode << ": alternate screen not blank";
    EXPECT_EQ(s.content.saved_grid, main_grid) << mode;
    EXPECT_EQ(s.cursor.cursor_row, 0);
    EXPECT_EQ(s.cursor.cursor_col, 0);
    EXPECT_EQ(s.cursor.pen_fg, 3) << "the pen stays";
    EXPECT_EQ(s.cursor.pen_flags, CellFlag::Bold);
    EXPECT_EQ(s.margins.scroll_top, 0);
    EXPECT_EQ(s.margins.scroll_bottom, 3);
    EXPECT_EQ(s.modes.kitty_keyboard_flags, 0);
    EXPECT_TRUE(s.modes.kitty_keyboard_stack.empty());
    ASSERT_TRUE(s.modes.saved_kitty_keyboard.has_value());
    EXPECT_EQ(s.modes.saved_kitty_keyboard->first, 5);
    EXPECT_EQ(s.modes.saved_kitty_keyboard->second, (std::vector<std::uint8_t>{1, 3}));
    EXPECT_TRUE(s.images.placements.empty());
    ASSERT_EQ(s.queues.events.size(), 1u);
    EXPECT_EQ(s.queues.events[0], TerminalEvent{TerminalEvent::AltScreen{true}});

    // Drawing on the alternate screen, then entering again: nothing changes.
    s.write_row(1)[1].set_ch('x');
    s.cursor.cursor_row = 3;
    s.modes.kitty_keyboard_flags = 9;
    s.images.placements.push_back(ImagePlacement{.image_number = 8});
    // Entering while already on the alternate screen keeps its drawing, cursor, flags and
    // placement, and queues no second event.
    decset(s, mode, true);
    EXPECT_EQ(s.cell(1, 1).ch(), static_cast<std::uint32_t>('x')) << mode;
    EXPECT_EQ(s.cursor.cursor_row, 3);
    EXPECT_EQ(s.content.saved_grid, main_grid);
    EXPECT_EQ(s.modes.kitty_keyboard_flags, 9);
    EXPECT_EQ(s.images.placements.size(), 1u);
    EXPECT_EQ(s.queues.events.size(), 1u);

    // Changed just before leaving, so the check can see they are replaced by the values saved at
    // the switch.
    s.cursor.pen_fg = 6;
    s.cursor.pending_wrap = true;
    // Leaving restores the main grid and empties saved_grid. Margins are reset, the kitty keyboard
    // state comes back, pending_wrap is cleared and placements are dropped (neither image 8 nor 7
    // remains). An AltScreen{false} event is queued.
    decset(s, mode, false);
    EXPECT_FALSE(s.modes.alt_screen);
    EXPECT_EQ(s.grid(), main_grid) << mode;
    EXPECT_TRUE(s.content.saved_grid.empty());
    EXPECT_EQ(s.margins.scroll_top, 0);
    EXPECT_EQ(s.margins.scroll_bottom, 3);
    EXPECT_EQ(s.modes.kitty_keyboard_flags, 5);
    EXPECT_EQ(s.modes.kitty_keyboard_stack, (std::vector<std::uint8_t>{1, 3}));
    EXPECT_FALSE(s.modes.saved_kitty_keyboard.has_value());
    EXPECT_FALSE(s.cursor.pending_wrap);
    EXPECT_TRUE(s.images.placements.empty());
    ASSERT_EQ(s.queues.events.size(), 2u);
    EXPECT_EQ(s.queues.events[1], TerminalEvent{TerminalEvent::AltScreen{false}});
    ASSERT_EQ(s.content.history.size(), 1u) << "history untouched";
    EXPECT_EQ(s.content.history.row(0)[2].ch(), static_cast<std::uint32_t>('h'));
    EXPECT_EQ(s.content.history_lines, 1u);

    // The cursor and pen come back as they were at the switch.
    EXPECT_EQ(s.cursor.cursor_row, main_cursor.cursor_row) << mode;
    EXPECT_EQ(s.cursor.cursor_col, main_cursor.cursor_col);
    EXPECT_EQ(s.cursor.pen_fg, main_cursor.pen_fg);
    EXPECT_EQ(s.cursor.pen_bg, main_cursor.pen_bg);
    EXPECT_EQ(s.cursor.pen_flags, main_cursor.pen_flags);
    EXPECT_EQ(s.cursor.pen_ul_style, main_cursor.pen_ul_style);
    // Leaving again does nothing.
    s.cursor.cursor_row = 1;
    decset(s, mode, false);
    EXPECT_EQ(s.grid(), main_grid);
    EXPECT_EQ(s.cursor.cursor_row, 1);
    EXPECT_EQ(s.queues.events.size(), 2u);
  }
}

// Two separately built busy screens serve as subject and reference, so the comparison does not
// depend on copying a Screen.
TEST(AltScreen, LeavingOnTheMainScreenDoesNothing) {
  Screen s = busy_main_screen();
  const Screen before = busy_main_screen();
  decset(s, "1049", false);
  EXPECT_EQ(s.grid(), before.grid());
  EXPECT_EQ(s.cursor, before.cursor);
  EXPECT_EQ(s.modes, before.modes);
  EXPECT_EQ(s.margins, before.margins);
  EXPECT_TRUE(s.queues.events.empty());
  EXPECT_EQ(s.images.placements.size(), 1u);
}

// Leaving 1049 restores 7,5, the position at the switch, not 2,2 from save_cursor(0). So the
// switch writes over that saved slot.
TEST(AltScreen, SwitchOverwritesTheSavedCursorSlot) {
  Screen s(10, 10);
  s.cursor.cursor_row = 2;
  s.cursor.cursor_col = 2;
  s.save_cursor(0);
  s.cursor.cursor_row = 7;
  s.cursor.cursor_col = 5;
  decset(s, "1049", true);
  decset(s, "1049", false);
  EXPECT_EQ(s.cursor.cursor_row, 7);
  EXPECT_EQ(s.cursor.cursor_col, 5);
}

// The want screen is fresh apart from the fields DECSTR must keep. Comparing cursor, modes,
// margins and grid whole therefore checks every reset field, the saved cursors included.
TEST(SoftReset, Fields) {
  Screen s(20, 12);
  // Everything DECSTR touches, away from its start value.
  s.cursor.pen_flags = CellFlag::Bold | CellFlag::Inverse;
  s.cursor.pen_ul_style = UnderlineStyle::Double;
  s.cursor.pen_fg = 1;
  s.cursor.pen_bg = 2;
  s.cursor.pen_ul_color = 3;
  s.cursor.pen_link = 4;
  s.modes.mouse_mode = 1002;
  s.modes.sgr_mouse = true;
  s.modes.cursor_keys_app = true;
  s.modes.focus_events = true;
  s.modes.color_scheme_updates = true;
  s.modes.lr_margin_mode = true;
  s.parser.g0_graphics = true;
  s.parser.g1_graphics = true;
  s.parser.active_set = 1;
  s.modes.autowrap = false;
  s.modes.origin_mode = true;
  s.modes.insert_mode = true;
  s.cursor.pending_wrap = true;
  s.modes.sync_output = true;
  s.cursor.cursor_visible = false;
  s.modes.bracketed_paste = true;
  s.margins.scroll_top = 2;
  s.margins.scroll_bottom = 8;
  s.margins.left_margin = 1;
  s.margins.right_margin = 5;
  s.cursor.saved_cursors[0] = SavedCursor{3, 4, 5, 6, 7, CellFlag::Bold, UnderlineStyle::Single, true, true};
  s.cursor.saved_cursors[1] = SavedCursor{1, 1, 1, 1, 1, 1, UnderlineStyle::Dashed, true, false};
  // And what it must leave alone.
  s.cursor.cursor_row = 10;
  s.cursor.cursor_col = 3;
  s.write_row(0)[0].set_ch('q');
  s.modes.alternate_scroll = false;
  s.modes.kitty_keyboard_flags = 3;
  s.modes.kitty_keyboard_stack = {1};
  s.modes.modify_other_keys = 2;
  s.cursor.cursor_shape = CursorShape::Bar;
  s.cursor.cursor_style = 5;

  // CSI ! p is DECSTR, the soft reset.
  s.feed("\x1b[!p");

  Screen want(20, 12);
  want.cursor.cursor_row = 10;
  want.cursor.cursor_col = 3;
  want.write_row(0)[0].set_ch('q');
  want.modes.alternate_scroll = false;
  want.modes.kitty_keyboard_flags = 3;
  want.modes.kitty_keyboard_stack = {1};
  want.modes.modify_other_keys = 2;
  want.cursor.cursor_shape = CursorShape::Bar;
  want.cursor.cursor_style = 5;
  EXPECT_EQ(s.cursor, want.cursor);
  EXPECT_EQ(s.modes, want.modes);
  EXPECT_EQ(s.margins, want.margins);
  EXPECT_EQ(s.grid(), want.grid());
  EXPECT_EQ(s.parser.g0_graphics, false);
  EXPECT_EQ(s.parser.g1_graphics, false);
  EXPECT_EQ(s.parser.active_set, 0);
}

// A soft reset leaves the alternate screen active and the saved main grid of 4 rows intact.
TEST(SoftReset, KeepsTheAlternateScreen) {
  Screen s(10, 4);
  decset(s, "1049", true);
  s.soft_reset();
  EXPECT_TRUE(s.modes.alt_screen);
  EXPECT_EQ(s.content.saved_grid.size(), 4u);
}

TEST(KittyKeyboard, PushKeepsTheNewestSixteen) {
  Screen s(10, 4);
  // Each CSI > n u pushes the current flags onto the stack and makes n current; the stack holds at
  // most 16 entries.
  for (int i = 1; i <= 17; ++i) s.feed("\x1b[>" + std::to_string(i) + "u");
  // Previous values 1..16 survive; the very first previous value (0) is gone.
  std::vector<std::uint8_t> want;
  for (std::uint8_t v = 1; v <= 16; ++v) want.push_back(v);
  EXPECT_EQ(s.modes.kitty_keyboard_stack, want);
  EXPECT_EQ(s.modes.kitty_keyboard_flags, 17);
}

// Only the low five bits are kept: 32 becomes 0, 0x3F and 65535 become 31. The previous value 4 is
// pushed either way.
TEST(KittyKeyboard, PushMasksToFiveBits) {
  for (const auto& [flags, want] : {std::pair<std::uint32_t, int>{0, 0}, {31, 31}, {32, 0}, {0x3F, 31},
                                    {0xFFFFFFFF, 31}, {65535, 31}}) {
    Screen s(10, 4);
    s.modes.kitty_keyboard_flags = 4;
    // Calls the push method directly, so values past what a parsed parameter would carry can be
    // tried.
    s.push_kitty_keyboard_flags(flags);
    EXPECT_EQ(s.modes.kitty_keyboard_flags, want) << flags;
    EXPECT_EQ(s.modes.kitty_keyboard_stack, (std::vector<std::uint8_t>{4}));
  }
}

// CSI > 4 ; n m sets modify_other_keys to 0, 1 or 2; 3 is ignored. A bare 4 or an empty value
// clears it, and so does a 6 digit value. Leading zeros are accepted up to five digits, extra
// parameters are ignored, and other first parameters or malformed text leave it alone. A trailing
// ? after 4; replies with the current value, 0 when unset, and changes nothing; 4? and ?4; give no
// reply.
TEST(ModifyOtherKeys, Parse) {
  struct Case {
    std::optional<std::uint8_t> before;
    const char* buffer;
    std::optional<std::uint8_t> want;
    const char* reply;
  };
  const Case cases[] = {
      {std::nullopt, ">4;2", 2, ""},
      {2, ">4;3", 2, ""},
      {2, ">4;0", 0, ""},
      {0, ">4;1", 1, ""},
      {2, ">4", std::nullopt, ""},
      {2, ">4;", std::nullopt, ""},
      {2, ">4;123456", std::nullopt, ""},
      {std::nullopt, ">4;00002", 2, ""},
      {std::nullopt, ">4;1;9", 1, ""},
      {std::nullopt, ">00004;1", 1, ""},
      {std::nullopt, ">000004;1", std::nullopt, ""},
      {1, ">1;2", 1, ""},
      {1, ">;2", 1, ""},
      {1, ">", 1, ""},
      {1, ">4;x", 1, ""},
      {1, ">4:2", 1, ""},
      {1, ">4;2 ", 1, ""},
      // Queries answer and change nothing.
      {std::nullopt, ">4;?", std::nullopt, "\x1b[>4;0m"},
      {2, ">4;?", 2, "\x1b[>4;2m"},
      {2, ">4;2?", 2, "\x1b[>4;2m"},
      {2, ">4?", 2, ""},
      {2, ">?4;", 2, ""},
  };
  // Each case starts with the given value so clearing, keeping and setting can be told apart.
  for (const Case& c : cases) {
    Screen s(10, 4);
    s.modes.modify_other_keys = c.before;
    s.feed(std::string("\x1b[") + c.buffer + "m");
    EXPECT_EQ(s.modes.modify_other_keys, c.want) << c.buffer;
    EXPECT_EQ(escape_bytes(s.queues.replies), escape_bytes(c.reply)) << c.buffer;
  }
}

TEST(ModifyOtherKeys, Sequence) {
  Screen s(10, 4);
  // 2 is set, 3 is ignored, the bare >4 clears the value, and the query then answers 0.
  s.feed("\x1b[>4;2m\x1b[>4;3m\x1b[>4m\x1b[>4;?m");
  EXPECT_FALSE(s.modes.modify_other_keys.has_value());
  EXPECT_EQ(escape_bytes(s.queues.replies), "\\e[>4;0m");
}

}  // namespace
}  // namespace quenlar
