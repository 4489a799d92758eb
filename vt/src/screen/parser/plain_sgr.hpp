#pragma once
// The commonest control sequence by far, taken whole: an SGR of digits and
// ";" only, as colourful output sends it ("\e[1;31m", "\e[0m"). Its numbers
// are split into a fixed array as the parser would split them, without
// collecting the bytes first, so printing can apply it between two pieces of
// text and carry on.

#include <array>
#include <cstddef>
#include <cstdint>

#include "vt/src/screen/parser/params.hpp"

namespace quenlar {

struct PlainSgr {
  // Longest sequence and most numbers taken this way; a longer one goes
  // through the parser, which takes any length.
  static constexpr std::size_t kMaxBytes = 64;
  static constexpr std::size_t kMaxParams = 16;

  std::size_t length = 0;  // bytes up to and including the "m"; 0 when not taken
  std::size_t count = 0;
  std::array<std::uint32_t, kMaxParams> params;  // the first `count` hold the numbers
};

// What taking a plain SGR left: the bytes it took (0: none, it was not one)
// and the pen's style id after it.
struct TakenSgr {
  std::size_t length = 0;
  std::uint32_t pen = 0;
};

// The plain SGR at `bytes` (which follow ESC [): its numbers, split and
// saturated as parse_params splits them, when digits and ";" run up to an
// "m" within the bytes and the limits; else length 0.
inline PlainSgr scan_plain_sgr(const std::uint8_t* bytes, std::size_t n) {
  PlainSgr out;
  std::uint32_t value = 0;
  const std::size_t limit = n < PlainSgr::kMaxBytes ? n : PlainSgr::kMaxBytes;
  for (std::size_t i = 0; i < limit; ++i) {
    const std::uint8_t c = bytes[i];
    if (const auto digit = static_cast<std::uint32_t>(c - '0'); digit < 10) {
      value = value * 10 + digit;
      if (value > kParamMax) value = kParamMax;
    } else if (c == ';') {
      if (out.count + 1 == PlainSgr::kMaxParams) return out;
      out.params[out.count++] = value;
      value = 0;
    } else if (c == 'm') {
      out.params[out.count++] = value;
      out.length = i + 1;
      return out;
    } else {
      break;
    }
  }
  return out;  // not taken: length 0
}

}  // namespace quenlar
