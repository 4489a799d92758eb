#pragma once
// Whole writes to a file descriptor, as the program writes its standard output
// and error.

#include <string_view>

#include "src/common/error.hpp"

namespace quenlar {

// Writes every byte, retrying interrupted and partial writes. A descriptor
// that is closed (EBADF) counts as written: output to a standard handle that
// is gone goes nowhere without error. Other failures (a pipe whose reader has
// gone) are the system's error.
Result<void> write_all(int fd, std::string_view bytes);

// The same for output that must arrive, such as the announcement: every
// failure is the system's error, EBADF included.
Result<void> write_all_strict(int fd, std::string_view bytes);

}  // namespace quenlar
