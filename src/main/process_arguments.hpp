#pragma once
// The process's own arguments as UTF-8 text, the program's name first.

#include <string>
#include <vector>

namespace quenlar {

// On POSIX the words of argv as they are. On Windows the process's command
// line read by the system's usual rules (CommandLineToArgvW) and converted
// from UTF-16, argc and argv being the C runtime's narrow copy in the
// system's code page; a surrogate without its partner becomes U+FFFD.
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace quenlar
