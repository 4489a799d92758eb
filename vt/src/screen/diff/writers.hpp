#pragma once
// Small appenders of the escape sequences the renderer writes to the client.
// Each appends ASCII text to `out`; none allocates beyond the growth of out.

#include <cstdint>
#include <string>
#include <string_view>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar::diff {

// n in decimal, "-" first when negative, no leading zeros.
void push_decimal(std::string& out, std::int64_t n);

// One colour parameter of an SGR sequence in the semicolon form, with its
// leading ";" (base 30 for the foreground, 40 for the background): nothing for
// the default, base + i for 0-7, base + 52 + i for 8-15, "base+8;5;n" up to
// 0xFFFFFF and "base+8;2;r;g;b" for a direct colour.
void push_sgr_color(std::string& out, std::uint32_t base, CellColor color);

// "\e]8;" ["id=" id] ";" uri "\e\\"; the id is written only when both id and
// uri are non-empty, and an empty uri closes the hyperlink.
void push_osc8_link(std::string& out, std::string_view id, std::string_view uri);

// CUP with both numbers, from 0-based row and column.
void push_cursor_position(std::string& out, std::int32_t row, std::int32_t col);

// CHA from a 0-based column: the column on the cursor's own line, which also
// holds where rows are written as a flow of lines.
void push_column(std::string& out, std::int32_t col);

// DECSTBM from 0-based rows; "\e[r" for the full screen.
void push_scroll_region(std::string& out, std::int32_t top, std::int32_t bottom, std::int32_t rows);

// "\e[>4m" (off) or "\e[>4;{level}m".
void push_modify_other_keys(std::string& out, bool set, std::uint8_t level);

// "\e[?{mode}h" or "\e[?{mode}l".
void push_private_mode(std::string& out, std::uint32_t mode, bool on);

// "\e]{code};{payload}\e\\", the payload unchanged.
void push_osc(std::string& out, std::string_view code, std::string_view payload);

// "\e[={flags};1u": set the kitty keyboard flags outright.
void push_kitty_keyboard_flags(std::string& out, std::uint8_t flags);

}  // namespace quenlar::diff
