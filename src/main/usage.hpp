#pragma once
// The usage text and the ending that prints it.

#include <string_view>

namespace quenlar {

// The usage text, each line ended by "\n": 31 lines, and the lines of what
// this platform's program does beyond them.
std::string_view usage_text();

// This platform's part of the usage text (each may be empty): the forms of
// the commands beside the session's own, after the synopsis, and the
// settings they read, after the session's settings.
std::string_view usage_command_forms();
std::string_view usage_host_settings();

// Writes the usage text on standard error and ends the process at once with
// the status: 0 for a help request, 1 after a command-line error.
[[noreturn]] void usage_exit(int status);

}  // namespace quenlar
