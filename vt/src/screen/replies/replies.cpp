// Answers to the shell's queries: device attributes, version, status, cursor
// position, window size, colour scheme and kitty keyboard flags. Each answer
// is built whole and appended to replies at once.

#include <string>

#include "vt/src/screen/replies/reply_format.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

void Screen::report_primary_device_attributes() {
  if (!identity.has_value()) return;
  queues.replies += "\x1b[?62c";
}

void Screen::report_secondary_device_attributes() {
  if (!identity.has_value()) return;
  queues.replies += "\x1b[>1;10;0c";
}

void Screen::report_tertiary_device_attributes() {
  if (!identity.has_value()) return;
  queues.replies += "\x1bP!|00000000\x1b\\";
}

void Screen::report_version() {
  if (!identity.has_value()) return;
  std::string reply = "\x1bP>|";
  reply += identity->name;
  reply += "\x1b\\";
  queues.replies += reply;
}

void Screen::report_status() { queues.replies += "\x1b[0n"; }

void Screen::report_cursor_position(bool extended) {
  std::int32_t row = cursor.cursor_row + 1 - (modes.origin_mode ? margins.scroll_top : 0);
  // A cursor restored above the region (SCORC keeps it unclamped) still
  // reports a real row.
  if (row < 1) row = 1;
  std::string reply = extended ? "\x1b[?" : "\x1b[";
  push_u32_decimal(reply, static_cast<std::uint32_t>(row));
  reply += ';';
  push_u32_decimal(reply, static_cast<std::uint32_t>(cursor.cursor_col + 1));
  reply += extended ? ";1R" : "R";
  queues.replies += reply;
}

void Screen::report_color_scheme() { queues.replies += color_scheme_report(colors.default_bg); }

void Screen::report_kitty_keyboard_flags() {
  std::string reply = "\x1b[?";
  push_u32_decimal(reply, modes.kitty_keyboard_flags);
  reply += 'u';
  queues.replies += reply;
}

void Screen::report_window(std::uint32_t what) {
  // 18: the text area in characters; 19: the screen, the same here.
  if (what != 18 && what != 19) return;
  std::string reply = what == 18 ? "\x1b[8;" : "\x1b[9;";
  push_u32_decimal(reply, static_cast<std::uint32_t>(rows()));
  reply += ';';
  push_u32_decimal(reply, static_cast<std::uint32_t>(cols()));
  reply += 't';
  queues.replies += reply;
}

}  // namespace quenlar
