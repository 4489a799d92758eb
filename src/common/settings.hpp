#pragma once
// Session settings read from the environment at start-up and applied by the
// host terminal: how much scrolled-off output is kept and replayed, and the
// colours with which colour queries are answered.

#include <cstdint>

namespace quenlar {

struct ScrollbackSettings {
  std::uint64_t rows = 1000;   // rows of scrolled-off output kept
  std::uint64_t replay = 300;  // newest rows sent to a client that attaches or comes back
  bool live = true;            // scrolled output reaches the client as real scrolls

  friend bool operator==(const ScrollbackSettings&, const ScrollbackSettings&) = default;
};

// Colours as 0xRRGGBB (red in bits 16-23).
struct QueryColors {
  std::uint32_t fg = 0xE5E5E5;
  std::uint32_t bg = 0x000000;
  std::uint32_t cursor = 0xE5E5E5;

  friend bool operator==(const QueryColors&, const QueryColors&) = default;
};

}  // namespace quenlar
