#pragma once
// Lenient base64 of the standard alphabet, as OSC payloads and kitty graphics
// data arrive: white space anywhere is passed over, the first "=" ends the
// text, and unused trailing bits are dropped without a check.

#include <optional>
#include <string>
#include <string_view>

namespace quenlar {

// The decoded bytes; none when the text holds a byte that is neither in the
// alphabet nor TAB, LF, CR or space before its first "=".
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quenlar
