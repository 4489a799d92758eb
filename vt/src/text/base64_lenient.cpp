/*
 * Decodes lenient base64 by mapping each byte through a 256-entry table built at compile time,
 * shifting six bits per symbol into a small accumulator and emitting a byte whenever eight bits
 * are pending; white space maps to a skip mark and any other foreign byte fails the whole decode.
 */
#include "vt/src/text/base64_lenient.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quenlar {
namespace {

constexpr std::int8_t kSkip = -2;
constexpr std::int8_t kBad = -1;

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  table.fill(kBad);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  for (const char c : {'\t', '\n', '\r', ' '}) table[static_cast<unsigned char>(c)] = kSkip;
  return table;
}

constexpr auto kSymbolValue = make_table();

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  // find gives npos when there is no "=", so min turns that into the full length.
  const std::size_t end = std::min(text.find('='), text.size());
  std::string out;
  // Eight symbols reserve 9 bytes; skipped white space only shrinks the real output.
  out.reserve(end / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int pending = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const std::int8_t value = kSymbolValue[static_cast<unsigned char>(text[i])];
    if (value == kSkip) continue;
    if (value == kBad) return std::nullopt;
    // At most 7 bits wait between outputs, so 14 bits of history suffice.
    bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0x3FFF;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      // After two symbols pending is 12, drops to 4, and the byte is bits >> 4.
      out.push_back(static_cast<char>((bits >> pending) & 0xFF));
    }
  }
  return out;
}

}  // namespace quenlar
