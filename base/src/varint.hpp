#pragma once
// Base-128 varints: seven bits per byte, least significant group first, the
// top bit set on every byte but the last. The wire codec and the packed
// history rows both write them.

#include <cstddef>
#include <cstdint>

namespace quenlar {

// Bytes that the varint of value takes (1 to 10).
constexpr std::size_t varint_size(std::uint64_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Appends the varint of value to a byte container (a string or a vector of
// bytes).
template <typename Bytes>
void append_varint(Bytes& out, std::uint64_t value) {
  using Byte = typename Bytes::value_type;
  while (value >= 0x80) {
    out.push_back(static_cast<Byte>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<Byte>(value));
}

// Writes the varint of value at p, which has room for it; returns the byte
// after it.
inline std::uint8_t* put_varint(std::uint8_t* p, std::uint64_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<std::uint8_t>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(value);
  return p;
}

// Reads a varint that put_varint or append_varint wrote, advancing p. Only
// for bytes this program wrote itself: nothing is checked.
inline std::uint64_t get_varint(const std::uint8_t*& p) {
  std::uint64_t value = *p & 0x7F;
  int shift = 7;
  while ((*p++ & 0x80) != 0) {
    value |= std::uint64_t{static_cast<std::uint8_t>(*p & 0x7F)} << shift;
    shift += 7;
  }
  return value;
}

}  // namespace quenlar
