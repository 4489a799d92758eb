#pragma once
// Unicode White_Space trimming of UTF-8 text.

#include <cstdint>
#include <string_view>

namespace quenlar {

// True for the 25 code points with the Unicode White_Space property.
bool is_unicode_white_space(std::uint32_t code_point);

// The text without leading and trailing White_Space characters. Bytes that are
// not valid UTF-8 are never white space, so they stop the trimming.
std::string_view trim_white_space(std::string_view text);

}  // namespace quenlar
