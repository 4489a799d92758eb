/*
 * Byte-level helpers for OSC payloads: they take the leading digits of a text, find control
 * characters that a relayed sequence would carry to a client, and repair invalid UTF-8. The repair
 * keeps well-formed sequences as they are and replaces each byte that cannot be decoded with
 * U+FFFD.
 */
#include "vt/src/screen/osc/osc_text.hpp"

#include "base/src/utf8.hpp"

namespace quenlar {

std::string_view take_ascii_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

bool holds_control_characters(std::string_view text, bool allow_tab) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Every C0 control counts, TAB included unless allow_tab is set.
    if (b < 0x20) {
      if (b == '\t' && allow_tab) continue;
      return true;
    }
    if (b == 0x7F) return true;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string to_text_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    if (const auto scalar = decode_utf8_scalar(bytes)) {
      out.append(bytes.substr(0, scalar->length));
      bytes.remove_prefix(scalar->length);
    } else {
      out.append(kReplacement);
      bytes.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace quenlar
