#pragma once
// Small formatters that build the answers the emulator writes to the shell,
// shared by the replies, the OSC colour answers and the renderer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar {

// Appends the decimal digits of value ("0" for 0).
void push_u32_decimal(std::string& out, std::uint32_t value);

// Appends 0xRRGGBB as an X11 colour name: "rgb:rrrr/gggg/bbbb", each
// channel's two lower-case hex digits written twice (0xE6E6E6 gives
// "rgb:e6e6/e6e6/e6e6").
void push_rgb_spec(std::string& out, std::uint32_t color);

// Appends the SGR parameters that select a colour, each with its leading ";":
// nothing for the default; base + i for palette 0-7, bright_base + i - 8 for
// 8-15, "{extended}:5:{i}" for 16-255, "{extended}:2::{r}:{g}:{b}" for a
// direct colour. (30, 90, 38) gives foreground, (40, 100, 48) background.
void push_sgr_color(std::string& out, CellColor color, std::uint32_t base, std::uint32_t bright_base,
                    std::uint32_t extended);
std::string format_sgr_color(CellColor color, std::uint32_t base, std::uint32_t bright_base,
                             std::uint32_t extended);

// Every byte as two upper-case hex digits.
std::string hex_encode(std::string_view bytes);

// The text that an even number of hex digits (either case) spells, when it is
// valid UTF-8; absent for an empty or odd-length text, any other character or
// invalid UTF-8.
std::optional<std::string> hex_decode_utf8(std::string_view text);

// The colour-scheme report for a background 0xRRGGBB: "\e[?997;2n" when it is
// light (2126 R + 7152 G + 722 B of at least 1,280,000), else "\e[?997;1n".
std::string color_scheme_report(std::uint32_t background);

}  // namespace quenlar
