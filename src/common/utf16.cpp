/*
 * Converts text between UTF-8 and UTF-16. Conversion to UTF-16 never fails: when no valid UTF-8
 * sequence starts at a byte, that byte becomes U+FFFD and decoding goes on at the next byte. Back
 * to UTF-8, a high surrogate followed by a low one makes one code point, while a lone surrogate
 * either fails the strict conversion or becomes U+FFFD in the lossy one.
 */
#include "src/common/utf16.hpp"

#include "base/src/utf8.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr std::uint32_t kFirstSupplementary = 0x10000;

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the UTF-8 of the text; a lone surrogate is U+FFFD, or ends the
// conversion with false when `strict`.
bool append_utf8(std::string& out, std::u16string_view utf16, bool strict) {
  out.reserve(out.size() + utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    std::uint32_t code_point = unit;
    if (is_high_surrogate(unit) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1])) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i then skips the
      // low unit.
      code_point = kFirstSupplementary + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                   (static_cast<std::uint32_t>(utf16[i + 1]) - 0xDC00);
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      if (strict) return false;
      code_point = kReplacement;
    }
    push_utf8(out, code_point);
  }
  return true;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto scalar = decode_utf8_scalar(utf8);
    if (!scalar) {
      out += kReplacement;
      utf8.remove_prefix(1);
      continue;
    }
    utf8.remove_prefix(scalar->length);
    if (scalar->code_point < kFirstSupplementary) {
      out += static_cast<char16_t>(scalar->code_point);
    } else {
      const std::uint32_t offset = scalar->code_point - kFirstSupplementary;
      // The reverse split: 0x1F600 leaves offset 0xF600, giving 0xD83D and 0xDE00.
      out += static_cast<char16_t>(0xD800 + (offset >> 10));
      out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
  }
  return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  if (!append_utf8(out, utf16, /*strict=*/true)) return std::nullopt;
  return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view utf16) {
  std::string out;
  // The lossy pass cannot fail, so its result is ignored.
  append_utf8(out, utf16, /*strict=*/false);
  return out;
}

}  // namespace quenlar
