// The renderer: pen and hyperlink writing, spans and cursor tracking, the
// small writers, and comparing cells across Screens.

#include <gtest/gtest.h>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/renderer.hpp"
#include "vt/src/screen/diff/writers.hpp"
#include "vt/tests/diff_test_support.hpp"

namespace quenlar::diff {
namespace {

using quenlar::testing::escape_bytes;
using namespace quenlar::difftest;

// A renderer whose client is known to have no open hyperlink.
Renderer fresh(const Screen& s, std::optional<Pen> pen) {
  Renderer r;
  r.source = &s;
  r.pen = pen;
  // An empty link state marks the client as having no open link. Without it, as in the hyperlink
  // test, the first update_pen writes an OSC 8 close even for link 0.
  r.link.emplace();
  return r;
}

TEST(DiffRenderer, UpdatePenWritesCompleteSgr) {
  const Screen s(10, 2);
  // Pen fields are in the order fg, bg, underline colour, flags, underline style.
  const Pen other{3, kDefaultColor, kDefaultColor, CellFlag::Bold, UnderlineStyle::None};
  struct Case {
    const char* name;
    std::optional<Pen> before;
    CellStyle style;
    std::string want;
  };
  // CellStyle is fg, bg, underline colour, link, flags, underline style. A change writes a
  // complete SGR starting with 0. Colours 8-15 use 90+ and 100+. Curly underline and the underline
  // colour are written in separate colon-form sequences.
  const Case cases[] = {
      {"default from absent", std::nullopt, CellStyle{}, "\x1b[0m"},
      {"bold red", kDefaultPen, CellStyle{1, -1, -1, 0, CellFlag::Bold, UnderlineStyle::None}, "\x1b[0;1;31m"},
      {"inverse bright", kDefaultPen, CellStyle{9, 4, -1, 0, CellFlag::Inverse, UnderlineStyle::None},
       "\x1b[0;7;91;44m"},
      {"indexed and direct", kDefaultPen, CellStyle{200, 0x1102030, -1, 0, 0, UnderlineStyle::None},
       "\x1b[0;38;5;200;48;2;16;32;48m"},
      {"curly with direct underline colour", other, CellStyle{-1, -1, 0x10A0B0C, 0, 0, UnderlineStyle::Curly},
       "\x1b[0;4m\x1b[4:3m\x1b[58:2::10:11:12m"},
      {"every attribute", kDefaultPen,
       CellStyle{-1, -1, 12, 0,
                 CellFlag::Bold | CellFlag::Faint | CellFlag::Italic | CellFlag::Blink | CellFlag::Inverse |
                     CellFlag::Hidden | CellFlag::Strike,
                 UnderlineStyle::Single},
       "\x1b[0;1;2;3;4;5;7;8;9m\x1b[58:5:12m"},
      {"underline colour alone changed",
       Pen{-1, -1, 5, 0, UnderlineStyle::Single}, CellStyle{-1, -1, 6, 0, 0, UnderlineStyle::Single},
       "\x1b[0;4m\x1b[58:5:6m"},
      {"same pen", other, CellStyle{3, -1, -1, 0, CellFlag::Bold, UnderlineStyle::None}, ""},
      {"layout bits ignored", other,
       CellStyle{3, -1, -1, 0, CellFlag::Bold | CellFlag::WidePad | CellFlag::Wrapped, UnderlineStyle::None}, ""},
      {"bright background", kDefaultPen, CellStyle{-1, 15, -1, 0, 0, UnderlineStyle::None}, "\x1b[0;107m"},
  };
  for (const Case& c : cases) {
    Renderer r = fresh(s, c.before);
    // The style fields are compared with the known pen. An equal pen writes nothing.
    r.update_pen(c.style);
    EXPECT_EQ(escape_bytes(r.out), escape_bytes(c.want)) << c.name;
    ASSERT_TRUE(r.pen.has_value());
    // The layout bits WidePad and Wrapped are neither compared nor kept in the stored pen.
    EXPECT_EQ(r.pen->flags & (CellFlag::WidePad | CellFlag::Wrapped), 0) << c.name;
  }
}

TEST(DiffRenderer, HyperlinksWrittenOnlyWhenTheyChange) {
  Screen s(10, 2);
  const std::uint32_t au = add_link(s, "a", "u");
  const std::uint32_t u_only = add_link(s, "", "u");
  const std::uint32_t id_only = add_link(s, "a", "");
  struct Case {
    std::uint32_t link;
    const char* want;
  };
  // A link with no uri (id_only) is written as a close, and so are link 0 and link 99, which lies
  // beyond the table.
  for (const Case& c : {Case{au, "\x1b]8;id=a;u\x1b\\"}, Case{u_only, "\x1b]8;;u\x1b\\"},
                        Case{id_only, "\x1b]8;;\x1b\\"}, Case{0, "\x1b]8;;\x1b\\"}, Case{99, "\x1b]8;;\x1b\\"}}) {
    Renderer r;
    r.source = &s;
    r.pen = kDefaultPen;
    CellStyle st;
    st.link = c.link;
    r.update_pen(st);
    EXPECT_EQ(escape_bytes(r.out), escape_bytes(c.want)) << c.link;
    r.out.clear();
    // The renderer remembers the link it wrote, so an equal second style writes nothing.
    r.update_pen(st);
    EXPECT_EQ(r.out, "") << "written twice: " << c.link;
  }
  // A link switched off again closes it.
  Renderer r = fresh(s, kDefaultPen);
  CellStyle on;
  on.link = au;
  r.update_pen(on);
  r.update_pen(CellStyle{});
  EXPECT_EQ(escape_bytes(r.out), escape_bytes("\x1b]8;id=a;u\x1b\\\x1b]8;;\x1b\\"));
}

TEST(DiffRenderer, ResetPen) {
  const Screen s(4, 1);
  for (const auto& [pen, want] : {std::pair<std::optional<Pen>, std::string>{std::nullopt, "\x1b[0m"},
                                  {Pen{1, -1, -1, 0, UnderlineStyle::None}, "\x1b[0m"},
                                  {kDefaultPen, ""}}) {
    Renderer r = fresh(s, pen);
    // reset_pen writes "\x1b[0m" unless the pen is known to be default. An unknown pen also gets
    // it.
    r.reset_pen();
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.pen, kDefaultPen);
  }
}

TEST(DiffRenderer, SpanCharactersAndSteps) {
  Screen s(6, 1);
  put_wide(s, 0, 0, 0x4E2D);
  // Column 2 is a wide character without its right half. Column 3 holds code 0, and column 5 is a
  // wide character that cannot fit.
  s.write_row(0)[2] = text_cell(0x4E2D);  // wide, right half missing
  s.write_row(0)[3] = text_cell(0);
  s.write_row(0)[4] = cluster_cell(s, 'e', {0x301});
  s.write_row(0)[5] = text_cell(0x4E2D);  // wide in the last column
  struct Case {
    int from, to;
    const char* want;
    int end_col;
  };
  // Case {0, 6}: the UTF-8 of 0x4E2D moves the cursor to column 2. The broken wide cell, the 0 and
  // the wide cell in the last column are each written as a space, and the cluster as 'e' plus its
  // mark. With autowrap off the cursor stops at 5.
  for (const Case c : {Case{0, 6, "\xE4\xB8\xAD  e\xCC\x81 ", 5}, Case{1, 2, " ", 2}, Case{0, 1, "\xE4\xB8\xAD", 2},
                       Case{3, 4, " ", 4}}) {
    Renderer r = fresh(s, kDefaultPen);
    r.autowrap = false;
    // This marks the client cursor as already at (0, from), so the span starts without a CUP.
    r.set_known(0, c.from);
    r.render_span(0, s.row(0), c.from, c.to, false);
    EXPECT_EQ(escape_bytes(r.out), escape_bytes(c.want)) << c.from << ".." << c.to;
    EXPECT_EQ(r.col, c.end_col);
    EXPECT_EQ(r.cursor_state, CursorState::Known);
  }
  Renderer r = fresh(s, kDefaultPen);
  // The cursor stays unknown because nothing was written.
  r.render_span(0, s.row(0), 2, 2, false);
  EXPECT_EQ(r.out, "") << "an empty span writes nothing";
  EXPECT_EQ(r.cursor_state, CursorState::Unknown);
}

TEST(DiffRenderer, CursorSequenceOnlyWhereNeeded) {
  Screen s(4, 3);
  put_text(s, 0, 0, "abcd");
  put_text(s, 1, 0, "efgh");
  struct Case {
    const char* name;
    int from;
    bool continues;
    const char* want;
  };
  for (const Case& c : {Case{"carried by the wrap", 0, true, "e"}, Case{"no continuation", 0, false, "\x1b[2;1He"},
                        Case{"other column", 1, true, "\x1b[2;2Hf"}}) {
    Renderer r = fresh(s, kDefaultPen);
    r.autowrap = true;
    // Filling all 4 columns with autowrap on leaves the cursor at column 3 with a pending wrap.
    r.render_span(0, s.row(0), 0, 4, false);
    EXPECT_EQ(r.cursor_state, CursorState::PendingWrap);
    EXPECT_EQ(r.col, 3);
    r.out.clear();
    // Only a continuation starting at column 0 is carried by the wrap. The other cases need a CUP.
    r.render_span(1, s.row(1), c.from, c.from + 1, c.continues);
    EXPECT_EQ(escape_bytes(r.out), escape_bytes(c.want)) << c.name;
  }
  Renderer r = fresh(s, kDefaultPen);
  r.autowrap = false;
  r.render_span(0, s.row(0), 2, 4, false);
  EXPECT_EQ(escape_bytes(r.out), escape_bytes("\x1b[1;3Hcd"));
  EXPECT_EQ(r.cursor_state, CursorState::Known) << "autowrap off leaves no pending wrap";
  r.out.clear();
  // A continuation without a pending wrap still gets a CUP. The blank row 2 cell is written as a
  // space.
  r.render_span(2, s.row(2), 0, 1, true);
  EXPECT_EQ(escape_bytes(r.out), escape_bytes("\x1b[3;1H ")) << "a continuation needs a pending wrap";
}

TEST(DiffRenderer, Writers) {
  std::string out;
  const auto run = [&](auto f) {
    out.clear();
    f();
    return escape_bytes(out);
  };
  // A region covering all 24 rows is written as a bare CSI r. Otherwise the rows are written
  // 1-based.
  EXPECT_EQ(run([&] { push_scroll_region(out, 0, 23, 24); }), "\\e[r");
  EXPECT_EQ(run([&] { push_scroll_region(out, 2, 9, 24); }), "\\e[3;10r");
  EXPECT_EQ(run([&] { push_cursor_position(out, 0, 0); }), "\\e[1;1H");
  // When disabled, the mode is written as ">4m" whatever the level.
  EXPECT_EQ(run([&] { push_modify_other_keys(out, false, 2); }), "\\e[>4m");
  EXPECT_EQ(run([&] { push_modify_other_keys(out, true, 2); }), "\\e[>4;2m");
  EXPECT_EQ(run([&] { push_private_mode(out, 2004, true); }), "\\e[?2004h");
  EXPECT_EQ(run([&] { push_osc(out, "7", "file://h/x"); }), "\\e]7;file://h/x\\e\\\\");
  EXPECT_EQ(run([&] { push_decimal(out, -42); }), "-42");
  EXPECT_EQ(run([&] { push_decimal(out, 0); }), "0");
  struct Color {
    std::uint32_t base;
    CellColor c;
    const char* want;
  };
  // A negative colour writes nothing. Each output starts with ';' so it can be appended to an SGR
  // already begun. Direct colours carry 0x1000000 above RGB: 0x1000102 gives 0;1;2.
  for (const Color& c : {Color{30, -1, ""}, Color{30, -7, ""}, Color{30, 0, ";30"}, Color{40, 7, ";47"},
                         Color{30, 8, ";90"}, Color{40, 15, ";107"}, Color{30, 16, ";38;5;16"},
                         Color{40, 255, ";48;5;255"}, Color{30, 0x1FFFFFF, ";38;2;255;255;255"},
                         Color{40, 0x1000102, ";48;2;0;1;2"}}) {
    EXPECT_EQ(run([&] { push_sgr_color(out, c.base, c.c); }), c.want) << c.c;
  }
}

TEST(DiffRenderer, CellsComparedByMeaningAcrossScreens) {
  Screen a(4, 1);
  Screen b(4, 1);
  // An extra link in `a` makes its link ids differ from `b`'s for the same link.
  add_link(a, "x", "other");
  const Cell base = text_cell('q');
  const Cell la = linked_cell(a, 'q', add_link(a, "i", "u"));
  const Cell lb = linked_cell(b, 'q', add_link(b, "i", "u"));
  const Cell lb2 = linked_cell(b, 'q', add_link(b, "j", "u"));
  const Cell ca = cluster_cell(a, ' ', {0x301});
  const Cell ca2 = cluster_cell(a, 'e', {0x301});
  // Two clusters added to `b` first give cb a cluster id other than ca2's, so the test can check
  // that clusters compare by content.
  add_cluster(b, 'e', {0x300});
  add_cluster(b, 'e', {0x302});
  const Cell cb = cluster_cell(b, 'e', {0x301});
  Cell wide_pad = base;
  wide_pad.set(CellFlag::WidePad | CellFlag::Wrapped);
  Style bold_style;
  bold_style.flags = CellFlag::Bold;
  const Cell bold = a.make_cell('q', bold_style);
  // One style under other ids in the two tables.
  Style red;
  red.fg = 1;
  (void)a.styles().intern(bold_style);
  const Cell red_a = a.make_cell('q', red);
  const Cell red_b = b.make_cell('q', red);
  const Cell zero = text_cell(0);
  const Cell tail_a = text_cell(kWideTail);
  const Cell tail_b = text_cell(kWideTail);
  struct Case {
    const char* name;
    Cell x, y;
    bool want;
  };
  for (const Case& c : {Case{"same link, other ids", la, lb, true}, Case{"other link id text", la, lb2, false},
                        Case{"link vs none", la, base, false}, Case{"blank with a cluster", ca, text_cell(' '), false},
                        Case{"cluster by content", ca2, cb, true}, Case{"layout flags ignored", wide_pad, base, true},
                        Case{"bold differs", bold, base, false}, Case{"0 is a space", zero, text_cell(' '), true},
                        Case{"right halves", tail_a, tail_b, true},
                        Case{"one style, other ids", red_a, red_b, true}, Case{"other styles", red_a, bold, false}}) {
    // Each pair is compared across two Screens, with each cell resolved through its own Screen's
    // tables.
    EXPECT_EQ(cell_eq(a, c.x, b, c.y), c.want) << c.name;
  }
  Row r1(3, base);
  Row r2(3, base);
  EXPECT_TRUE(row_eq(a, r1, b, r2));
  // row_eq does see the Wrapped flag on a row's last cell, even though cell_eq ignores layout
  // flags.
  r2.back().set(CellFlag::Wrapped);
  EXPECT_FALSE(row_eq(a, r1, b, r2)) << "rows differ in their wrap";
  r2.pop_back();
  EXPECT_FALSE(row_eq(a, r1, b, r2)) << "rows differ in length";
}

TEST(DiffRenderer, ContentLength) {
  Screen s(6, 1);
  // content_length counts up to the last cell that is not blank: 0 for an empty row.
  EXPECT_EQ(content_length(s.row(0)), 0);
  Style bg;
  bg.bg = 2;
  s.write_row(0)[3] = styled_cell(s, ' ', bg);
  EXPECT_EQ(content_length(s.row(0)), 4) << "a coloured blank is content";
  s.write_row(0)[5].set(CellFlag::Wrapped);
  EXPECT_EQ(content_length(s.row(0)), 4) << "a wrap flag alone is not";
}

}  // namespace
}  // namespace quenlar::diff
