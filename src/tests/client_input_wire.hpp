#pragma once
// Test support: the client's input diff built field by field, so tests can
// write keystrokes, resizes and colour-scheme reports the way a client sends them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "vivo-core/src/wire/protobuf_writer.hpp"

namespace quenlar::testing {

// One instruction: the action's field inside the repeated instruction field.
inline std::string instruction(std::uint32_t field, const std::string& body) {
  std::string inner;
  protobuf::append_bytes_field(inner, field, body);
  std::string out;
  protobuf::append_bytes_field(out, 1, inner);
  return out;
}

inline std::string keys(const std::string& typed) {
  std::string body;
  protobuf::append_bytes_field(body, 4, typed);
  return instruction(2, body);
}

inline std::string resize(std::uint64_t width, std::uint64_t height) {
  std::string body;
  protobuf::append_varint_field(body, 5, width);
  protobuf::append_varint_field(body, 6, height);
  return instruction(3, body);
}

// A colour-scheme report; palette entries are filled with distinct colours.
inline std::string theme(std::uint64_t fg, std::uint64_t bg, std::uint64_t cursor,
                         std::size_t palette_entries) {
  std::string body;
  protobuf::append_varint_field(body, 1, fg);
  protobuf::append_varint_field(body, 2, bg);
  protobuf::append_varint_field(body, 3, cursor);
  for (std::size_t i = 0; i < palette_entries; ++i) {
    protobuf::append_varint_field(body, 4, 0xFF000000u + i);
  }
  return instruction(107, body);
}

// A colour-scheme report that carries only a background.
inline std::string theme_bg(std::uint64_t bg) {
  std::string body;
  protobuf::append_varint_field(body, 2, bg);
  return instruction(107, body);
}

}  // namespace quenlar::testing
