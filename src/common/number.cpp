#include "src/common/number.hpp"

#include <limits>

namespace quenlar {

std::string_view number_error_text(NumberError error) {
  switch (error) {
    case NumberError::Empty:
      return "cannot parse integer from empty string";
    case NumberError::InvalidDigit:
      return "invalid digit found in string";
    case NumberError::TooLarge:
      return "number too large to fit in target type";
  }
  return "invalid digit found in string";
}

std::expected<std::uint64_t, NumberError> parse_decimal_bounded(std::string_view text,
                                                                std::uint64_t max) {
  if (text.empty()) return std::unexpected(NumberError::Empty);
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty()) return std::unexpected(NumberError::InvalidDigit);
  }
  // Digits are checked one at a time from the left, and overflow is reported as
  // soon as it happens, so "70000x" for a port is "too large", not "invalid".
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::unexpected(NumberError::InvalidDigit);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::unexpected(NumberError::TooLarge);
    value = value * 10 + digit;
  }
  return value;
}

std::expected<std::uint64_t, NumberError> parse_decimal_saturating(std::string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const auto value = parse_decimal_bounded(text, kMax);
  if (value || value.error() != NumberError::TooLarge) return value;
  // Overflow is reported at the first digit too many: the rest must still be
  // digits for the text to be a number at all.
  if (text.front() == '+') text.remove_prefix(1);
  for (const char c : text) {
    if (c < '0' || c > '9') return std::unexpected(NumberError::InvalidDigit);
  }
  return kMax;
}

}  // namespace quenlar
