#include "src/common/number.hpp"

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

}  // namespace quenlar
