/*
 * Tests the sixel decoder in pieces: reading numeric parameters, converting RGB-percentage and HLS
 * colours, and painting through a SixelPainter. The painter tracks colour registers and the
 * painted extent. It is driven either through paint_sixel_data or through paint_sixel directly,
 * and its x, y, width, height, colour and palette are read back afterwards. decode_sixel_size and
 * sixel_raster_size take whole data strings and return an optional ImageSize. The tests check the
 * limit of 2048 on each side (kSixelMaxSide), the cost of hostile input, and random bytes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vt/src/sixel/sixel.hpp"
#include "vt/tests/support/heap_peak.hpp"
#include "vt/tests/support/image_encoders.hpp"

namespace quenlar {
namespace {

// Wraps a width and height in an engaged optional so that the cases compare directly against the
// size functions; std::nullopt stands for no extent.
std::optional<ImageSize> size(std::int32_t w, std::int32_t h) { return ImageSize{w, h}; }

// Copies the values that count reports through operator[], so the result holds count entries even
// where the stored values run out.
std::vector<std::uint32_t> numbers(const SixelParams& p) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < p.count; ++i) out.push_back(p[i]);
  return out;
}

// Each case gives the bytes, the start position, the numbers expected and next, the first index
// not consumed. The cases show several rules: an empty field counts as 0, so ";" gives two zeros;
// reading stops at the first byte that is neither a digit nor ';' ("12x" stops at 2); a start past
// the end yields nothing and keeps next; each number saturates at 1,000,000.
TEST(SixelParams, ReadsNumbersSeparatedBySemicolons) {
  const struct {
    std::string bytes;
    std::size_t position;
    std::vector<std::uint32_t> numbers;
    std::size_t next;
  } cases[] = {
      {"", 0, {}, 0},
      {"#x", 1, {}, 1},
      {"#", 5, {}, 5},
      {"12x", 0, {12}, 2},
      {"1;2;3", 0, {1, 2, 3}, 5},
      {";", 0, {0, 0}, 1},
      {"1;", 0, {1, 0}, 2},
      {";;5~", 0, {0, 0, 5}, 3},
      {"#0050", 1, {50}, 5},
      {"99999999999999999999;1000001", 0, {1'000'000, 1'000'000}, 28},
  };
  for (const auto& c : cases) {
    const SixelParams p = parse_sixel_params(c.bytes, c.position);
    EXPECT_EQ(numbers(p), c.numbers) << c.bytes;
    EXPECT_EQ(p.next, c.next) << c.bytes;
  }
  // A long run is counted whole, keeping the first numbers.
  const SixelParams long_run = parse_sixel_params("1;2;3;4;5;6;7;8", 0);
  // Eight numbers are counted, but index 7 reads 0 while index 4 keeps 5, so only a leading part
  // of a long run is stored.
  EXPECT_EQ(long_run.count, 8u);
  EXPECT_EQ(long_run[4], 5u);
  EXPECT_EQ(long_run[7], 0u);
}

// RGB components are percentages scaled to 0..255 and clamped at 100: 50 gives 0x80 and 20 gives
// 0x33. HLS hue 0 is blue, 120 is red and 240 is green, and hues wrap modulo 360, so 480 lands on
// 120.
TEST(SixelColours, ConvertsRgbPercentagesAndHlsOnTheDecHueCircle) {
  const struct {
    const char* name;
    std::uint32_t got;
    std::uint32_t want;
  } cases[] = {
      {"RGB red", sixel_rgb_colour(100, 0, 0), 0xFF0000},
      {"RGB half", sixel_rgb_colour(50, 20, 1), 0x803303},
      {"RGB clamped", sixel_rgb_colour(200, 1'000'000, 100), 0xFFFFFF},
      {"HLS 120 is red", sixel_hls_colour(120, 50, 100), 0xFF0000},
      {"HLS 0 is blue", sixel_hls_colour(0, 50, 100), 0x0000FF},
      {"HLS 240 is green", sixel_hls_colour(240, 50, 100), 0x00FF00},
      {"HLS 480 wraps to red", sixel_hls_colour(480, 50, 100), 0xFF0000},
      {"HLS 180 is yellow", sixel_hls_colour(180, 50, 100), 0xFFFF00},
      {"HLS no saturation is grey", sixel_hls_colour(77, 50, 0), 0x808080},
      {"HLS lightness clamped to white", sixel_hls_colour(0, 400, 100), 0xFFFFFF},
      {"HLS black", sixel_hls_colour(0, 0, 100), 0x000000},
      {"HLS pale red", sixel_hls_colour(120, 75, 100), 0xFF8080},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(SixelPainter, ColourCommandsDefineAndSelectRegisters) {
  SixelPainter painter;
  // The data defines register 1 as RGB red, register 2 as HLS red, register 3 as HLS blue and
  // register 300 as RGB blue, then selects 7 without a definition. Register 300 lands at 300 &
  // 0xFF, so register numbers wrap into 256 entries. The one '~' paints a full column, so the
  // extent is 1 by 6.
  paint_sixel_data(painter, "#1;2;100;0;0~#2;1;120;50;100#3;1;0;50;100#300;2;0;0;100#7");
  EXPECT_EQ(painter.palette[1], 0xFF0000u);
  EXPECT_EQ(painter.palette[2], 0xFF0000u);
  EXPECT_EQ(painter.palette[3], 0x0000FFu);
  EXPECT_EQ(painter.palette[300 & 0xFF], 0x0000FFu);
  EXPECT_EQ(painter.palette[7], 0x878787u);  // a selection leaves the register as it was
  EXPECT_EQ(painter.colour, 7);
  EXPECT_EQ(painter.width, 1);
  EXPECT_EQ(painter.height, 6);

  // Selecting register 20 and painting shows that the registers from 16 up start black, while 15
  // has a preset grey.
  SixelPainter high;
  paint_sixel_data(high, "#20~");
  EXPECT_EQ(high.colour, 20);
  EXPECT_EQ(high.palette[20], 0x000000u);  // registers past 15 start black
  EXPECT_EQ(high.palette[15], 0xCCCCCCu);
  EXPECT_EQ(high.width, 1);
}

// paint_sixel takes a six-bit column pattern and a repeat count. x advances by the count even for
// empty columns, while width and height grow only with painted pixels. From x = 5, a count of 3000
// stops both x and width at 2048.
TEST(SixelPainter, PaintingStopsAtTheLimitEachWay) {
  SixelPainter p;
  paint_sixel(p, 0x3F, 0);
  EXPECT_EQ(p.x, 0);
  paint_sixel(p, 0, 5);  // an empty column advances without painting
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.width, 0);
  paint_sixel(p, 0x01, 3000);
  EXPECT_EQ(p.x, 2048);
  EXPECT_EQ(p.width, 2048);
  EXPECT_EQ(p.height, 1);
  paint_sixel(p, 0x3F, 1);  // past the right edge: nothing
  EXPECT_EQ(p.height, 1);

  // At y 2046 the band spans rows 2046 to 2051. Pattern 0x3C sets only the bits for rows 2048 and
  // up, so nothing lands. 0x3F adds rows 2046 and 2047, so height becomes 2048. Width is 2 because
  // the first call already moved x to 1.
  SixelPainter band;
  band.y = 2046;
  paint_sixel(band, 0x3C, 1);  // only rows 2048 and below: nothing painted
  EXPECT_EQ(band.height, 0);
  paint_sixel(band, 0x3F, 1);
  EXPECT_EQ(band.height, 2048);
  EXPECT_EQ(band.width, 2);

  // At y 2048 the whole band lies past the limit, so x still advances, clamped at 2048, but width
  // stays 0.
  SixelPainter below;
  below.y = 2048;
  paint_sixel(below, 0x3F, 4000);
  EXPECT_EQ(below.x, 2048);
  EXPECT_EQ(below.width, 0);
}

// Each '-' moves down one six-row band: 341 of them put the band at row 2046, and 342 put it at
// 2052.
std::string new_lines(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

// sixel_raster_size reports a declared raster only when the first one has four numbers and sides
// inside the limit; otherwise it gives nullopt and the decoded extent is used. Data that paints no
// pixel, such as '?' columns or only '$' and '-', decodes to nullopt.
TEST(SixelData, RawRasterSizeOrDecodedExtent) {
  const struct {
    const char* name;
    std::string data;
    std::optional<ImageSize> raster;
    std::optional<ImageSize> decoded;
  } cases[] = {
      {"declared raster is placed as is", "\"1;1;10;10#0~", size(10, 10), size(10, 10)},
      {"raster after other data", "#0~~\"1;1;10;10", size(10, 10), size(10, 10)},
      {"raster too wide is decoded, clamped", "\"1;1;3000;10~", std::nullopt, size(2048, 10)},
      {"raster of 0 is decoded", "\"1;1;0;10~~", std::nullopt, size(2, 10)},
      {"three raster numbers", "\"1;1;10~", std::nullopt, size(1, 6)},
      {"only the first raster counts", "\"1;1;0;0\"1;1;5;5~", std::nullopt, size(5, 6)},
      {"plain sixel", "~", std::nullopt, size(1, 6)},
      {"top pixel only", "@", std::nullopt, size(1, 1)},
      {"empty columns", "???", std::nullopt, std::nullopt},
      {"repeat", "!5~", std::nullopt, size(5, 6)},
      {"repeat of nothing consumes the sixel", "!~", std::nullopt, std::nullopt},
      {"repeat swallows a blank", "!5 ", std::nullopt, std::nullopt},
      {"repeat swallows a blank, then a sixel", "!5 ~", std::nullopt, size(1, 6)},
      {"repeat at the end", "!5", std::nullopt, std::nullopt},
      {"repeat clamped", "!3000~", std::nullopt, size(2048, 6)},
      {"repeats add up to the limit", "!2000~!2000~", std::nullopt, size(2048, 6)},
      {"carriage return overpaints", "~~$~", std::nullopt, size(2, 6)},
      {"new line moves a band down", "~-~~", std::nullopt, size(2, 12)},
      {"band at 2046 paints two rows", new_lines(341) + "~", std::nullopt, size(1, 2048)},
      {"band at 2052 paints nothing", new_lines(342) + "~", std::nullopt, std::nullopt},
      {"only $ and -", "$-$--$", std::nullopt, std::nullopt},
      {"stray bytes are passed over", " 12\r\n\x01~\x7F", std::nullopt, size(1, 6)},
      {"empty", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sixel_raster_size(c.data), c.raster) << c.name;
    EXPECT_EQ(decode_sixel_size(c.data), c.decoded) << c.name;
  }
}

TEST(SixelData, HostileDataCostsLinearTimeAndNoPixels) {
  // 4 MiB (the parser's cap) of full-width repeats over every band: a painter
  // that kept pixels would touch 2048 x 2048 pixels hundreds of times over.
  std::string data = "\"1;1;3000;3000";
  while (data.size() < 4 * 1024 * 1024) data += "!2048~$!9999~-";
  const auto start = std::chrono::steady_clock::now();
  // The raster declares 3000 by 3000, so the extent is decoded and clamped to 2048 by 2048. A zero
  // heap peak within two seconds means decode_sixel_size tracks only the extent, never a pixel
  // buffer.
  const auto peak = testing::heap_peak_during([&] { EXPECT_EQ(decode_sixel_size(data), size(2048, 2048)); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(peak, 0u);
}

// Random strings of up to 199 bytes from command, digit, sixel and stray bytes; any decoded extent
// must stay within 1..kSixelMaxSide on each side. sixel_raster_size is called only to run it over
// the same input.
TEST(SixelData, RandomBytesNeverPassTheLimits) {
  std::mt19937 random(1507);
  const std::string alphabet = "!\"#$-;0123456789~?@_ \x01\x7F";
  for (int round = 0; round < 2000; ++round) {
    std::string data(random() % 200, ' ');
    for (char& ch : data) ch = alphabet[random() % alphabet.size()];
    const auto decoded = decode_sixel_size(data);
    if (decoded) {
      EXPECT_GE(decoded->width, 1);
      EXPECT_LE(decoded->width, kSixelMaxSide);
      EXPECT_GE(decoded->height, 1);
      EXPECT_LE(decoded->height, kSixelMaxSide);
    }
    (void)sixel_raster_size(data);
  }
}

}  // namespace
}  // namespace quenlar
