/*
 * Classifies code points as Unicode White_Space and trims UTF-8 text with that test. Leading
 * characters are decoded with decode_utf8_scalar and trailing ones with decode_last_utf8_scalar,
 * and the result is a view into the caller's text.
 */
#include "base/src/white_space.hpp"

#include "base/src/utf8.hpp"

namespace quenlar {

bool is_unicode_white_space(std::uint32_t c) {
  if (c <= 0x20) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  }
  if (c < 0x85) {
    return false;
  }
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // U+200B, the zero-width space, lies just past this range and is not white space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto first = decode_utf8_scalar(text);
    if (!first || !is_unicode_white_space(first->code_point)) {
      break;
    }
    text.remove_prefix(first->length);
  }
  while (!text.empty()) {
    // A malformed tail such as a lone 0x85 byte decodes to none and ends the trim.
    const auto last = decode_last_utf8_scalar(text);
    if (!last || !is_unicode_white_space(last->code_point)) {
      break;
    }
    text.remove_suffix(last->length);
  }
  return text;
}

}  // namespace quenlar
