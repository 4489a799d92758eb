// Answers to the shell: the formatters, and every reply byte for byte.

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace quenlar
