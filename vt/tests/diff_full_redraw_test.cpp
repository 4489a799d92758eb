// The full redraw, the scrollback replay and the resume redraw.

#include <gtest/gtest.h>

#include <string>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/diff/full_redraw.hpp"
#include "vt/tests/diff_test_support.hpp"

namespace quenlar::diff {
namespace {

using quenlar::testing::escape_bytes;
using namespace quenlar::difftest;

// The exact stream for a default screen. It resets each mode, the SGR pen and the hyperlink,
// resets the region, homes, clears and shows the cursor. BlankScreen checks both the content and
// the order.
const std::string kBlankRedraw =
    "\x1b[?1049l\x1b[=0;1u\x1b[>4m\x1b[0m\x1b]8;;\x1b\\\x1b[?6l\x1b[?7h\x1b[?1l\x1b[?2004l\x1b[?1004l"
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[r\x1b[H\x1b[2J\x1b[?25h";

TEST(DiffFullRedraw, BlankScreen) {
  // Both sides go through escape_bytes, so a mismatch prints readable escapes.
  EXPECT_EQ(escape_bytes(render_full_state(Screen(80, 24))), escape_bytes(kBlankRedraw));
}

TEST(DiffFullRedraw, ModesAndContent) {
  struct Case {
    const char* name;
    void (*setup)(Screen&);
    std::string find;  // must appear in the stream
  };
  const Case cases[] = {
      {"text needs no cursor sequence",
       [](Screen& s) {
         // "hi" ends with the client cursor already at (0, 2), which is where cursor_col puts it.
         // That is why no CUP appears between "hi" and the show-cursor sequence.
         put_text(s, 0, 0, "hi");
         s.cursor.cursor_col = 2;
       },
       "\x1b[H\x1b[2Jhi\x1b[?25h"},
      {"hidden cursor", [](Screen& s) { s.cursor.cursor_visible = false; }, "\x1b[2J\x1b[?25l"},
      {"mouse 1000", [](Screen& s) { s.modes.mouse_mode = 1000; }, "\x1b[?1002l\x1b[?1003l\x1b[?1000h\x1b[?1006l"},
      {"mouse 1002", [](Screen& s) { s.modes.mouse_mode = 1002; }, "\x1b[?1000l\x1b[?1003l\x1b[?1002h"},
      {"mouse 1003", [](Screen& s) { s.modes.mouse_mode = 1003; }, "\x1b[?1000l\x1b[?1002l\x1b[?1003h"},
      {"modes on",
       [](Screen& s) {
         // Each field maps to one expected piece: autowrap off to ?7l, cursor keys to ?1h,
         // modify_other_keys 2 to >4;2m, and kitty flags 3 to =3;1u. The DECSCUSR for cursor_style
         // 5 is checked by the next case.
         s.modes.autowrap = false;
         s.modes.cursor_keys_app = true;
         s.modes.bracketed_paste = true;
         s.modes.focus_events = true;
         s.modes.sgr_mouse = true;
         s.cursor.cursor_style = 5;
         s.modes.modify_other_keys = 2;
         s.modes.kitty_keyboard_flags = 3;
       },
       "\x1b[?1049l\x1b[=3;1u\x1b[>4;2m\x1b[0m\x1b]8;;\x1b\\\x1b[?6l\x1b[?7l\x1b[?1h\x1b[?2004h\x1b[?1004h"},
      {"cursor style", [](Screen& s) { s.cursor.cursor_style = 5; }, "\x1b[?1006l\x1b[5 q\x1b[r"},
      {"scroll region, pen and cursor",
       [](Screen& s) {
         // The 0-based region 2..9 is written 1-based as 3;10r. Foreground 2 becomes 0;32m, and
         // the cursor at (4, 7) becomes 5;8H, written after the content.
         s.margins.scroll_top = 2;
         s.margins.scroll_bottom = 9;
         s.cursor.pen_fg = 2;
         s.cursor.cursor_row = 4;
         s.cursor.cursor_col = 7;
       },
       "\x1b[3;10r\x1b[H\x1b[2J\x1b[0;32m\x1b[5;8H\x1b[?25h"},
      {"soft wrap carried by the client",
       [](Screen& s) {
         // A full row of 'a' marked as wrapped is followed directly by 'b' with no CR LF or CUP,
         // because the client's autowrap carries the 'b' onto row 1.
         put_text(s, 0, 0, std::string(80, 'a'));
         set_wrapped(s, 0);
         put_text(s, 1, 0, "b");
         s.cursor.cursor_row = 1;
         s.cursor.cursor_col = 1;
       },
       std::string(80, 'a') + "b\x1b[?25h"},
  };
  // A fresh 80 x 24 screen per case. Only a substring is checked, so each case is independent of
  // the rest of the stream.
  for (const Case& c : cases) {
    Screen s(80, 24);
    c.setup(s);
    const std::string out = render_full_state(s);
    EXPECT_NE(out.find(c.find), std::string::npos) << c.name << ": " << escape_bytes(out);
  }
}

TEST(DiffFullRedraw, AlternateScreenDrawsTheMainOneFirst) {
  Screen s(10, 3);
  s.modes.alt_screen = true;
  s.modes.kitty_keyboard_flags = 1;
  // The main screen's kitty state (flags 4) is held here while the alternate screen is active. The
  // redraw writes it before switching.
  s.modes.saved_kitty_keyboard = std::pair<std::uint8_t, std::vector<std::uint8_t>>{4, {}};
  // saved_grid holds the main screen's rows while alt_screen is set. The 'm' in its corner shows
  // that the main grid is drawn first.
  s.content.saved_grid = {blank_row(10), blank_row(10), blank_row(10)};
  s.content.saved_grid[0][0] = text_cell('m');
  put_text(s, 1, 0, "alt");
  s.cursor.cursor_row = 1;
  s.cursor.cursor_col = 3;
  const std::string out = render_full_state(s);
  // The main grid ('m') is drawn first, then ?1049h switches screens and the alternate's flags (1)
  // are set. The alternate grid is then cleared and drawn, with CUP 2;1H leading to "alt".
  const std::string want_mid = "\x1b[?1006l\x1b[r\x1b[H\x1b[2Jm\x1b[?1049h\x1b[=1;1u\x1b[r\x1b[H\x1b[2J\x1b[2;1Halt\x1b[?25h";
  // The 8 bytes of ?1049l plus the 7 bytes of =4;1u make up the first 15 bytes.
  EXPECT_EQ(escape_bytes(out.substr(0, 15)), escape_bytes("\x1b[?1049l\x1b[=4;1u")) << "main screen's flags first";
  EXPECT_NE(out.find(want_mid), std::string::npos) << escape_bytes(out);
}

TEST(DiffReplay, GoldenAndWraps) {
  Screen s(80, 24);
  Row a = blank_row(80);
  a[0] = text_cell('a');
  Row b = blank_row(80);
  b[0] = text_cell('b');
  const std::vector<Row> rows{a, b};
  // The replay writes a reset preamble and the given prefix. Rows are joined by "\r\n", and the
  // last row ends with "\r" plus one '\n' per row of the target screen: 24 here.
  EXPECT_EQ(escape_bytes(render_history_replay(s, s, std::span<const Row>(rows), "\x1b[H\x1b[2J")),
            escape_bytes("\x1b[?1049l\x1b[r\x1b[?6l\x1b[?7h\x1b[0m\x1b]8;;\x1b\\\x1b[H\x1b[2Ja\r\nb\r" +
                         std::string(24, '\n')));

  Screen t(4, 2);
  Row w(4, text_cell('w'));
  // The wrapped row 'w' runs straight into "b". The last row is wrapped too but still gets "\r"
  // plus two newlines for the 2-row target.
  w.back().set(CellFlag::Wrapped);
  Row last(4, text_cell('z'));
  last.back().set(CellFlag::Wrapped);
  const std::vector<Row> wrapped{w, b, last};
  const std::string out = render_history_replay(t, s, std::span<const Row>(wrapped), "");
  EXPECT_NE(out.find("wwwwb\r\nzzzz\r\n\n"), std::string::npos)
      << "a wrapped row continues, the last one never: " << escape_bytes(out);

  // With no rows, even the prefix is not written.
  EXPECT_EQ(render_history_replay(s, s, std::span<const Row>(), "x"), "");
}

TEST(DiffReplay, LinksResolvedByTheTablesAndClosedAtTheEnd) {
  Screen s(4, 2);
  Screen tables(1, 1);
  Row r = blank_row(4);
  Style style;
  style.fg = 3;
  // The link lives only in the table of `tables`, the second argument, so the replay must resolve
  // it there and not in `s`.
  r[0] = linked_cell(tables, 'l', add_link(tables, "", "http://x"), style);
  const std::vector<Row> rows{r};
  const std::string out = render_history_replay(s, tables, std::span<const Row>(rows), "");
  // The pen and link open before 'l'. The SGR reset and the link close come after the last row,
  // before the trailing "\r\n\n".
  EXPECT_NE(out.find("\x1b[0;33m\x1b]8;;http://x\x1b\\l\x1b[0m\x1b]8;;\x1b\\\r\n\n"), std::string::npos)
      << escape_bytes(out);
}

TEST(DiffResume, HistoryPartOnlyWithAFittingStore) {
  Screen old(4, 2);
  Screen now(4, 2);
  now.content.history_lines = 2;
  now.cursor.cursor_style = std::nullopt;
  // The cursor styles differ, so each resume is followed by "\x1b[0 q".
  old.cursor.cursor_style = 3;
  const std::string full = render_full_state(now);
  EXPECT_EQ(escape_bytes(render_resume(now, old, true, nullptr)), escape_bytes(full + "\x1b[0 q"));
  // A store 5 cells wide does not match the 4-column screen, so no history part is written.
  MemoryStore narrow(5);
  narrow.push(blank_row(5));
  narrow.push(blank_row(5));
  EXPECT_EQ(render_resume(now, old, true, &narrow), full + "\x1b[0 q") << "store of another width";

  old.cursor.cursor_style = std::nullopt;
  // With equal cursor styles there is no suffix. The output is the replay of the stored rows
  // behind "\x1b[H\x1b[J", followed by the full redraw.
  MemoryStore store(4);
  store.push(Row(4, text_cell('p')));
  store.push(Row(4, text_cell('q')));
  const std::string with = render_resume(now, old, true, &store);
  EXPECT_EQ(with.rfind("\x1b[?1049l\x1b[r\x1b[?6l\x1b[?7h\x1b[0m\x1b]8;;\x1b\\\x1b[H\x1b[Jpppp\r\nqqqq\r\n\n", 0), 0u)
      << escape_bytes(with);
  EXPECT_EQ(with.substr(with.size() - full.size()), full);
  EXPECT_EQ(render_resume(now, old, false, &store), full) << "not resuming";

  MemoryStore late(4, 1);
  late.push(Row(4, text_cell('q')));
  // In this store only the 'q' row is kept, and the replay starts with a full clear ("\x1b[2J")
  // instead of "\x1b[J".
  const std::string gap = render_resume(now, old, true, &late);
  EXPECT_NE(gap.find("\x1b[H\x1b[2Jqqqq"), std::string::npos) << "older lines gone: " << escape_bytes(gap);
}

}  // namespace
}  // namespace quenlar::diff
