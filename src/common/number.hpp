#pragma once
// The strict decimal parser for numbers from the command line and the
// environment: one optional leading "+", then digits only, no overflow.

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <string_view>

namespace quenlar {

enum class NumberError { Empty, InvalidDigit, TooLarge };

// The cause text reported after "bad port: " and the like.
std::string_view number_error_text(NumberError error);

std::expected<std::uint64_t, NumberError> parse_decimal_bounded(std::string_view text,
                                                                std::uint64_t max);

// The same rules for a limit such as a time-out, where a number too large to
// count means "longer than anything": plain digits that overflow give
// 2^64 - 1 instead of an error. Any other character is still invalid.
std::expected<std::uint64_t, NumberError> parse_decimal_saturating(std::string_view text);

template <std::unsigned_integral T>
std::expected<T, NumberError> parse_decimal(std::string_view text) {
  // (g++ 12's std::expected has no monadic operations.)
  const auto value = parse_decimal_bounded(text, std::numeric_limits<T>::max());
  if (!value) return std::unexpected(value.error());
  return static_cast<T>(*value);
}

}  // namespace quenlar
