#pragma once
// Rows of output exactly as wide as the window, of the kinds whose history
// costs differ: digits, words in 256 colours, and double-width CJK
// characters. Every row differs from its neighbours, as real output does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar::bench {

enum class RowKind : std::uint8_t {
  Digits,   // the row's number, zero-padded to the width
  Colours,  // 8-column words, each in a colour of the 256-colour palette
  Cjk,      // two-column characters from U+4E00..U+9FFF (a digit ends an odd width)
};

struct NamedRowKind {
  RowKind kind;
  std::string_view name;
};
inline constexpr NamedRowKind kRowKinds[] = {
    {RowKind::Digits, "digits"}, {RowKind::Colours, "colours"}, {RowKind::Cjk, "cjk"}};

inline std::optional<RowKind> parse_row_kind(std::string_view name) {
  for (const NamedRowKind& named : kRowKinds) {
    if (named.name == name) return named.kind;
  }
  return std::nullopt;
}

inline std::string_view row_kind_name(RowKind kind) {
  for (const NamedRowKind& named : kRowKinds) {
    if (named.kind == kind) return named.name;
  }
  return "?";
}

// The bytes of row `n`, `cols` columns wide, without a line end. A coloured
// row ends with the colours reset, so the line end is written in the default
// colours.
inline std::string full_width_row_bytes(RowKind kind, std::uint64_t n, std::uint16_t cols) {
  constexpr std::size_t kWordColumns = 8;
  constexpr std::uint32_t kCjkFirst = 0x4E00;
  constexpr std::uint32_t kCjkCount = 0x9FFF - kCjkFirst + 1;
  const std::size_t width = cols;
  std::string out;
  switch (kind) {
    case RowKind::Digits: {
      const std::string number = std::to_string(n);
      if (number.size() < width) out.assign(width - number.size(), '0');
      out += number.substr(number.size() > width ? number.size() - width : 0);
      break;
    }
    case RowKind::Colours:
      for (std::size_t col = 0; col < width; col += kWordColumns) {
        const std::uint64_t word = n * width / kWordColumns + col / kWordColumns;
        out += "\x1b[38;5;" + std::to_string(word * 37 % 256) + "m";
        for (std::size_t i = 0; i < kWordColumns && col + i < width; ++i) {
          out += static_cast<char>('a' + (word + i) % 26);
        }
      }
      out += "\x1b[m";
      break;
    case RowKind::Cjk:
      for (std::size_t i = 0; i < width / 2; ++i) {
        push_utf8(out, kCjkFirst + static_cast<std::uint32_t>((n * 211 + i * 7) % kCjkCount));
      }
      if (width % 2 == 1) out += static_cast<char>('0' + n % 10);
      break;
  }
  return out;
}

// Rows 1 to `count`, each followed by `line_end`.
inline std::string full_width_rows_text(RowKind kind, std::uint64_t count, std::uint16_t cols,
                                        std::string_view line_end) {
  std::string out;
  for (std::uint64_t n = 1; n <= count; ++n) {
    out += full_width_row_bytes(kind, n, cols);
    out += line_end;
  }
  return out;
}

}  // namespace quenlar::bench
