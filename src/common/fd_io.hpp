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

// How a write that lets SIGINT and SIGTERM through ended without failing.
enum class WaitedWrite { Written, Interrupted };

// For output that must arrive and may wait for room for ever, such as a line
// to a full pipe that nobody reads. SIGINT and SIGTERM are blocked on the
// calling thread and let through only while the write waits for room, in the
// same step as the wait (ppoll): one that is pending or comes then has its
// handler run, and unless that handler ends the process the write ends as
// Interrupted. Once every byte is out they stay blocked, so one that comes
// later waits for whoever takes it next; after a failure or an interruption
// the signal mask is as it was. Every failure is the system's error, EBADF
// included.
Result<WaitedWrite> write_all_interruptibly(int fd, std::string_view bytes);

}  // namespace quenlar
