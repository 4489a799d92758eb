#pragma once
// Sixel image data (what a DCS q string carries after the q): its declared
// raster size and the size of what it paints. Only the size matters to the
// grid, so the painter follows the painted extent and the colour registers
// but keeps no pixels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vt/src/imgfmt/image_size.hpp"

namespace quenlar {

// Painting stops at this many pixels each way (16 MiB of RGBA at most).
inline constexpr std::int32_t kSixelMaxSide = 2048;
// Numbers in sixel data stop growing here; every use clamps them lower.
inline constexpr std::uint32_t kSixelNumberLimit = 1'000'000;

// The numbers of a run of digits and ";". Only the first few are kept (no
// command reads more); `count` counts them all.
struct SixelParams {
  static constexpr std::size_t kKept = 5;
  std::array<std::uint32_t, kKept> values{};
  std::size_t count = 0;
  std::size_t next = 0;  // the first byte after the run

  // The i-th number; 0 past the end.
  std::uint32_t operator[](std::size_t i) const { return i < count && i < kKept ? values[i] : 0; }
};

// Reads the numbers at `position`: separated by ";" (an empty field is 0, a
// ";" at the very end adds a final 0), each saturating at kSixelNumberLimit,
// up to the first byte that is neither a digit nor ";". When the byte at
// `position` is neither, no numbers and `next` is `position`.
SixelParams parse_sixel_params(std::string_view bytes, std::size_t position);

// The 16 default colour registers (0xRRGGBB); the others start black.
inline constexpr std::array<std::uint32_t, 16> kSixelDefaultPalette = {
    0x000000, 0x3333CC, 0xCC2121, 0x33CC33, 0xCC33CC, 0x33CCCC, 0xCCCC33, 0x878787,
    0x424242, 0x545499, 0x994242, 0x549954, 0x995499, 0x549999, 0x999954, 0xCCCCCC,
};

struct SixelPainter {
  std::array<std::uint32_t, 256> palette = default_palette();
  std::uint8_t colour = 0;  // the current register
  std::int32_t x = 0;       // the current column
  std::int32_t y = 0;       // the top row of the current band
  std::int32_t width = 0;   // one past the right-most painted column
  std::int32_t height = 0;  // one past the lowest painted row
  std::int32_t raster_width = 0;
  std::int32_t raster_height = 0;

  static constexpr std::array<std::uint32_t, 256> default_palette() {
    std::array<std::uint32_t, 256> p{};
    for (std::size_t i = 0; i < kSixelDefaultPalette.size(); ++i) p[i] = kSixelDefaultPalette[i];
    return p;
  }
};

// Paints the six-pixel column `mask` (bit 0 on top) n times from x on, in the
// current colour, advancing x; nothing past kSixelMaxSide either way.
void paint_sixel(SixelPainter& painter, std::uint8_t mask, std::uint32_t n);

// Runs every command of the data through the painter: repeats, raster
// attributes, colour selections and definitions, carriage returns, new lines
// and sixels; any other byte is passed over.
void paint_sixel_data(SixelPainter& painter, std::string_view data);

// Colour register values (0xRRGGBB) from a colour definition: RGB from
// percentages, HLS on the hue circle where 0 is blue and 120 red.
std::uint32_t sixel_rgb_colour(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
std::uint32_t sixel_hls_colour(std::uint32_t hue, std::uint32_t lightness, std::uint32_t saturation);

// The raster size of data whose first raster attributes declare 1 to 2048
// pixels each way: such an image is placed at that size without decoding.
std::optional<ImageSize> sixel_raster_size(std::string_view data);

// The size of the decoded image: the painted extent, at least the raster
// size; none when either side is 0.
std::optional<ImageSize> decode_sixel_size(std::string_view data);

}  // namespace quenlar
