/*
 * Formats the control sequences the diff renderer sends: each function appends to a caller's
 * string, numbers go through push_decimal, and screen positions arrive 0-based and leave 1-based.
 */
#include "vt/src/screen/diff/writers.hpp"

#include <charconv>

namespace quenlar::diff {

void push_decimal(std::string& out, std::int64_t n) {
  // 24 chars hold any int64, the longest being 20 with its sign, so to_chars cannot run out of
  // room.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

void push_sgr_color(std::string& out, std::uint32_t base, CellColor color) {
  // A negative colour is the default and writes nothing, not even the separator.
  if (color < 0) return;
  const auto c = static_cast<std::uint32_t>(color);
  out.push_back(';');
  if (c <= 7) {
    push_decimal(out, base + c);
  } else if (c <= 15) {
    // Example: base 30 and colour 9 give 91.
    push_decimal(out, base + c + 52);
  } else if (c <= 0xFFFFFF) {
    push_decimal(out, base + 8);
    out.append(";5;");
    push_decimal(out, c);
  } else {
    push_decimal(out, base + 8);
    out.append(";2;");
    push_decimal(out, (c >> 16) & 0xFF);
    out.push_back(';');
    push_decimal(out, (c >> 8) & 0xFF);
    out.push_back(';');
    push_decimal(out, c & 0xFF);
  }
}

void push_osc8_link(std::string& out, std::string_view id, std::string_view uri) {
  out.append("\x1b]8;");
  if (!id.empty() && !uri.empty()) {
    out.append("id=");
    out.append(id);
  }
  out.push_back(';');
  out.append(uri);
  out.append("\x1b\\");
}

void push_cursor_position(std::string& out, std::int32_t row, std::int32_t col) {
  out.append("\x1b[");
  // Widened to 64 bits so adding one to the largest int32 cannot overflow.
  push_decimal(out, std::int64_t{row} + 1);
  out.push_back(';');
  push_decimal(out, std::int64_t{col} + 1);
  out.push_back('H');
}

void push_column(std::string& out, std::int32_t col) {
  out.append("\x1b[");
  push_decimal(out, std::int64_t{col} + 1);
  out.push_back('G');
}

void push_scroll_region(std::string& out, std::int32_t top, std::int32_t bottom, std::int32_t rows) {
  if (top == 0 && bottom == rows - 1) {
    out.append("\x1b[r");
    return;
  }
  out.append("\x1b[");
  push_decimal(out, std::int64_t{top} + 1);
  out.push_back(';');
  push_decimal(out, std::int64_t{bottom} + 1);
  out.push_back('r');
}

void push_modify_other_keys(std::string& out, bool set, std::uint8_t level) {
  out.append("\x1b[>4");
  if (set) {
    out.push_back(';');
    push_decimal(out, level);
  }
  out.push_back('m');
}

void push_private_mode(std::string& out, std::uint32_t mode, bool on) {
  out.append("\x1b[?");
  push_decimal(out, mode);
  out.push_back(on ? 'h' : 'l');
}

void push_osc(std::string& out, std::string_view code, std::string_view payload) {
  out.append("\x1b]");
  out.append(code);
  out.push_back(';');
  out.append(payload);
  out.append("\x1b\\");
}

void push_kitty_keyboard_flags(std::string& out, std::uint8_t flags) {
  out.append("\x1b[=");
  push_decimal(out, flags);
  out.append(";1u");
}

}  // namespace quenlar::diff
