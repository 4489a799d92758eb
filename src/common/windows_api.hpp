#pragma once
// Windows' own headers, for the windows_* source files: Winsock first (it
// must come before windows.h), without the rarely used parts and without the
// min and max macros.

#include "src/common/system_sockets.hpp"

#include <windows.h>
