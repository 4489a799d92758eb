#pragma once
// Errors from Windows' error codes (GetLastError, WSAGetLastError): the
// system's own message, as on POSIX, followed by " (os error N)".

#include "src/common/error.hpp"

namespace quenlar {

// The system's text of the code, converted to UTF-8, its closing line break
// removed; a code without a text is "unknown error".
Error windows_error(unsigned long code);

// windows_error of GetLastError().
Error last_windows_error();

}  // namespace quenlar
