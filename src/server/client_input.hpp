#pragma once
// The client's input as the loop applies it: the diff of an accepted client
// state decoded into keystrokes for the shell, window sizes (clamped) and
// colour themes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/common/error.hpp"
#include "src/state/terminal.hpp"

namespace quenlar {

// A window size from the client is cut to the host terminal's largest, so
// the shell's terminal and the host terminal always agree on the size.
inline constexpr std::uint16_t kMaxClientCols = Terminal::kMaxCols;
inline constexpr std::uint16_t kMaxClientRows = Terminal::kMaxRows;
// A theme's palette replaces the screen's only when it has exactly this many entries.
inline constexpr std::size_t kThemePaletteEntries = 16;
// Theme colours are 0xRRGGBB; higher bits are cleared.
inline constexpr std::uint32_t kRgbMask = 0xFFFFFF;

struct WindowSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;

  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct ShellKeys {
  std::string keys;  // never empty

  friend bool operator==(const ShellKeys&, const ShellKeys&) = default;
};

struct ThemeColors {
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  std::uint32_t cursor = 0;
  std::optional<std::array<std::uint32_t, kThemePaletteEntries>> palette;

  friend bool operator==(const ThemeColors&, const ThemeColors&) = default;
};

// One step of the input, in the client's order. Sizes are clamped and never
// zero; empty keystrokes and sizes with a zero side are left out.
using ClientAction = std::variant<ShellKeys, WindowSize, ThemeColors>;

struct ClientInput {
  std::vector<ClientAction> actions;
  // The last size with both sides non-zero, clamped: the shell starts at it.
  std::optional<WindowSize> start_size;
  bool has_sized_resize = false;
};

// A diff that does not decode, and an empty one, give no actions.
ClientInput decode_client_input(std::string_view diff);

WindowSize clamp_window_size(std::uint16_t cols, std::uint16_t rows);

// What the client's screen shows when the shell cannot start: the error with
// its causes, joined by ": ", and CR LF.
std::string start_failure_message(const Error& error);

// The shell learns of a new background through the colour-scheme report,
// only when it asked for updates (mode 2031) and the background changed.
constexpr bool color_scheme_report_due(std::uint32_t old_bg, std::uint32_t new_bg,
                                       bool updates_on) {
  return updates_on && old_bg != new_bg;
}

}  // namespace quenlar
