#pragma once
// Strict UTF-8 (the well-formed sequences of the Unicode Standard, Table 3-7).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlar {

struct DecodedScalar {
  std::uint32_t code_point;
  std::size_t length;  // bytes, 1 to 4
};

// The scalar value at the start of the text, or none when it does not start
// with a well-formed sequence (or is empty).
std::optional<DecodedScalar> decode_utf8_scalar(std::string_view text);

// The scalar value that ends the text, or none when the text does not end
// with a well-formed sequence.
std::optional<DecodedScalar> decode_last_utf8_scalar(std::string_view text);

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace quenlar
