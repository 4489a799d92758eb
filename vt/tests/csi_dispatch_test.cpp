// Control sequence classification: which combinations of private marker,
// prefix, intermediate and final take effect, and the functions that the
// dispatcher performs itself.

#include <gtest/gtest.h>

#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::screen_text;

std::string text(const Screen& s) { return screen_text(s); }
std::string insert(const Screen& s) { return s.modes.insert_mode ? "insert" : "replace"; }
std::string style(const Screen& s) {
  const char* shape = s.cursor.cursor_shape == CursorShape::Block ? "block"
                      : s.cursor.cursor_shape == CursorShape::Bar ? "bar"
                                                                  : "underline";
  return std::string(shape) + " " + (s.cursor.cursor_style ? std::to_string(*s.cursor.cursor_style) : "-");
}
std::string kitty(const Screen& s) {
  std::string out = std::to_string(s.modes.kitty_keyboard_flags) + " [";
  for (const std::uint8_t f : s.modes.kitty_keyboard_stack) out += std::to_string(f) + " ";
  return out + "]";
}
std::string position(const Screen& s) {
  return std::to_string(s.cursor.cursor_row) + "," + std::to_string(s.cursor.cursor_col);
}
std::string margins(const Screen& s) {
  return std::to_string(s.margins.scroll_top) + "-" + std::to_string(s.margins.scroll_bottom) + " " +
         std::to_string(s.margins.left_margin) + "-" + std::to_string(s.margins.right_margin);
}

struct Case {
  std::string in;
  std::string (*probe)(const Screen&);
  std::string want;
};

TEST(CsiDispatch, ClassificationAndOwnFunctions) {
  // Each input runs on a 10 x 3 screen holding "abc" on row 0 with the
  // kitty keyboard stack [1 2] and flags 3.
  const Case cases[] = {
      {"\x1b[2J", text, ""},
      {"\x1b[?2J", text, ""},              // DECSED is ED
      {"\x1b[>2J", text, "abc"},           // a prefix: ignored
      {"\x1b[2$J", text, "abc"},           // an intermediate: ignored
      {"\x1b[H\x1b[?K", text, ""},         // DECSEL is EL
      {"\x1b[H\x1b[1 K", text, "abc"},
      {"\x1b[4h", insert, "insert"},
      {"\x1b[4;20h", insert, "insert"},
      {"\x1b[20h", insert, "replace"},
      {"\x1b[>4h", insert, "replace"},
      {"\x1b[?4h", insert, "replace"},      // a private mode, not IRM
      {"\x1b[4h\x1b[4l", insert, "replace"},
      {"\x1b[7 q", style, "bar -"},         // above 6: the shape only
      {"\x1b[4 q", style, "underline 4"},
      {"\x1b[ q", style, "block 0"},
      {"\x1b[6 q", style, "bar 6"},
      {"\x1b[5q", style, "block -"},        // without the blank: nothing
      {"\x1b[>5 q", style, "block -"},
      {"\x1b[2$q", style, "block -"},
      {"\x1b[<u", kitty, "2 [1 ]"},
      {"\x1b[<2u", kitty, "1 []"},
      {"\x1b[<3u", kitty, "0 []"},          // popping past the bottom yields 0
      {"\x1b[<65535u", kitty, "0 []"},
      {"\x1b[=5u", kitty, "5 [1 2 ]"},
      {"\x1b[=37;1u", kitty, "5 [1 2 ]"},   // only five flag bits
      {"\x1b[=4;2u", kitty, "7 [1 2 ]"},
      {"\x1b[=1;3u", kitty, "2 [1 2 ]"},
      {"\x1b[=4;9u", kitty, "4 [1 2 ]"},
      {"\x1b[<1$u", kitty, "3 [1 2 ]"},     // prefix with an intermediate: ignored
      {"\x1b[2;5H\x1b[s\x1b[H\x1b[u", position, "1,4"},
      {"\x1b[2;5H\x1b[s\x1b[H\x1b[>u", position, "0,0"},  // a push, not SCORC
      {"\x1b[2;5H\x1b[>s\x1b[H\x1b[u", position, "0,0"},  // no SCOSC with a prefix
      {"\x1b[2;3r", margins, "1-2 0-9"},
      {"\x1b[0;0r", margins, "0-2 0-9"},
      {"\x1b[2;99r", margins, "1-2 0-9"},
      {"\x1b[3;3s", margins, "0-2 0-9"},     // DECLRMM off: a cursor save
      {"\x1b[1*x\x1b[2J", text, ""},        // an ignored sequence leaves the parser ready
      {"\x1b[2;5H\x1b[1;1 H", position, "1,4"},
      {"\x1b[2;5H\x1b[=H", position, "1,4"},
      {"\x1b[2;5H\x1b[<c\x1b[=c\x1b[>c\x1b[c", position, "1,4"},
      {"\x1b[3;2H\x1b[?5m\x1b[?4m\x1b[>4;1m\x1b[<1m", position, "2,1"},
      {"\x1b[5S", text, ""},
      {"\x1b[T", text, "|abc"},
      {"\x1b[99T", text, ""},
      {"\x1b[2;2H\x1b[M\x1b[H\x1b[L", text, "|abc"},
      {"\x1b[2G\x1b[P", text, "ac"},
      {"\x1b[2G\x1b[@", text, "a bc"},
      {"\x1b[2G\x1b[X", text, "a c"},
      {"\x1b[2G\x1b[2X", text, "a"},
      {"\x1b[2G\x1b[1K", text, "  c"},
      {"\x1b[14t\x1b[16t\x1b[2J", text, ""},
  };
  for (const Case& c : cases) {
    Screen s(10, 3);
    s.feed("abc");
    s.modes.kitty_keyboard_stack = {1, 2};
    s.modes.kitty_keyboard_flags = 3;
    s.feed(c.in);
    EXPECT_EQ(c.probe(s), c.want) << escape_bytes(c.in);
  }
}

TEST(CsiDispatch, SeventyThousandDigitsSaturateAndStillComplete) {
  Screen s(10, 3);
  s.feed("\x1b[" + std::string(70000, '9') + "Gx");
  EXPECT_EQ(s.parser.csi_buffer.size(), 0x10000u);  // capped, not grown with the input
  s.feed("\x1b[3;" + std::string(70000, '9') + "Hy");
  EXPECT_EQ(screen_text(s), "         x||         y");
  EXPECT_EQ(s.parser.parser_state, ParserState::Ground);
}

TEST(CsiDispatch, SplitAcrossChunksStillApplies) {
  Screen s(10, 3);
  s.feed("\x1b[2");
  s.feed(";4");
  s.feed("H");
  EXPECT_EQ(position(s), "1,3");
}

}  // namespace
}  // namespace quenlar
