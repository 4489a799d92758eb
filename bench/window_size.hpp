#pragma once
// A window size given to a benchmark as "COLSxROWS", e.g. "400x120".

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/common/number.hpp"

namespace quenlar::bench {

struct WindowSize {
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
};

// None unless both sides are decimal numbers from 1 to 65535.
inline std::optional<WindowSize> parse_window_size(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto cols = parse_decimal<std::uint16_t>(text.substr(0, x));
  const auto rows = parse_decimal<std::uint16_t>(text.substr(x + 1));
  if (!cols || !rows || *cols == 0 || *rows == 0) return std::nullopt;
  return WindowSize{*cols, *rows};
}

}  // namespace quenlar::bench
