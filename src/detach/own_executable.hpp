#pragma once
// The running executable: its path, which errors name, and the file the
// session process is started from.

#include <string>

#include "src/common/error.hpp"

namespace quenlar {

// The path of the running executable.
Result<std::string> own_executable_path();

// The file to start the session process from, looked at anew right before
// each start: on POSIX `own_path` while it still names this very binary, so
// the session process carries the binary's real name, and otherwise the link
// to the running executable, which always starts the same binary.
std::string session_program(const std::string& own_path);

}  // namespace quenlar
