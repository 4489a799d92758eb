#pragma once
// Protocol Buffers wire writing: varints, keys and length-delimited fields,
// appended to a byte string. Shared by every message this program writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/src/varint.hpp"

namespace quenlar::protobuf {

using quenlar::append_varint;
using quenlar::varint_size;

enum class WireType : std::uint8_t {
  Varint = 0,
  Fixed64 = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  Fixed32 = 5,
};

constexpr std::uint64_t field_key(std::uint32_t field_number, WireType type) {
  return (std::uint64_t{field_number} << 3) | static_cast<std::uint64_t>(type);
}

inline void append_key(std::string& out, std::uint32_t field_number, WireType type) {
  append_varint(out, field_key(field_number, type));
}

// Key, then the value as a varint.
inline void append_varint_field(std::string& out, std::uint32_t field_number,
                                std::uint64_t value) {
  append_key(out, field_number, WireType::Varint);
  append_varint(out, value);
}

// Key, varint length, then the bytes (an embedded message or a byte string).
inline void append_bytes_field(std::string& out, std::uint32_t field_number,
                               std::string_view bytes) {
  append_key(out, field_number, WireType::LengthDelimited);
  append_varint(out, bytes.size());
  out.append(bytes);
}

constexpr std::size_t varint_field_size(std::uint32_t field_number, std::uint64_t value) {
  return varint_size(field_key(field_number, WireType::Varint)) + varint_size(value);
}

constexpr std::size_t bytes_field_size(std::uint32_t field_number, std::size_t length) {
  return varint_size(field_key(field_number, WireType::LengthDelimited)) + varint_size(length) +
         length;
}

}  // namespace quenlar::protobuf
