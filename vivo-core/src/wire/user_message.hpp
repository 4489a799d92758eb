#pragma once
// The client's input, carried in the diff of its instructions: keystrokes,
// window sizes and the colour theme (field 107, this program's extension).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vivo-core/src/wire/protobuf_reader.hpp"

namespace quenlar {

struct Keystroke {
  std::string keys;  // empty when the field was absent

  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

struct ResizeMessage {
  std::uint16_t width = 0;  // low 16 bits of the int32; 0 when absent
  std::uint16_t height = 0;

  friend bool operator==(const ResizeMessage&, const ResizeMessage&) = default;
};

struct ThemeMessage {
  std::uint32_t fg = 0;  // 0xRRGGBB; 0 when absent
  std::uint32_t bg = 0;
  std::uint32_t cursor = 0;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB each, in the order received

  friend bool operator==(const ThemeMessage&, const ThemeMessage&) = default;
};

// One decoded instruction: a keystroke wins over a resize, a resize over a theme.
using UserInstruction = std::variant<Keystroke, ResizeMessage, ThemeMessage>;

struct UserMessage {
  // The instructions in message order; an instruction without any of the three
  // fields yields nothing. Any malformation fails the whole message.
  static std::expected<std::vector<UserInstruction>, protobuf::DecodeError> decode(
      std::string_view bytes);
};

}  // namespace quenlar
