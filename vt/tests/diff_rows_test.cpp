// The incremental row diff and its scroll forms.

#include <gtest/gtest.h>

#include <string>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/diff/full_redraw.hpp"
#include "vt/src/screen/diff/patch.hpp"
#include "vt/src/screen/diff/renderer.hpp"
#include "vt/src/screen/diff/row_diff.hpp"
#include "vt/src/screen/diff/scroll_diff.hpp"
#include "vt/tests/diff_test_support.hpp"

namespace quenlar::diff {
namespace {

using quenlar::testing::escape_bytes;
using namespace quenlar::difftest;

// The renderer an incremental patch starts with: the client has old's pen
// (the default one here) and no open link; where its cursor is is unknown.
Renderer patch_renderer(const Screen& s, Pen pen = kDefaultPen) {
  Renderer r;
  r.source = &s;
  r.pen = pen;
  r.link.emplace();
  // With the cursor state Unknown, each row patch expected below starts its first write with an
  // absolute CUP.
  r.cursor_state = CursorState::Unknown;
  // Read from the screen at this call, so a test that later changes scroll_bottom must build a new
  // renderer to see it.
  r.bottom = s.margins.scroll_bottom;
  r.autowrap = s.modes.autowrap;
  return r;
}

// Compares now with old and returns the output with escapes spelled out, so ESC reads as \e in the
// expected strings.
std::string row_patch(const Screen& old, const Screen& now, Pen pen = kDefaultPen) {
  Renderer r = patch_renderer(now, pen);
  diff_screen(now, r, &old, 0);
  return escape_bytes(r.out);
}

std::string numbered(int i) { return "line" + std::to_string(i); }

// put_text counts rows and columns from 0 and CUP counts from 1, so the cell at row 5, column 40
// is reached with \e[6;41H; an unchanged row gives an empty patch.
TEST(DiffRows, ChangedSpans) {
  struct Case {
    const char* name;
    void (*old_fill)(Screen&);
    void (*new_fill)(Screen&);
    std::string want;
  };
  const Case cases[] = {
      {"unchanged", [](Screen& s) { put_text(s, 3, 0, "same"); }, [](Screen& s) { put_text(s, 3, 0, "same"); }, ""},
      {"one cell", [](Screen&) {}, [](Screen& s) { put_text(s, 5, 40, "x"); }, "\\e[6;41Hx"},
      {"one coloured cell", [](Screen&) {},
       [](Screen& s) {
         Style red;
         red.fg = 1;
         put_text(s, 5, 40, "x", red);
       },
       "\\e[6;41H\\e[0;31mx"},
      {"right half changed: start at its left half",
       [](Screen& s) {
         // Only column 11 differs, where now holds the right half, yet the patch starts at column
         // 10 with \e[3;11H and writes the whole character as three UTF-8 bytes.
         s.write_row(2)[10] = text_cell(0x4E2D);
         s.write_row(2)[11] = text_cell('x');
       },
       [](Screen& s) { put_wide(s, 2, 10, 0x4E2D); }, "\\e[3;11H\\xE4\\xB8\\xAD"},
      {"shorter text clears the tail", [](Screen& s) { put_text(s, 3, 0, "hello world"); },
       [](Screen& s) { put_text(s, 3, 0, "hi"); }, "\\e[4;2Hi\\e[K"},
      {"shorter coloured text resets the pen first", [](Screen& s) { put_text(s, 3, 0, "hello world"); },
       [](Screen& s) {
         // 'h' now differs by style, so the patch starts at column 1 instead of 2, and the stream
         // returns to the default pen with \e[0m before \e[K.
         Style red;
         red.fg = 1;
         put_text(s, 3, 0, "hi", red);
       },
       "\\e[4;1H\\e[0;31mhi\\e[0m\\e[K"},
      {"row emptied", [](Screen& s) { put_text(s, 7, 5, "gone"); }, [](Screen&) {}, "\\e[8;6H\\e[K"},
      {"two rows", [](Screen&) {},
       [](Screen& s) {
         put_text(s, 0, 0, "ab");
         put_text(s, 1, 78, "yz");
       },
       "\\e[1;1Hab\\e[2;79Hyz"},
  };
  for (const Case& c : cases) {
    Screen old(80, 24);
    Screen now(80, 24);
    c.old_fill(old);
    c.new_fill(now);
    EXPECT_EQ(row_patch(old, now), c.want) << c.name;
  }
}

// Row 1 holds 'abcd' across all four columns, and now adds only its wrap flag. The patch writes
// 'd' again at \e[2;4H and goes on into row 2: with 'ef' there the bytes are 'def', and with row 2
// blank one space is written and the rest erased.
TEST(DiffRows, SoftWrapWrittenAgain) {
  struct Case {
    const char* name;
    void (*fill)(Screen&);
    std::string want;
  };
  const Case cases[] = {
      {"continuation up to its content", [](Screen& s) { put_text(s, 2, 0, "ef"); }, "\\e[2;4Hdef"},
      {"blank continuation still gets one cell", [](Screen&) {}, "\\e[2;4Hd \\e[K"},
      {"wide character at the end", [](Screen& s) { put_wide(s, 1, 2, 0x4E2D); }, "\\e[2;3H\\xE4\\xB8\\xAD \\e[K"},
  };
  for (const Case& c : cases) {
    Screen old(4, 3);
    put_text(old, 1, 0, "abcd");
    c.fill(old);
    // In the wide case put_wide overwrites 'c' and 'd', so the patch starts at the character's
    // left half, \e[2;3H.
    Screen now = old;
    set_wrapped(now, 1);
    EXPECT_EQ(row_patch(old, now), c.want) << c.name;
    // At the region's bottom no continuation is used: only the wrap flag
    // differs, so the last cell is written and nothing carries on.
    now.margins.scroll_bottom = 1;
    // Rebuilt so r.bottom is 1; no CUP to row 3, where the continuation would go, may appear.
    Renderer r = patch_renderer(now);
    diff_screen(now, r, &old, 0);
    EXPECT_EQ(r.out.find("\x1b[3;"), std::string::npos) << c.name << ": " << escape_bytes(r.out);
  }
}

// Row 1 is 'abc' and a blank last cell, wrapped into 'x'; the patch moves to that blank cell at
// (2;4) and erases from it.
TEST(DiffRows, WrapRemovedAtTheClient) {
  Screen old(4, 3);
  put_text(old, 1, 0, "abc");
  set_wrapped(old, 1);
  put_text(old, 2, 0, "x");
  Screen now = old;
  set_wrapped(now, 1, false);
  EXPECT_EQ(row_patch(old, now), "\\e[2;4H\\e[K") << "erasing the last cell drops its wrap";
}

void fill_numbered(Screen& s, int first, int count, int from_row = 0) {
  for (int i = 0; i < count; ++i) put_text(s, from_row + i, 0, numbered(first + i));
}

// Now is old moved up five lines with no store. The non-default starting pen is reset, the bottom
// row takes five line feeds, and rows 20 to 23 of the new rows each get their own CUP.
TEST(DiffScroll, LineFeedsWithoutStore) {
  Screen old(10, 24);
  fill_numbered(old, 0, 24);
  Screen now(10, 24);
  fill_numbered(now, 5, 24);
  now.content.history_lines = 5;
  set_wrapped(now, 18);
  set_wrapped(old, 23);
  Renderer r = patch_renderer(now, Pen{1, -1, -1, 0, UnderlineStyle::None});
  const ScrollOutcome res = diff_with_scrolls(r, old, now, true, nullptr);
  EXPECT_TRUE(res.scrolled);
  EXPECT_TRUE(res.wrote);
  EXPECT_FALSE(res.repainted);
  std::string want = "\\e[0m\\e[24;1H\\n\\n\\n\\n\\n";
  want += "\\e[19;10H ";  // row 18's wrap written again by its last cell, then row 19 carried
  want += "line24";
  // i from 20 to 23 gives \e[21;1Hline25 through \e[24;1Hline28.
  for (int i = 20; i < 24; ++i) want += "\\e[" + std::to_string(i + 1) + ";1H" + numbered(i + 5);
  EXPECT_EQ(escape_bytes(r.out), want);
}

// Only each stream's start is checked, with rfind at 0. The feed count follows the client's
// content, not the lines scrolled: three text rows with the cursor on row 3 give three feeds, and
// one text row with the cursor on row 5 gives five. The last three cases expect a row patch from
// \e[1;1H instead.
TEST(DiffScroll, LineFeedCountAndRefusals) {
  struct Case {
    const char* name;
    int old_rows_with_text;
    int cursor_row;
    std::uint64_t scrolled;
    bool resume;
    int new_top;
    const char* prefix;  // the stream, or its start when it erases rows
  };
  const Case cases[] = {
      {"content height caps the feeds", 3, 3, 10, true, 0, "\\e[24;1H\\n\\n\\n"},
      {"cursor row counts as content", 1, 5, 10, true, 0, "\\e[24;1H\\n\\n\\n\\n\\n"},
      {"more than twice the height: patched in place", 24, 0, 49, true, 0, "\\e[1;1H\\e[K"},
      {"not resuming from the store", 24, 0, 1, false, 0, "\\e[1;1H\\e[K"},
      {"region not at the top", 24, 0, 1, true, 2, "\\e[1;1H\\e[K"},
  };
  for (const Case& c : cases) {
    Screen old(10, 24);
    fill_numbered(old, 100, c.old_rows_with_text);
    old.cursor.cursor_row = c.cursor_row;
    Screen now(10, 24);
    now.margins.scroll_top = c.new_top;
    now.content.history_lines = c.scrolled;
    Renderer r = patch_renderer(now);
    diff_with_scrolls(r, old, now, c.resume, nullptr);
    EXPECT_EQ(escape_bytes(r.out).rfind(c.prefix, 0), 0u) << c.name << ": " << escape_bytes(r.out);
  }
}

TEST(DiffScroll, StoreFormScrollsOneLineAndOneRow) {
  Screen old(10, 24);
  fill_numbered(old, 0, 24);
  Screen now(10, 24);
  fill_numbered(now, 1, 24);
  now.content.history_lines = 1;
  MemoryStore store(10);
  store.push(old.row(0));
  Renderer r = patch_renderer(now);
  const ScrollOutcome res = diff_with_scrolls(r, old, now, true, &store);
  EXPECT_TRUE(res.scrolled);
  EXPECT_EQ(escape_bytes(r.out), "\\e[24;1H\\nline24");
}

TEST(DiffScroll, StoreRowsPaintedWhenTheClientLacksThem) {
  Screen old(10, 24);
  fill_numbered(old, 0, 24);
  Screen now(10, 24);
  fill_numbered(now, 2, 24);
  now.content.history_lines = 2;
  MemoryStore store(10);
  Screen other(10, 1);
  put_text(other, 0, 0, "changed");
  store.push(other.row(0));  // line 0 changed after the client saw it
  store.push(old.row(1));
  Renderer r = patch_renderer(now);
  diff_with_scrolls(r, old, now, true, &store);
  EXPECT_EQ(escape_bytes(r.out), "\\e[1;1Hchanged\\e[24;1H\\n\\n\\e[23;1Hline24\\e[24;1Hline25");
}

// A wrap the client could not be sent while its row was the region's bottom
// moves up with the line feeds of a later frame that resets the region, and
// is written there; one that scrolls into the client's scrollback is written
// before the line feeds, or the screen is repainted when it is the newest
// history row's.
TEST(DiffScroll, WrapsTheClientLacksFollowTheScroll) {
  struct Case {
    const char* name;
    const char* second;  // after the wrap on row 3 and the region 1..4
  };
  const Case cases[] = {
      {"two line feeds: the row is now row 1", "\x1b[r\x1b[6H\n\n"},
      {"SU of one", "\x1b[r\x1b[S"},
      {"SD of one, which scrolls nothing into the history", "\x1b[r\x1b[T"},
      {"a region that does not start at the top", "\x1b[2;6r\x1b[6H\n"},
      {"line feeds and text after them", "\x1b[r\x1b[6H\n\nxy\x1b[1;1Hz"},
      {"a new region of the whole screen", "\x1b[1;6r\x1b[6H\n"},
      {"into the scrollback, not the newest history row", "\x1b[r\x1b[6H\n\n\n\n\n"},
      {"into the scrollback as the newest history row", "\x1b[r\x1b[6H\n\n\n\n"},
  };
  for (const Case& c : cases) {
    Screen host(10, 6);
    host.content.history_limit = 100;
    // \e[4;5H puts the cursor at row 3, column 4, so the ten letters fill columns 4-9 and wrap
    // into row 4; \e[1;4r then makes rows 0 to 3 the region, with the wrapped row at its bottom.
    host.feed("\x1b[4;5Habcdefghij\x1b[1;4r");
    const Screen old = host;
    host.feed(c.second);
    MemoryStore store(10);
    for (const Row& row : host.content.history) store.push(row);

    Screen client(10, 6);
    client.content.history_limit = 100;
    // The client gets a full render of old and then the patch, after which its wrap flags on
    // screen and in history must equal the host's.
    client.feed(render_full_state(old));
    const std::string patch = render_screen_part(old, host, true, &store);
    client.feed(patch);
    for (std::int32_t r = 0; r + 1 < host.rows(); ++r) {
      EXPECT_EQ(client.row(r).back().has(CellFlag::Wrapped), host.row(r).back().has(CellFlag::Wrapped))
          << c.name << ": row " << r << ", patch " << escape_bytes(patch);
    }
    const auto& mine = client.content.history;
    const auto& theirs = host.content.history;
    // ASSERT_EQ returns from the whole test, so a size mismatch also skips the later cases.
    ASSERT_EQ(mine.size(), theirs.size()) << c.name;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      EXPECT_EQ(mine.row(i).back().has(CellFlag::Wrapped), theirs.row(i).back().has(CellFlag::Wrapped))
          << c.name << ": history row " << i << ", patch " << escape_bytes(patch);
    }
  }
}

TEST(DiffScroll, RepaintWhenTheStoreCannotScroll) {
  struct Case {
    const char* name;
    bool drop_oldest;
    int top;
    const char* clear;
  };
  for (const Case& c : {Case{"rows missing from the store", true, 0, "\\e[H\\e[2J"},
                        Case{"scroll region set", false, 3, "\\e[H\\e[J"}}) {
    Screen old(10, 4);
    fill_numbered(old, 0, 4);
    Screen now(10, 4);
    fill_numbered(now, 2, 4);
    now.content.history_lines = 2;
    now.margins.scroll_top = c.top;
    now.cursor.cursor_row = 3;
    now.cursor.cursor_col = 6;
    MemoryStore store(10, 1);
    store.push(old.row(1));
    if (!c.drop_oldest) {
      store = MemoryStore(10);
      store.push(old.row(0));
      store.push(old.row(1));
    }
    Renderer r = patch_renderer(now);
    const ScrollOutcome res = diff_with_scrolls(r, old, now, true, &store);
    EXPECT_TRUE(res.repainted) << c.name;
    const std::string out = escape_bytes(r.out);
    EXPECT_NE(out.find(c.clear), std::string::npos) << c.name << ": " << out;
    const std::string tail = "\\e[4;7H";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << c.name << ": " << out;
    // The history row 'line1' and the screen rows 'line2' to 'line5' must appear as one run joined
    // by CR LF.
    EXPECT_NE(out.find("line1\\r\\nline2\\r\\nline3\\r\\nline4\\r\\nline5"), std::string::npos) << c.name << ": " << out;
  }
}

// The expected bytes turn autowrap on, home and clear, and write the history row 'hhhh' and CR LF.
// Then come 'abcd' and 'e' with no break, because row 0 is wrapped. Autowrap is set off again as
// the screen has it, and the cursor is placed at (1, 1) as \e[2;2H.
TEST(DiffScroll, RepaintGoldenBytes) {
  Screen now(4, 2);
  put_text(now, 0, 0, "abcd");
  set_wrapped(now, 0);
  put_text(now, 1, 0, "e");
  now.modes.autowrap = false;
  now.cursor.cursor_row = 1;
  now.cursor.cursor_col = 1;
  MemoryStore store(4);
  put_text(store.mutable_tables(), 0, 0, "x");
  Row h(4, text_cell('h'));
  store.push(h);
  const HistoryWindow w = store.window(0, 1);
  Renderer r = patch_renderer(now);
  repaint_with_history(now, r, store.tables(), RowsView(std::span<const RowView>(w.rows)), false);
  EXPECT_EQ(escape_bytes(r.out), "\\e[?7h\\e[H\\e[Jhhhh\\r\\nabcde\\e[?7l\\e[2;2H");
}

}  // namespace
}  // namespace quenlar::diff
