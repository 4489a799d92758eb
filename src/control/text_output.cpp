/*
 * Makes text from a session fit for output. Both functions walk the input as UTF-8 scalars, giving
 * each byte that starts no valid sequence as U+FFFD, and differ only in what they do with special
 * characters.
 */
#include "src/control/text_output.hpp"

#include <cstdio>

#include "base/src/utf8.hpp"

namespace quenlar {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// C0 controls, DEL and the C1 range; the U+FFFD given for a bad byte is not among them.
bool is_control(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Calls visit(code point, its bytes) for each scalar; a byte that does not
// start a well-formed sequence comes as U+FFFD on its own.
template <class Visit>
void for_each_scalar(std::string_view text, Visit visit) {
  while (!text.empty()) {
    if (const auto scalar = decode_utf8_scalar(text)) {
      visit(scalar->code_point, text.substr(0, scalar->length));
      text.remove_prefix(scalar->length);
    } else {
      visit(0xFFFD, kReplacement);
      // Only one byte is skipped, so decoding starts again at the very next byte.
      text.remove_prefix(1);
    }
  }
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for_each_scalar(text, [&](std::uint32_t c, std::string_view bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += bytes;
    }
  });
  return out + "\"";
}

std::string terminal_safe(std::string_view text) {
  std::string out;
  for_each_scalar(text, [&](std::uint32_t c, std::string_view bytes) {
    if (is_control(c)) {
      out += '?';
    } else {
      out += bytes;
    }
  });
  return out;
}

}  // namespace quenlar
