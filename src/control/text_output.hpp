#pragma once
// Text the commands print that comes from a session: as JSON strings, and
// as table cells that cannot move the user's terminal (no control
// characters; bytes that are not UTF-8 shown as U+FFFD).

#include <string>
#include <string_view>

namespace quenlar {

// A JSON string literal, quotes included.
std::string json_string(std::string_view text);

// The text with every C0 and C1 control character (and DEL) as "?" and every
// byte that is not part of valid UTF-8 as U+FFFD.
std::string terminal_safe(std::string_view text);

}  // namespace quenlar
