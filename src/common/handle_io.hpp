#pragma once
// Whole writes and single reads on a system handle, as the program writes
// its standard output and error and reads the pipes of its session process.

#include <cstddef>
#include <span>
#include <string_view>

#include "src/common/error.hpp"
#include "src/common/native_handle.hpp"

namespace quenlar {

// Writes every byte, retrying interrupted and partial writes. A handle that
// is closed or absent counts as written: output to a standard handle that
// is gone goes nowhere without error. Other failures (a pipe whose reader has
// gone) are the system's error.
Result<void> write_all(NativeHandle handle, std::string_view bytes);

// How a write that lets the interrupt signals through ended without failing.
enum class WaitedWrite { Written, Interrupted };

// For output that must arrive and may wait for room for ever, such as a line
// to a full pipe that nobody reads. On POSIX, SIGINT and SIGTERM are blocked
// on the calling thread and let through only while the write waits for room,
// in the same step as the wait (ppoll): one that is pending or comes then has
// its handler run, and unless that handler ends the process the write ends as
// Interrupted. Once every byte is out they stay blocked, so one that comes
// later waits for whoever takes it next; after a failure or an interruption
// the signal mask is as it was. Every failure is the system's error, a closed
// handle included.
Result<WaitedWrite> write_all_interruptibly(NativeHandle handle, std::string_view bytes);

// Reads what is there, waiting until something is: the number of bytes put
// at the start of `buffer`, 0 at the end of the stream. Interrupted reads are
// retried.
Result<std::size_t> read_some(NativeHandle handle, std::span<char> buffer);

}  // namespace quenlar
