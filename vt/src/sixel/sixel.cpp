/*
 * Measures sixel image data without keeping any pixels. paint_sixel_data walks the stream byte by
 * byte; parse_sixel_params reads the numbers after '!', '"' and '#'; and paint_sixel moves the pen
 * in a SixelPainter, growing its width and height to cover each painted row, capped at
 * kSixelMaxSide. Colour definitions are converted to packed 0xRRGGBB values and stored in the
 * painter's palette. decode_sixel_size takes the larger of the painted extent and the declared
 * raster size, while sixel_raster_size reads only the first raster declaration.
 */
#include "vt/src/sixel/sixel.hpp"

#include <algorithm>
#include <cmath>

namespace quenlar {
namespace {

constexpr char kRepeat = '!';
constexpr char kRaster = '"';
constexpr char kColour = '#';
constexpr char kCarriageReturn = '$';
constexpr char kNewLine = '-';
// A sixel byte minus 0x3F gives six bits, one per row of the band; bit 0 is the top row.
constexpr unsigned char kFirstSixel = 0x3F;
constexpr unsigned char kLastSixel = 0x7E;
// Any Pu other than 1 is read as RGB.
constexpr std::uint32_t kHlsSelector = 1;  // Pu of a colour definition
constexpr std::int32_t kBandHeight = 6;

bool is_param_byte(char c) { return (c >= '0' && c <= '9') || c == ';'; }

bool is_sixel(unsigned char c) { return c >= kFirstSixel && c <= kLastSixel; }

std::int32_t clamp_side(std::uint32_t v) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(v, kSixelMaxSide));
}

// Maps 0..1 to 0..255 with rounding, so 0.5 becomes 128.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); }

std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r << 16 | g << 8 | b; }

// The register is the first number's low byte, so #258 selects register 2. Five or more numbers
// define that register before it is selected; fewer only select it; an empty '#' does nothing.
void define_or_select_colour(SixelPainter& painter, const SixelParams& p) {
  if (p.count == 0) return;
  const auto reg = static_cast<std::uint8_t>(p[0] & 0xFF);
  if (p.count >= 5) {
    painter.palette[reg] =
        p[1] == kHlsSelector ? sixel_hls_colour(p[2], p[3], p[4]) : sixel_rgb_colour(p[2], p[3], p[4]);
  }
  painter.colour = reg;
}

}  // namespace

// Returns a count of 0, with next unchanged, when no parameter byte stands at position. Empty
// fields count as 0, so "5;" has a count of 2. Numbers past kKept are counted but not stored, and
// digits saturate at kSixelNumberLimit.
SixelParams parse_sixel_params(std::string_view bytes, std::size_t position) {
  SixelParams params;
  params.next = position;
  if (position >= bytes.size() || !is_param_byte(bytes[position])) return params;
  std::uint32_t current = 0;
  const auto push = [&] {
    if (params.count < SixelParams::kKept) params.values[params.count] = current;
    ++params.count;
    current = 0;
  };
  std::size_t i = position;
  for (; i < bytes.size() && is_param_byte(bytes[i]); ++i) {
    if (bytes[i] == ';') {
      push();
    } else {
      current = std::min(current * 10 + static_cast<std::uint32_t>(bytes[i] - '0'), kSixelNumberLimit);
    }
  }
  push();
  params.next = i;
  return params;
}

void paint_sixel(SixelPainter& painter, std::uint8_t mask, std::uint32_t n) {
  if (painter.x >= kSixelMaxSide || n == 0) return;
  // Columns past the limit are clipped, and x advances only by the clipped amount, so it never
  // passes kSixelMaxSide.
  const auto columns = static_cast<std::int32_t>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(kSixelMaxSide - painter.x)));
  if (painter.y < kSixelMaxSide) {
    // Only the rows of the band above the limit are painted.
    const std::int32_t rows_left = kSixelMaxSide - painter.y;
    // For example, with y two rows above the limit, rows_left is 2 and visible is 0b11.
    const unsigned visible = rows_left >= kBandHeight ? 0x3Fu : (1u << rows_left) - 1;
    const unsigned painted = mask & visible;
    if (painted != 0) {
      // The highest set bit is the lowest painted row; for painted 0b101 it is 2, so height
      // reaches y+3.
      const int lowest = 31 - __builtin_clz(painted);
      painter.width = std::max(painter.width, painter.x + columns);
      painter.height = std::max(painter.height, painter.y + lowest + 1);
    }
  }
  painter.x += columns;
}

void paint_sixel_data(SixelPainter& painter, std::string_view data) {
  std::size_t i = 0;
  while (i < data.size()) {
    const char c = data[i];
    switch (c) {
      case kRepeat: {
        const SixelParams p = parse_sixel_params(data, i + 1);
        const std::uint32_t n = std::min<std::uint32_t>(p[0], kSixelMaxSide);
        i = p.next;
        // The byte after the count is consumed even when it is not a sixel.
        if (i < data.size()) {
          const auto target = static_cast<unsigned char>(data[i]);
          if (is_sixel(target)) paint_sixel(painter, static_cast<std::uint8_t>(target - kFirstSixel), n);
          ++i;
        }
        break;
      }
      case kRaster: {
        const SixelParams p = parse_sixel_params(data, i + 1);
        // Only a declaration with four numbers sets the size, taken from the third and fourth; the
        // first two are ignored.
        if (p.count >= 4) {
          painter.raster_width = clamp_side(p[2]);
          painter.raster_height = clamp_side(p[3]);
        }
        i = p.next;
        break;
      }
      case kColour: {
        const SixelParams p = parse_sixel_params(data, i + 1);
        define_or_select_colour(painter, p);
        i = p.next;
        break;
      }
      // '$' returns to column 0 of the same band without moving down.
      case kCarriageReturn:
        painter.x = 0;
        ++i;
        break;
      case kNewLine:
        painter.x = 0;
        // Every band from the limit down paints nothing, so y stops there.
        painter.y = std::min(painter.y + kBandHeight, kSixelMaxSide);
        ++i;
        break;
      default:
        if (is_sixel(static_cast<unsigned char>(c))) {
          paint_sixel(painter, static_cast<std::uint8_t>(static_cast<unsigned char>(c) - kFirstSixel), 1);
        }
        ++i;
        break;
    }
  }
}

std::uint32_t sixel_rgb_colour(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  // Percentages are scaled with rounding, so 50 becomes (50*255+50)/100 = 128.
  const auto scale = [](std::uint32_t v) { return (std::min<std::uint32_t>(v, 100) * 255 + 50) / 100; };
  return pack(scale(red), scale(green), scale(blue));
}

std::uint32_t sixel_hls_colour(std::uint32_t hue, std::uint32_t lightness, std::uint32_t saturation) {
  // The hue is shifted back by 120 degrees, and the 64-bit arithmetic plus 360 keeps the result in
  // 0..359. Hue 0 at lightness 50 and saturation 100 gives circle 240, h 4, c 1 and x 0, and so
  // 0x0000FF.
  const auto circle = static_cast<float>(((static_cast<std::int64_t>(hue) - 120) % 360 + 360) % 360);
  const float l = static_cast<float>(std::min<std::uint32_t>(lightness, 100)) / 100.0f;
  const float s = static_cast<float>(std::min<std::uint32_t>(saturation, 100)) / 100.0f;
  const float h = circle / 60.0f;
  const float c = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
  const float x = (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f)) * c;
  const float m = l - c / 2.0f;
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  return pack(channel(r + m), channel(g + m), channel(b + m));
}

std::optional<ImageSize> sixel_raster_size(std::string_view data) {
  // Only the first raster byte in the data is read.
  const std::size_t at = data.find(kRaster);
  if (at == std::string_view::npos) return std::nullopt;
  const SixelParams p = parse_sixel_params(data, at + 1);
  if (p.count < 4) return std::nullopt;
  const auto in_range = [](std::uint32_t v) { return v >= 1 && v <= static_cast<std::uint32_t>(kSixelMaxSide); };
  // A side of 0 or above kSixelMaxSide gives no size at all.
  if (!in_range(p[2]) || !in_range(p[3])) return std::nullopt;
  return ImageSize{static_cast<std::int32_t>(p[2]), static_cast<std::int32_t>(p[3])};
}

std::optional<ImageSize> decode_sixel_size(std::string_view data) {
  SixelPainter painter;
  paint_sixel_data(painter, data);
  // Each side is the larger of the painted and declared extents; no size is returned when either
  // side is 0, as with no raster declaration and nothing painted.
  const std::int32_t w = std::min(std::max(painter.width, painter.raster_width), kSixelMaxSide);
  const std::int32_t h = std::min(std::max(painter.height, painter.raster_height), kSixelMaxSide);
  if (w < 1 || h < 1) return std::nullopt;
  return ImageSize{w, h};
}

}  // namespace quenlar
