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

namespace utf8_detail {

struct LeadInfo {
  std::uint8_t length;  // 0: not a lead byte
  std::uint8_t second_low;
  std::uint8_t second_high;
};

// The well-formed sequences as the Unicode Standard's table of them gives them.
constexpr LeadInfo lead_info(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr bool is_continuation(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace utf8_detail

// One step of the decoder: the code point at the front of `left` bytes and
// how many bytes it took. A well-formed sequence gives its code point, any
// other byte U+FFFD on its own; length 0 means the bytes end inside a
// sequence that more bytes could still complete.
struct Utf8Unit {
  std::uint32_t cp;
  std::uint32_t length;
};

// decode_utf8_unit where the bytes end inside the sequence that p starts.
Utf8Unit decode_utf8_unfinished(const std::uint8_t* p, std::size_t left);

[[gnu::always_inline]] inline Utf8Unit decode_utf8_unit(const std::uint8_t* p, std::size_t left) {
  using namespace utf8_detail;
  // Branches on the lead byte rather than a table of them: a predicted
  // branch lets the next character's decoding start before this one's
  // length is known.
  const std::uint32_t first = p[0];
  if (first < 0x80) return {first, 1};
  const LeadInfo lead = lead_info(static_cast<std::uint8_t>(first));
  if (lead.length == 0) return {kReplacementChar, 1};
  if (left < lead.length) return decode_utf8_unfinished(p, left);
  const std::uint32_t b1 = p[1];
  if (b1 < lead.second_low || b1 > lead.second_high) return {kReplacementChar, 1};
  if (lead.length == 2) return {(first & 0x1F) << 6 | (b1 & 0x3F), 2};
  const std::uint32_t b2 = p[2];
  if (!is_continuation(static_cast<std::uint8_t>(b2))) return {kReplacementChar, 1};
  if (lead.length == 3) return {(first & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F), 3};
  const std::uint32_t b3 = p[3];
  if (!is_continuation(static_cast<std::uint8_t>(b3))) return {kReplacementChar, 1};
  return {(first & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F), 4};
}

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
