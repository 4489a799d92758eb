/*
 * Checks the error reports and the decimal parsers against fixed expected strings and values. An
 * Error starts from a message and gains outer layers through context(). The short report joins all
 * layers on one line after the program name, while the long report puts the outermost layer first
 * and lists the rest under a caused-by heading. The number cases run parse_decimal_bounded against
 * a maximum the caller gives and parse_decimal_saturating without one, and tie each NumberError to
 * its message text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "src/common/error.hpp"
#include "src/common/number.hpp"

namespace quenlar {
namespace {

TEST(ErrorReport, ShortFormJoinsTheChain) {
  Error error("No such file or directory");
  error.context("spawn shell");
  // The outermost context comes first and the original message last, joined by colons after the
  // program prefix.
  EXPECT_EQ(format_short_report(error), "quenlar: spawn shell: No such file or directory\n");
}

TEST(ErrorReport, LongForm) {
  EXPECT_EQ(format_long_report(Error("bad key: BadKey")), "Error: bad key: BadKey\n");
  EXPECT_EQ(format_long_report(Error("refused").context("udp socket")),
            "Error: udp socket\n\nCaused by:\n    refused\n");
  // With two causes the list is numbered from 0, outermost cause first; a single cause, as in the
  // case before, carries no number.
  EXPECT_EQ(format_long_report(Error("c").context("b").context("a")),
            "Error: a\n\nCaused by:\n    0: b\n    1: c\n");
}

TEST(ParseDecimal, TableOfCases) {
  struct Case {
    std::string text;
    std::uint64_t max;
    std::expected<std::uint64_t, NumberError> expected;
  };
  const auto err = [](NumberError e) { return std::unexpected(e); };
  // The bound is inclusive. A leading plus is accepted, but a minus or a space is not. Overflow is
  // reported as soon as it happens, so "70000x" is TooLarge, not InvalidDigit, even though a bad
  // byte follows.
  const Case cases[] = {
      {"0", 65535, 0},
      {"+60010", 65535, 60010},
      {"65535", 65535, 65535},
      {"65536", 65535, err(NumberError::TooLarge)},
      {"70000x", 65535, err(NumberError::TooLarge)},
      {"", 65535, err(NumberError::Empty)},
      {"+", 65535, err(NumberError::InvalidDigit)},
      {"-", 65535, err(NumberError::InvalidDigit)},
      {"-1", 65535, err(NumberError::InvalidDigit)},
      {"++1", 65535, err(NumberError::InvalidDigit)},
      {" 1", 65535, err(NumberError::InvalidDigit)},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", 4294967295u, err(NumberError::TooLarge)},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, err(NumberError::TooLarge)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_decimal_bounded(c.text, c.max), c.expected) << c.text;
  }
  EXPECT_EQ(number_error_text(NumberError::Empty), "cannot parse integer from empty string");
  EXPECT_EQ(number_error_text(NumberError::InvalidDigit), "invalid digit found in string");
  EXPECT_EQ(number_error_text(NumberError::TooLarge), "number too large to fit in target type");
  // The typed form accepts the largest value of its target type, here 65535 for uint16_t.
  EXPECT_EQ(parse_decimal<std::uint16_t>("65535"), std::uint16_t{65535});
}

TEST(ParseDecimalSaturating, OverflowIsTheLargestValueButOtherFaultsStay) {
  struct Case {
    std::string text;
    std::expected<std::uint64_t, NumberError> expected;
  };
  const auto err = [](NumberError e) { return std::unexpected(e); };
  // Only overflow saturates. Twenty nines exceed UINT64_MAX and yield it, but the same digits
  // followed by junk or a space, or after a minus, still fail as InvalidDigit, so the whole text
  // is checked before overflow is forgiven.
  const Case cases[] = {
      {"30", 30},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", UINT64_MAX},
      {"+99999999999999999999", UINT64_MAX},
      {"99999999999999999999x", err(NumberError::InvalidDigit)},
      {"99999999999999999999 ", err(NumberError::InvalidDigit)},
      {"", err(NumberError::Empty)},
      {"+", err(NumberError::InvalidDigit)},
      {"-99999999999999999999", err(NumberError::InvalidDigit)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal_saturating(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace quenlar
