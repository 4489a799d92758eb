// Formatters for the answers to the shell.

#include "vt/src/screen/replies/reply_format.hpp"

#include <array>
#include <cstddef>

#include "base/src/utf8.hpp"

namespace quenlar {

namespace {

// Lower-case digits are used by push_rgb_spec, upper-case digits by hex_encode.
constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Weighted luminance (2126 R + 7152 G + 722 B) from which a background counts
// as light.
constexpr std::uint32_t kLightThreshold = 1'280'000;

// Highest palette index a colour can name.
constexpr CellColor kLastPaletteIndex = 255;

// Returns -1 for any non-hex character, so a caller can reject a bad pair with a single sign
// check.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Ten slots hold the largest uint32 (4294967295). Digits are collected least significant first and
// emitted in reverse, so 407 is stored as 7,0,4 and appended as "407". The do-while makes 0 give
// "0".
void push_u32_decimal(std::string& out, std::uint32_t value) {
  std::array<char, 10> digits{};
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

void push_rgb_spec(std::string& out, std::uint32_t color) {
  out += "rgb:";
  // Shifts 16, 8 and 0 select red, green and blue; a "/" separates them, with none after blue.
  for (int shift = 16; shift >= 0; shift -= 8) {
    const std::uint32_t channel = (color >> shift) & 0xFF;
    const char hi = kLowerHex[channel >> 4];
    const char lo = kLowerHex[channel & 0xF];
    out += hi;
    out += lo;
    out += hi;
    out += lo;
    if (shift != 0) out += '/';
  }
}

void push_sgr_color(std::string& out, CellColor color, std::uint32_t base, std::uint32_t bright_base,
                    std::uint32_t extended) {
  if (color < 0) return;
  // A direct colour uses the colon form with an empty colour-space field; 0x102030 with extended
  // 38 gives ";38:2::16:32:48".
  if (is_direct_color(color)) {
    const auto rgb = static_cast<std::uint32_t>(color);
    out += ';';
    push_u32_decimal(out, extended);
    out += ":2::";
    push_u32_decimal(out, (rgb >> 16) & 0xFF);
    out += ':';
    push_u32_decimal(out, (rgb >> 8) & 0xFF);
    out += ':';
    push_u32_decimal(out, rgb & 0xFF);
    return;
  }
  // No such palette entry: nothing names it, so nothing is written.
  if (color > kLastPaletteIndex) return;
  const auto index = static_cast<std::uint32_t>(color);
  out += ';';
  // Foreground index 3 gives ";33", index 12 gives ";94" (90 + 12 - 8), and index 200 gives
  // ";38:5:200".
  if (index < 8) {
    push_u32_decimal(out, base + index);
  } else if (index < 16) {
    push_u32_decimal(out, bright_base + index - 8);
  } else {
    push_u32_decimal(out, extended);
    out += ":5:";
    push_u32_decimal(out, index);
  }
}

std::string format_sgr_color(CellColor color, std::uint32_t base, std::uint32_t bright_base,
                             std::uint32_t extended) {
  std::string out;
  push_sgr_color(out, color, base, bright_base, extended);
  return out;
}

std::string hex_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += kUpperHex[b >> 4];
    out += kUpperHex[b & 0xF];
  }
  return out;
}

std::optional<std::string> hex_decode_utf8(std::string_view text) {
  // Each character is read as half of a pair, so an odd length fails before any decoding; for
  // example, "436F" decodes to "Co".
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_value(text[i]);
    const int lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>((hi << 4) | lo);
  }
  // UTF-8 is checked only once every pair is decoded, since a multi-byte character spans several
  // pairs.
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::string color_scheme_report(std::uint32_t background) {
  const std::uint32_t r = (background >> 16) & 0xFF;
  const std::uint32_t g = (background >> 8) & 0xFF;
  const std::uint32_t b = background & 0xFF;
  // The weights sum to 10000, so luminance ranges from 0 to 2,550,000. 0x808080 gives exactly
  // 1,280,000 and counts as light, while 0x7F7F7F gives 1,270,000 and counts as dark.
  const std::uint32_t luminance = 2126 * r + 7152 * g + 722 * b;
  return luminance >= kLightThreshold ? "\x1b[?997;2n" : "\x1b[?997;1n";
}

}  // namespace quenlar
