#pragma once
// Decoding shell output into code points, and the UTF-8 encoder that the
// parser and the renderer share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenlar {

inline constexpr std::uint32_t kReplacementChar = 0xFFFD;

// Empties `out` and appends the code points of `bytes`: every well-formed
// sequence gives its code point, every other byte one U+FFFD of its own.
// Returns the bytes consumed; the rest (only ever a valid but incomplete
// sequence at the very end) waits for the next chunk.
std::size_t decode_utf8_stream(std::string_view bytes, std::vector<std::uint32_t>& out);

// Appends the UTF-8 form of one code point (1 to 4 bytes, no validation).
inline void push_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace quenlar
