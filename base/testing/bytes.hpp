#pragma once
// Test support: byte strings written the way the tables of cases write them,
// and printed escaped so a failing comparison shows every control byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenlar::testing {

// "\e[1m" style rendering: printable ASCII as is, ESC as \e, BEL as \a, other
// bytes as \xHH, the backslash doubled.
inline std::string escape_bytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0x1B) {
      out += "\\e";
    } else if (b == 0x07) {
      out += "\\a";
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

inline std::string escape_bytes(const std::vector<std::uint8_t>& bytes) {
  return escape_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Bytes from a hex text such as "08 02 10 00" (blanks ignored).
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (const char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

}  // namespace quenlar::testing
