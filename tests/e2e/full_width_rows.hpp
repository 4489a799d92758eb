#pragma once
// Output in which every row is new between two frames: seq writes zero-padded
// numbers one column narrower than the window for a while, so each state the
// server makes holds a grid of its own. Then the shell ends the output with a
// marker it computes, and the client's screen can be checked row by row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/session_client.hpp"

namespace quenlar::e2e {

// What the shell prints once the output has ended (the command's own echo
// reads "full-$((6*7))", never this).
inline constexpr std::string_view kFullWidthMarker = "full-42";

// Rows of cols - 1 characters for `seconds`; then a line end, which closes a
// row that the time-out cut short (or leaves an empty row), and the marker.
inline std::string full_width_command(std::uint16_t cols, int seconds) {
  return "timeout " + std::to_string(seconds) + " seq -f '%0" + std::to_string(cols - 1) +
         "f' 1 100000000; printf '\\r\\n'; echo full-$((6*7))\r";
}

// Row `n` of the output as seq writes it: n with six decimals, padded with
// zeros to the width.
inline std::string full_width_row(std::uint64_t n, std::size_t width) {
  std::string text = std::to_string(n) + ".000000";
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Empty when the screen shows the end of the output exactly: the marker on
// one row; above it the next number, whole, cut short or not begun (an empty
// row); above that, up to the top row, consecutive numbers. Otherwise what differs.
inline std::string check_full_width_end(const Screen& screen) {
  const std::size_t width = static_cast<std::size_t>(screen.cols() - 1);
  std::optional<std::int32_t> marker;
  for (std::int32_t row = 0; row < screen.rows(); ++row) {
    if (row_text(screen, row) == kFullWidthMarker) marker = row;
  }
  if (!marker) return "no marker row";
  if (*marker < 2) return "the marker has no numbers above it";
  const std::string top = row_text(screen, 0);
  const std::size_t point = top.find('.');
  if (top.size() != width || point == std::string::npos) return "the top row is no number: " + top.substr(0, 80);
  const std::uint64_t first = std::stoull(top.substr(0, point));
  for (std::int32_t row = 0; row + 1 < *marker; ++row) {
    const std::string expected = full_width_row(first + static_cast<std::uint64_t>(row), width);
    if (row_text(screen, row) != expected) return "row " + std::to_string(row) + " is not " + expected;
  }
  const std::string cut = row_text(screen, *marker - 1);
  const std::string next = full_width_row(first + static_cast<std::uint64_t>(*marker - 1), width);
  if (!next.starts_with(cut)) return "the row above the marker is neither empty nor the start of " + next;
  return {};
}

}  // namespace quenlar::e2e
