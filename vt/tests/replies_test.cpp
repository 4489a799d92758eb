// Answers to the shell: the formatters, and every reply byte for byte.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/reply_format.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;

TEST(ReplyFormat, Decimal) {
  for (const auto& [value, want] : {std::pair<std::uint32_t, const char*>{0, "0"}, {7, "7"}, {10, "10"},
                                    {65535, "65535"}, {4294967295u, "4294967295"}}) {
    std::string out = "x";
    push_u32_decimal(out, value);
    EXPECT_EQ(out, std::string("x") + want);
  }
}

TEST(ReplyFormat, RgbSpec) {
  for (const auto& [color, want] : {std::pair<std::uint32_t, const char*>{0xE6E6E6, "rgb:e6e6/e6e6/e6e6"},
                                    {0x000000, "rgb:0000/0000/0000"},
                                    {0x0A1B2C, "rgb:0a0a/1b1b/2c2c"},
                                    {0xFF00FF, "rgb:ffff/0000/ffff"}}) {
    std::string out;
    push_rgb_spec(out, color);
    EXPECT_EQ(out, want);
  }
}

TEST(ReplyFormat, SgrColor) {
  struct Case {
    CellColor color;
    bool background;
    const char* want;
  };
  for (const Case& c : {Case{-1, false, ""}, Case{-7, true, ""}, Case{0, false, ";30"}, Case{1, true, ";41"},
                        Case{7, false, ";37"}, Case{8, false, ";90"}, Case{15, true, ";107"},
                        Case{16, false, ";38:5:16"}, Case{200, false, ";38:5:200"}, Case{255, true, ";48:5:255"},
                        Case{0x10080FF, false, ";38:2::0:128:255"}, Case{0x1000000, true, ";48:2::0:0:0"},
                        Case{256, false, ""}}) {
    const std::string got = c.background ? format_sgr_color(c.color, 40, 100, 48) : format_sgr_color(c.color, 30, 90, 38);
    EXPECT_EQ(got, c.want) << c.color;
  }
}

TEST(ReplyFormat, HexEncodeAndDecode) {
  EXPECT_EQ(hex_encode(""), "");
  EXPECT_EQ(hex_encode("8/8/8"), "382F382F38");
  EXPECT_EQ(hex_encode(std::string("\x00\xff\x1b", 3)), "00FF1B");

  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  for (const Case& c : {Case{"436f", "Co"}, Case{"436F", "Co"}, Case{"", std::nullopt}, Case{"4", std::nullopt},
                        Case{"43 6", std::nullopt}, Case{"4g", std::nullopt}, Case{"ff", std::nullopt},
                        Case{"c3a9", "\xc3\xa9"}, Case{"c3", std::nullopt}, Case{"00", std::string(1, '\0')}}) {
    EXPECT_EQ(hex_decode_utf8(c.text), c.want) << c.text;
  }
}

TEST(ReplyFormat, ColorSchemeThreshold) {
  for (const auto& [bg, want] : {std::pair<std::uint32_t, const char*>{0x808080, "\x1b[?997;2n"},
                                 {0x7F7F7F, "\x1b[?997;1n"},
                                 {0x000000, "\x1b[?997;1n"},
                                 {0xFFFFFF, "\x1b[?997;2n"},
                                 {0x00FF00, "\x1b[?997;2n"},
                                 {0xFF0000, "\x1b[?997;1n"}}) {
    EXPECT_EQ(escape_bytes(color_scheme_report(bg)), escape_bytes(want)) << std::hex << bg;
  }
}

// The Screen the host builds: 80 x 24 with its identity.
Screen host_screen() {
  Screen s(80, 24);
  s.identity = TerminalIdentity{"quenlar 0.6.1", true};
  return s;
}

// True once the parser dispatches control sequences; until then the table
// calls each request's handler the way the dispatcher will.
bool parser_built() {
  Screen s = host_screen();
  s.feed("\x1b[5n");
  return !s.queues.replies.empty();
}

void dcs(Screen& s, char kind, std::string request) {
  s.parser.dcs_request = static_cast<std::uint8_t>(kind);
  s.parser.string_buffer = std::move(request);
  s.answer_dcs_request();
}

using Setup = std::function<void(Screen&)>;
using Call = std::function<void(Screen&)>;

struct ReplyCase {
  Setup setup;
  std::string request;  // the bytes the shell writes
  Call call;            // the handler the dispatcher runs for them
  std::string want;
};

const Setup kNothing = [](Screen&) {};

std::vector<ReplyCase> reply_cases() {
  const std::string st = "\x1b\\";
  std::vector<ReplyCase> cases = {
      // Device attributes and version.
      {kNothing, "\x1b[c", [](Screen& s) { s.report_primary_device_attributes(); }, "\x1b[?62c"},
      {kNothing, "\x1b[0c", [](Screen& s) { s.report_primary_device_attributes(); }, "\x1b[?62c"},
      {kNothing, "\x1b[>c", [](Screen& s) { s.report_secondary_device_attributes(); }, "\x1b[>1;10;0c"},
      {kNothing, "\x1b[>5c", [](Screen& s) { s.report_secondary_device_attributes(); }, "\x1b[>1;10;0c"},
      {kNothing, "\x1b[=c", [](Screen& s) { s.report_tertiary_device_attributes(); }, "\x1bP!|00000000" + st},
      {kNothing, "\x1b[>q", [](Screen& s) { s.report_version(); }, "\x1bP>|quenlar 0.6.1" + st},
      {kNothing, "\x1b[>0q", [](Screen& s) { s.report_version(); }, "\x1bP>|quenlar 0.6.1" + st},
      {[](Screen& s) { s.reset(80, 24); }, "\x1b[>0q", [](Screen& s) { s.report_version(); },
       "\x1bP>|quenlar 0.6.1" + st},
      // Status and cursor position.
      {kNothing, "\x1b[5n", [](Screen& s) { s.report_status(); }, "\x1b[0n"},
      {[](Screen& s) { s.cursor.cursor_row = 4, s.cursor.cursor_col = 9; }, "\x1b[6n",
       [](Screen& s) { s.report_cursor_position(false); }, "\x1b[5;10R"},
      {[](Screen& s) { s.cursor.cursor_row = 23, s.cursor.cursor_col = 79; }, "\x1b[?6n",
       [](Screen& s) { s.report_cursor_position(true); }, "\x1b[?24;80;1R"},
      // Origin mode: the row counts from the region's top, the column never
      // from the left margin.
      {[](Screen& s) {
         s.margins.scroll_top = 4, s.margins.scroll_bottom = 19, s.modes.origin_mode = true;
         s.modes.lr_margin_mode = true, s.margins.left_margin = 3;
         s.cursor.cursor_row = 4, s.cursor.cursor_col = 6;
       },
       "\x1b[6n", [](Screen& s) { s.report_cursor_position(false); }, "\x1b[1;7R"},
      {[](Screen& s) {
         s.margins.scroll_top = 4, s.margins.scroll_bottom = 19, s.modes.origin_mode = true;
         s.cursor.cursor_row = 6, s.cursor.cursor_col = 0;
       },
       "\x1b[?6n", [](Screen& s) { s.report_cursor_position(true); }, "\x1b[?3;1;1R"},
      // A cursor above the region in origin mode (after SCORC) reports row 1.
      {[](Screen& s) {
         s.margins.scroll_top = 4, s.margins.scroll_bottom = 19, s.modes.origin_mode = true;
         s.cursor.cursor_row = 1, s.cursor.cursor_col = 2;
       },
       "\x1b[6n", [](Screen& s) { s.report_cursor_position(false); }, "\x1b[1;3R"},
      {[](Screen& s) {
         s.margins.scroll_top = 4, s.margins.scroll_bottom = 19, s.modes.origin_mode = true;
         s.cursor.cursor_row = 0, s.cursor.cursor_col = 2;
       },
       "\x1b[?6n", [](Screen& s) { s.report_cursor_position(true); }, "\x1b[?1;3;1R"},
      // Colour scheme.
      {[](Screen& s) { s.colors.default_bg = 0x808080; }, "\x1b[?996n", [](Screen& s) { s.report_color_scheme(); },
       "\x1b[?997;2n"},
      {[](Screen& s) { s.colors.default_bg = 0x7F7F7F; }, "\x1b[?996n", [](Screen& s) { s.report_color_scheme(); },
       "\x1b[?997;1n"},
      // Window sizes.
      {kNothing, "\x1b[18t", [](Screen& s) { s.report_window(18); }, "\x1b[8;24;80t"},
      {kNothing, "\x1b[19t", [](Screen& s) { s.report_window(19); }, "\x1b[9;24;80t"},
      {kNothing, "\x1b[14t", [](Screen& s) { s.report_window(14); }, ""},
      {kNothing, "\x1b[16t", [](Screen& s) { s.report_window(16); }, ""},
      // Kitty keyboard flags and modifyOtherKeys.
      {kNothing, "\x1b[?u", [](Screen& s) { s.report_kitty_keyboard_flags(); }, "\x1b[?0u"},
      {[](Screen& s) { s.modes.kitty_keyboard_flags = 29; }, "\x1b[?u",
       [](Screen& s) { s.report_kitty_keyboard_flags(); }, "\x1b[?29u"},
      {[](Screen& s) { s.modes.modify_other_keys = 2; }, "\x1b[?4m", [](Screen& s) { s.report_modify_other_keys(); },
       "\x1b[>4;2m"},
      {kNothing, "\x1b[>4;?m",
       [](Screen& s) {
         s.parser.csi_buffer = ">4;?";
         s.set_modify_other_keys();
       },
       "\x1b[>4;0m"},
      // ANSI modes.
      {kNothing, "\x1b[4$p", [](Screen& s) { s.report_ansi_mode(4); }, "\x1b[4;2$y"},
      {[](Screen& s) { s.modes.insert_mode = true; }, "\x1b[4$p", [](Screen& s) { s.report_ansi_mode(4); },
       "\x1b[4;1$y"},
      {kNothing, "\x1b[20$p", [](Screen& s) { s.report_ansi_mode(20); }, "\x1b[20;0$y"},
      {kNothing, "\x1b[12$p", [](Screen& s) { s.report_ansi_mode(12); }, "\x1b[12;0$y"},
      {kNothing, "\x1b[0$p", [](Screen& s) { s.report_ansi_mode(0); }, "\x1b[0;0$y"},
      // DECRQSS.
      {[](Screen& s) {
         s.cursor.pen_flags = CellFlag::Bold;
         s.cursor.pen_ul_style = UnderlineStyle::Curly;
         s.cursor.pen_fg = 9;
       },
       "\x1bP$qm" + st, [](Screen& s) { dcs(s, '$', "m"); }, "\x1bP1$r0;1;4:3;91m" + st},
      {kNothing, "\x1bP$qm" + st, [](Screen& s) { dcs(s, '$', "m"); }, "\x1bP1$r0m" + st},
      {[](Screen& s) {
         s.cursor.pen_flags = CellFlag::Bold | CellFlag::Faint | CellFlag::Italic | CellFlag::Blink |
                              CellFlag::Inverse | CellFlag::Hidden | CellFlag::Strike | CellFlag::Wrapped;
         s.cursor.pen_ul_style = UnderlineStyle::Single;
         s.cursor.pen_fg = 3;
         s.cursor.pen_bg = 12;
         s.cursor.pen_ul_color = 5;
         s.cursor.pen_link = 1;
       },
       "\x1bP$qm" + st, [](Screen& s) { dcs(s, '$', "m"); }, "\x1bP1$r0;1;2;3;4;5;7;8;9;33;104m" + st},
      {[](Screen& s) {
         s.cursor.pen_ul_style = UnderlineStyle::Double;
         s.cursor.pen_fg = 200;
         s.cursor.pen_bg = 0x10080FF;
       },
       "\x1bP$qm" + st, [](Screen& s) { dcs(s, '$', "m"); }, "\x1bP1$r0;4:2;38:5:200;48:2::0:128:255m" + st},
      {[](Screen& s) {
         s.cursor.pen_ul_style = UnderlineStyle::Dashed;
         s.cursor.pen_fg = 0x1FFFFFF;
         s.cursor.pen_bg = 0;
       },
       "\x1bP$qm" + st, [](Screen& s) { dcs(s, '$', "m"); }, "\x1bP1$r0;4:5;38:2::255:255:255;40m" + st},
      {[](Screen& s) { s.margins.scroll_top = 2, s.margins.scroll_bottom = 9; }, "\x1bP$qr" + st,
       [](Screen& s) { dcs(s, '$', "r"); }, "\x1bP1$r3;10r" + st},
      {kNothing, "\x1bP$qs" + st, [](Screen& s) { dcs(s, '$', "s"); }, "\x1bP1$r1;80s" + st},
      {[](Screen& s) { s.margins.left_margin = 4, s.margins.right_margin = 9; }, "\x1bP$qs" + st,
       [](Screen& s) { dcs(s, '$', "s"); }, "\x1bP1$r5;10s" + st},
      {kNothing, "\x1bP$q q" + st, [](Screen& s) { dcs(s, '$', " q"); }, "\x1bP1$r0 q" + st},
      {[](Screen& s) { s.cursor.cursor_style = 5; }, "\x1bP$q q" + st, [](Screen& s) { dcs(s, '$', " q"); },
       "\x1bP1$r5 q" + st},
      {kNothing, "\x1bP$qx" + st, [](Screen& s) { dcs(s, '$', "x"); }, "\x1bP0$r" + st},
      {kNothing, "\x1bP$q" + st, [](Screen& s) { dcs(s, '$', ""); }, "\x1bP0$r" + st},
      {kNothing, "\x1bP$qmm" + st, [](Screen& s) { dcs(s, '$', "mm"); }, "\x1bP0$r" + st},
      // XTGETTCAP.
      {kNothing, "\x1bP+q436f" + st, [](Screen& s) { dcs(s, '+', "436f"); }, "\x1bP1+r436F=323536" + st},
      {kNothing, "\x1bP+q544e" + st, [](Screen& s) { dcs(s, '+', "544e"); }, "\x1bP0+r544E" + st},
      {kNothing, "\x1bP+q524742;436f" + st, [](Screen& s) { dcs(s, '+', "524742;436f"); },
       "\x1bP1+r524742=382F382F38" + st + "\x1bP1+r436F=323536" + st},
      {kNothing, "\x1bP+q;636f6c6f7273;;4d73;" + st, [](Screen& s) { dcs(s, '+', ";636f6c6f7273;;4d73;"); },
       "\x1bP1+r636F6C6F7273=323536" + st + "\x1bP1+r4D73=5C455D35323B25703125733B25703225735C303037" + st},
      {kNothing, "\x1bP+q4" + st, [](Screen& s) { dcs(s, '+', "4"); }, "\x1bP0+r4" + st},
      // Invalid UTF-8 (a lone continuation byte) and a non-hex segment.
      {kNothing, "\x1bP+q80;436f" + st, [](Screen& s) { dcs(s, '+', "80;436f"); },
       "\x1bP0+r80" + st + "\x1bP1+r436F=323536" + st},
      {kNothing, "\x1bP+qrm -rf ~;436f" + st, [](Screen& s) { dcs(s, '+', "rm -rf ~;436f"); },
       "\x1bP0+r" + st + "\x1bP1+r436F=323536" + st},
      {kNothing, "\x1bP+q436g" + st, [](Screen& s) { dcs(s, '+', "436g"); }, "\x1bP0+r" + st},
      // Control bytes in the request are dropped before it is read.
      {kNothing, "\x1bP+q43\r6f;\n544e" + st, [](Screen& s) { dcs(s, '+', "43\r6f;\n544e"); },
       "\x1bP1+r436F=323536" + st + "\x1bP0+r544E" + st},
      {kNothing, "\x1bP+q\x01\x02" + st, [](Screen& s) { dcs(s, '+', "\x01\x02"); }, ""},
      {kNothing, "\x1bP$q\tm" + st, [](Screen& s) { dcs(s, '$', "\tm"); }, "\x1bP1$r0m" + st},
  };

  // DECRQM for each private mode, set and reset.
  struct ModeRow {
    std::uint32_t mode;
    std::function<void(Screen&, bool)> put;
    const char* when_set;
    const char* when_reset;
  };
  const ModeRow modes[] = {
      {1, [](Screen& s, bool on) { s.modes.cursor_keys_app = on; }, "1", "2"},
      {6, [](Screen& s, bool on) { s.modes.origin_mode = on; }, "1", "2"},
      {7, [](Screen& s, bool on) { s.modes.autowrap = on; }, "1", "2"},
      {25, [](Screen& s, bool on) { s.cursor.cursor_visible = on; }, "1", "2"},
      {47, [](Screen& s, bool on) { s.modes.alt_screen = on; }, "1", "2"},
      {1047, [](Screen& s, bool on) { s.modes.alt_screen = on; }, "1", "2"},
      {1049, [](Screen& s, bool on) { s.modes.alt_screen = on; }, "1", "2"},
      {69, [](Screen& s, bool on) { s.modes.lr_margin_mode = on; }, "1", "2"},
      {1000, [](Screen& s, bool on) { s.modes.mouse_mode = on ? 1000 : 1003; }, "1", "2"},
      {1002, [](Screen& s, bool on) { s.modes.mouse_mode = on ? 1002 : 0; }, "1", "2"},
      {1003, [](Screen& s, bool on) { s.modes.mouse_mode = on ? 1003 : 1002; }, "1", "2"},
      {1004, [](Screen& s, bool on) { s.modes.focus_events = on; }, "1", "2"},
      {1006, [](Screen& s, bool on) { s.modes.sgr_mouse = on; }, "1", "2"},
      {2004, [](Screen& s, bool on) { s.modes.bracketed_paste = on; }, "1", "2"},
      {2026, [](Screen& s, bool on) { s.modes.sync_output = on; }, "1", "2"},
      {1007, [](Screen& s, bool on) { s.modes.alternate_scroll = on; }, "0", "0"},
      {2031, [](Screen& s, bool on) { s.modes.color_scheme_updates = on; }, "0", "0"},
      {12, [](Screen&, bool) {}, "0", "0"},
      {65535, [](Screen&, bool) {}, "0", "0"},
  };
  for (const ModeRow& m : modes) {
    for (const bool on : {true, false}) {
      const std::string ps = std::to_string(m.mode);
      const auto put = m.put;
      const std::uint32_t mode = m.mode;
      cases.push_back({[put, on](Screen& s) { put(s, on); }, "\x1b[?" + ps + "$p",
                       [mode](Screen& s) { s.report_private_mode(mode); },
                       "\x1b[?" + ps + ";" + (on ? m.when_set : m.when_reset) + "$y"});
    }
  }
  return cases;
}

TEST(Replies, Table) {
  const bool feed_bytes = parser_built();
  for (const ReplyCase& c : reply_cases()) {
    Screen s = host_screen();
    c.setup(s);
    if (feed_bytes) {
      s.feed(c.request);
    } else {
      c.call(s);
    }
    EXPECT_EQ(escape_bytes(s.queues.replies), escape_bytes(c.want)) << "request " << escape_bytes(c.request);
  }
}

TEST(Replies, AppendInRequestOrder) {
  Screen s = host_screen();
  s.queues.replies = "earlier";
  s.report_status();
  s.report_window(18);
  s.report_primary_device_attributes();
  EXPECT_EQ(escape_bytes(s.queues.replies), "earlier\\e[0n\\e[8;24;80t\\e[?62c");
}

TEST(Replies, IdentityQueriesNeedAnIdentity) {
  Screen s(80, 24);
  s.report_primary_device_attributes();
  s.report_secondary_device_attributes();
  s.report_tertiary_device_attributes();
  s.report_version();
  EXPECT_EQ(s.queues.replies, "");
  s.modes.sync_output = true;
  s.report_private_mode(2026);
  EXPECT_EQ(escape_bytes(s.queues.replies), "\\e[?2026;0$y");
}

}  // namespace
}  // namespace quenlar
