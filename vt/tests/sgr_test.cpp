// SGR: parameter bytes in, the pen after them.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vt/src/screen/screen.hpp"
#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

struct Pen {
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor ul = kDefaultColor;
  CellFlags flags = 0;
  int ul_style = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Pen& p) {
  return os << "{fg " << p.fg << " bg " << p.bg << " ul " << p.ul << " flags 0x" << std::hex << p.flags << std::dec
            << " style " << p.ul_style << "}";
}

Pen pen_of(const Screen& s) {
  return Pen{s.cursor.pen_fg, s.cursor.pen_bg, s.cursor.pen_ul_color, s.cursor.pen_flags,
             static_cast<int>(s.cursor.pen_ul_style)};
}

void sgr(Screen& s, std::string params) {
  s.parser.csi_buffer = std::move(params);
  s.select_graphic_rendition();
}

constexpr CellFlags kBold = CellFlag::Bold;
constexpr CellFlags kFaint = CellFlag::Faint;
constexpr CellFlags kItalic = CellFlag::Italic;
constexpr CellFlags kBlink = CellFlag::Blink;
constexpr CellFlags kAllSet = CellFlag::Bold | CellFlag::Faint | CellFlag::Italic | CellFlag::Blink |
                              CellFlag::Inverse | CellFlag::Hidden | CellFlag::Strike;

TEST(Sgr, PenAfterParameters) {
  // A pen with everything set, to see what resets and clears take away.
  const Pen full{3, 4, 5, kAllSet, 2};
  struct Case {
    Pen before;
    const char* params;
    Pen want;
  };
  const Case cases[] = {
      // Resets.
      {full, "", Pen{}},
      {full, "0", Pen{}},
      {full, ";", Pen{}},
      // Flags, set and cleared.
      {Pen{}, "1;22", Pen{}},
      {Pen{}, "2;1", Pen{.flags = kBold | kFaint}},
      {Pen{}, "1;2;3;5;7;8;9", Pen{.flags = kAllSet}},
      {Pen{}, "6", Pen{.flags = kBlink}},
      {full, "22;23;25;27;28;29", Pen{3, 4, 5, 0, 2}},
      {full, "23", Pen{3, 4, 5, kAllSet & static_cast<CellFlags>(~kItalic), 2}},
      // Underline styles.
      {Pen{}, "4", Pen{.ul_style = 1}},
      {Pen{}, "4:3", Pen{.ul_style = 3}},
      {Pen{}, "4:5", Pen{.ul_style = 5}},
      {Pen{}, "4:9", Pen{.ul_style = 1}},
      {Pen{}, "4;3", Pen{.flags = kItalic, .ul_style = 1}},
      {Pen{.ul_style = 3}, "4:0", Pen{}},
      {Pen{.ul_style = 3}, "4:", Pen{}},
      {Pen{}, "21", Pen{.ul_style = 2}},
      {Pen{.ul_style = 4}, "24", Pen{}},
      // Basic and bright colours.
      {Pen{}, "31;42", Pen{.fg = 1, .bg = 2}},
      {Pen{}, "37;40", Pen{.fg = 7, .bg = 0}},
      {Pen{}, "90;107", Pen{.fg = 8, .bg = 15}},
      {full, "39;49;59", Pen{.flags = kAllSet, .ul_style = 2}},
      // Indexed and direct colours, both forms.
      {Pen{}, "38;5;196", Pen{.fg = 196}},
      {Pen{}, "38:5:196", Pen{.fg = 196}},
      {Pen{}, "48;5;0", Pen{.bg = 0}},
      {Pen{}, "38;2;10;20;30", Pen{.fg = 0x10A141E}},
      {Pen{}, "38:2::10:20:30", Pen{.fg = 0x10A141E}},
      {Pen{}, "38:2:10:20:30", Pen{.fg = 0x10A141E}},
      {Pen{}, "38:2:7:10:20:30", Pen{.fg = 0x10A141E}},
      {Pen{}, "58:2::255:0:0", Pen{.ul = 0x1FF0000}},
      {Pen{}, "58;5;9", Pen{.ul = 9}},
      {Pen{}, "48:2::1:2:3;1", Pen{.bg = 0x1010203, .flags = kBold}},
      // Mixed forms: colon colour then semicolon codes, and the reverse.
      {Pen{}, "1;38:5:100;48;2;1;2;3;4:2", Pen{.fg = 100, .bg = 0x1010203, .flags = kBold, .ul_style = 2}},
      {Pen{}, "38;5:3", Pen{.fg = 3}},
      {Pen{}, "38:5:3;48:5:4;58:5:5", Pen{.fg = 3, .bg = 4, .ul = 5}},
      // Incomplete colour forms: the code alone is dropped, what follows stands.
      {Pen{}, "38;5", Pen{.flags = kBlink}},
      {Pen{}, "38;2;1;2", Pen{.flags = kBold | kFaint}},
      {Pen{}, "38:5", Pen{}},
      {Pen{}, "38:2:1:2", Pen{}},
      {Pen{}, "38:9:1;1", Pen{.flags = kBold}},
      {Pen{}, "38", Pen{}},
      {Pen{}, "38;1", Pen{.flags = kBold}},
      // Saturation: 99999 counts as 65535, an unknown code.
      {Pen{}, "99999;1", Pen{.flags = kBold}},
      {Pen{}, "38;5;99999", Pen{}},
      // Out of range: an index or component above 255 is ignored as a colour
      // (its parameters are still consumed).
      {Pen{.fg = 7}, "38;5;256", Pen{.fg = 7}},
      {Pen{}, "38;5;256;1", Pen{.flags = kBold}},
      {Pen{}, "48;2;256;0;0;4", Pen{.ul_style = 1}},
      {Pen{}, "38:5:300", Pen{}},
      {Pen{}, "58:2::0:0:65535", Pen{}},
      {Pen{}, "38;2;255;255;255", Pen{.fg = 0x1FFFFFF}},
      // Unknown codes and stray bytes are passed over.
      {Pen{}, "10;26;50;1", Pen{.flags = kBold}},
      {Pen{}, " 1", Pen{.flags = kBold}},
  };
  for (const Case& c : cases) {
    Screen s(10, 3);
    s.cursor.pen_fg = c.before.fg;
    s.cursor.pen_bg = c.before.bg;
    s.cursor.pen_ul_color = c.before.ul;
    s.cursor.pen_flags = c.before.flags;
    s.cursor.pen_ul_style = static_cast<UnderlineStyle>(c.before.ul_style);
    s.cursor.pen_link = 5;
    sgr(s, c.params);
    EXPECT_EQ(pen_of(s), c.want) << "CSI " << c.params << " m";
    EXPECT_EQ(s.cursor.pen_link, 5u) << "CSI " << c.params << " m changed the link";
  }
}

TEST(Sgr, SplitsIntoParallelLists) {
  Screen s(10, 3);
  sgr(s, "1;38:2::4;;5");
  EXPECT_EQ(s.parser.csi_params, (std::vector<std::uint32_t>{1, 38, 2, 0, 4, 0, 5}));
  EXPECT_EQ(s.parser.csi_param_colon, (std::vector<bool>{false, false, true, true, true, false, false}));
}

bool valid_color(CellColor c) {
  return c == kDefaultColor || (c >= 0 && c <= 255) || (c >= kDirectColorBit && c <= (kDirectColorBit | 0xFFFFFF));
}

TEST(Sgr, RandomParametersKeepThePenValid) {
  std::mt19937 rng(4242);
  // Numbers that start colour forms, fill them, or lie just past their range.
  const char* const tokens[] = {"38", "48", "58", "5", "2", "4", "0", "", "255", "256", "300", "99999", "7"};
  for (int round = 0; round < 3000; ++round) {
    std::string params;
    const int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) {
      if (i > 0) params += rng() % 2 == 0 ? ';' : ':';
      params += tokens[rng() % std::size(tokens)];
    }
    Screen s(10, 3);
    sgr(s, params);
    ASSERT_TRUE(valid_color(s.cursor.pen_fg)) << params;
    ASSERT_TRUE(valid_color(s.cursor.pen_bg)) << params;
    ASSERT_TRUE(valid_color(s.cursor.pen_ul_color)) << params;
    ASSERT_LE(static_cast<int>(s.cursor.pen_ul_style), 5) << params;
    ASSERT_EQ(s.cursor.pen_flags & (CellFlag::WidePad | CellFlag::Wrapped), 0) << params;
  }
}

// Whole sequences in one chunk are taken at once, from the SGR cache once
// seen, and the text around them printed in one run: from whatever pen a
// sequence meets, the pens, their styles and the cells printed are those of
// parsing each sequence, which a sequence cut in two always does.
TEST(Sgr, RepeatedSequencesLeaveWhatParsingLeaves) {
  std::mt19937 rng(77);
  const char* const sequences[] = {"31", "1;32", "0", "", "38;5;200", "48;2;1;2;3", "4", "24;39", "7;27;1",
                                   "38;2;255;255;255", "90;105", "2;22", "5;6;25", "58;5;9;59", "1;2;3;4;5;7;8;9;0;31"};
  std::string stream;
  std::vector<std::size_t> cuts;
  for (int i = 0; i < 400; ++i) {
    stream += "\x1b[";
    cuts.push_back(stream.size());
    stream += sequences[rng() % std::size(sequences)];
    stream += "m";
    stream += std::string(rng() % 4, static_cast<char>('a' + i % 26));
    if (i % 9 == 8) stream += "\r\n";
  }
  Screen whole(40, 4);
  whole.feed(stream);
  Screen cut(40, 4);
  std::size_t from = 0;
  for (const std::size_t at : cuts) {
    cut.feed(std::string_view(stream).substr(from, at - from));
    from = at;
  }
  cut.feed(std::string_view(stream).substr(from));
  EXPECT_TRUE(testing::same_screen(whole, cut));
}

}  // namespace
}  // namespace quenlar
