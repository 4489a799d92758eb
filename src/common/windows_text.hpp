#pragma once
// Text for Windows' wide functions (wchar_t is a UTF-16 unit there), for the
// windows_* source files: the conversions of utf16.hpp on std::wstring.

#include <optional>
#include <string>
#include <string_view>

#include "src/common/utf16.hpp"

namespace quenlar {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide text is UTF-16");

inline std::wstring to_wide(std::string_view utf8) {
  const std::u16string units = utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

inline std::u16string as_utf16(std::wstring_view wide) {
  return std::u16string(wide.begin(), wide.end());
}

// None when the text is not valid Unicode.
inline std::optional<std::string> from_wide(std::wstring_view wide) {
  return utf16_to_utf8(as_utf16(wide));
}

inline std::string from_wide_lossy(std::wstring_view wide) {
  return utf16_to_utf8_lossy(as_utf16(wide));
}

}  // namespace quenlar
