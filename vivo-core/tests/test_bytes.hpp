#pragma once
// Byte strings for the tables of cases: hex text to std::string.

#include <string>
#include <string_view>

#include "base/testing/bytes.hpp"

namespace quenlar::testing {

inline std::string hex_bytes(std::string_view hex) {
  const auto bytes = from_hex(hex);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace quenlar::testing
