#pragma once
// UTF-16, the text of Windows' wide functions, to and from the UTF-8 that the
// program works in. Pure text, so both platforms test it.

#include <optional>
#include <string>
#include <string_view>

namespace quenlar {

// Every well-formed UTF-8 sequence gives its character; every other byte one
// U+FFFD of its own.
std::u16string utf8_to_utf16(std::string_view utf8);

// None when the text holds a surrogate without its partner, which no UTF-8
// can carry (such text counts as not valid Unicode).
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);

// The same, with each surrogate that lacks its partner as U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view utf16);

}  // namespace quenlar
