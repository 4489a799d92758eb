#pragma once
// The usage text and the ending that prints it.

#include <string_view>

namespace quenlar {

// The 31 lines of the usage text, each ended by "\n".
std::string_view usage_text();

// Writes the usage text on standard error and ends the process at once with
// the status: 0 for a help request, 1 after a command-line error.
[[noreturn]] void usage_exit(int status);

}  // namespace quenlar
